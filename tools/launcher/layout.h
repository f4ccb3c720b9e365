// The player's own game folder: how the installed game folder is laid out in it on a first start, which
// folders are played as they are and which are refused, and the times of its intact files. Used by the Windows launcher (windows.cpp), which
// finds the folders and starts START.EXE, and by its tests on every host.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Why a folder cannot be played: one line for the player, naming the folder or file at fault.
struct LaunchError {
    std::string message;
};

// One file of the installed game folder.
struct InstalledFile {
    std::string name;           // its name as DOS lists it (upper case)
    std::filesystem::path path; // where it is installed; copies take its file name
    bool program;               // a program or a library a program loads: its copies follow an update
};

// The installed game folder's files: every regular file in it (the demo data, its CHECK.DAT, START.EXE,
// KOR.EXE and the libraries they load), which are the files a layout copies. Throws LaunchError when the
// folder lacks CHECK.DAT, START.EXE or KOR.EXE.
std::vector<InstalledFile> installedGame(const std::filesystem::path& folder);

// A game folder holds PALETTE.VGA and PICS.DAT (in any letter case, as the front-end finds names).
bool isGameFolder(const std::filesystem::path& folder);

// The first file of folder that belongs to a game this launcher did not lay out: a file named as an
// installed one (in any case) with other contents, or a stronghold (.LVL) the installation does not have.
// Nothing else counts: CONFIG.DAT is the player's, and other files and folders are no game's. Empty when
// there is none.
std::string foreignFile(const std::filesystem::path& folder, const std::vector<InstalledFile>& installed);

// Makes the player's folder ready to play and returns the warnings to show (a program copy that could not
// be brought up to date, whose old copy is played). The folder is made when missing. A folder that holds
// only installed files (or none) is laid out, or its layout completed: each missing file copied with the
// installed file's time (the time its CHECK.DAT lists), written beside its place under a hidden name and
// renamed into it, PALETTE.VGA and PICS.DAT last so that it is a game folder only once complete. A game
// folder of the player's own is played as it is. Programs that differ from the installed ones are
// replaced. Leftover hidden copies of an interrupted start are removed first. Throws LaunchError for a
// path that is not a folder, a folder holding another game's files that is no game folder, and a copy
// that fails. The caller keeps two starts from working in one folder at once.
std::vector<std::string> preparePlayerFolder(const std::filesystem::path& folder,
                                             const std::vector<InstalledFile>& installed);

// Makes a game folder the player named ready to play: its own files are kept, the programs it lacks are
// copied in and leftover hidden copies removed. Throws LaunchError when it is no game folder or a copy
// fails.
void prepareGivenFolder(const std::filesystem::path& folder, const std::vector<InstalledFile>& installed);

// Gives every file of the game folder whose length and checksums are the ones its CHECK.DAT (found in any
// letter case) lists the listed time, by kortool's own rule (`kortool check restamp`), so that an intact
// copy passes its first start however it was carried (an unzip that read the times in another zone, a copy
// without times). A file with other contents keeps its time and still fails the check; a link, any other
// reparse point and a hard-linked file are left alone. Nothing is said: a folder without CHECK.DAT, a
// damaged CHECK.DAT or a file that cannot be written is left for START's own check to report.
void restampListedFiles(const std::filesystem::path& folder);

// A path as the messages show it (UTF-8).
std::string shownPath(const std::filesystem::path& path);
