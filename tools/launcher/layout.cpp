// The player's own game folder, laid out from the installed game folder (see layout.h).
#include "tools/launcher/layout.h"

#include "platform/dos_rules.h"
#include "platform/host/host.h"
#include "tools/kortool/kortool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>
#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// The names the launcher cannot do without in an installed game folder.
constexpr const char* RequiredNames[] = {"CHECK.DAT", "START.EXE", "KOR.EXE"};
// The two files that make a folder a game folder; a layout writes them last.
constexpr const char* GameFolderNames[] = {"PALETTE.VGA", "PICS.DAT"};

std::string listedName(const fs::path& path) {
    return dosListedName(shownPath(path.filename()));
}

bool hasExtension(const std::string& name, const char* extension) {
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && name.substr(dot + 1) == extension;
}

// The regular files directly in folder (symbolic links to files included), by their listed names.
std::vector<fs::path> regularFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        if (entry->is_regular_file(typeError)) files.push_back(entry->path());
    }
    return files;
}

// The file of folder listed as name (any letter case), or an empty path.
fs::path fileListedAs(const fs::path& folder, const std::string& name) {
    for (const fs::path& file : regularFiles(folder))
        if (listedName(file) == name) return file;
    return {};
}

bool sameContents(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second) return false;
    char blockA[16384], blockB[16384];
    while (first && second) {
        first.read(blockA, sizeof blockA);
        second.read(blockB, sizeof blockB);
        if (first.gcount() != second.gcount() || !std::equal(blockA, blockA + first.gcount(), blockB))
            return false;
    }
    return first.eof() && second.eof();
}

// A hidden copy of installed file name: ".NAME." and six letters or digits.
bool isHiddenCopyOf(const std::string& hostName, const std::string& name) {
    const std::string head = "." + name + ".";
    if (hostName.size() != head.size() + 6 || dosListedName(hostName.substr(0, head.size())) != head)
        return false;
    return std::all_of(hostName.begin() + static_cast<long>(head.size()), hostName.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the hidden copies an interrupted start left in folder; anything else is left alone.
void removeLeftovers(const fs::path& folder, const std::vector<InstalledFile>& installed) {
    std::error_code error;
    for (const fs::path& file : regularFiles(folder)) {
        if (fs::is_symlink(file, error)) continue;
        const std::string hostName = shownPath(file.filename());
        for (const InstalledFile& own : installed)
            if (isHiddenCopyOf(hostName, own.name)) {
                fs::remove(file, error);
                break;
            }
    }
}

// Moves from over to, replacing what is there: a program being replaced keeps running from its old file
// on POSIX hosts; on Windows a running program cannot be replaced, and the move fails.
bool replaceFile(const fs::path& from, const fs::path& to, std::string& reason) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    reason = std::system_category().message(static_cast<int>(GetLastError()));
    return false;
#else
    std::error_code error;
    fs::rename(from, to, error);
    if (error) reason = error.message();
    return !error;
#endif
}

// Copies the installed file into folder under the name target, with its time: written beside its place
// under a hidden name and renamed into it, so that an interrupted copy leaves no half file. The hidden file
// is made new (nothing standing at its name is opened or followed) and written, given its mode and time
// through that one open, so that whoever else can write the folder cannot redirect any of it to another
// file. A failed copy removes what it wrote and leaves the reason in reason.
bool copyIn(const InstalledFile& file, const fs::path& folder, const fs::path& target, std::string& reason) {
    static std::mt19937 names{std::random_device{}()};
    constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += Letters[std::uniform_int_distribution<size_t>(0, sizeof Letters - 2)(names)];
    const fs::path part = folder / fs::u8path("." + file.name + "." + suffix);
    HostEntry source;
    std::ifstream in(file.path, std::ios::binary);
    if (!in || !hostEntryAt(shownPath(file.path), true, &source)) {
        reason = std::strerror(errno);
        return false;
    }
    std::error_code error;
    const int mode = static_cast<int>(fs::status(file.path, error).permissions() & fs::perms::all);
    const int descriptor = hostOpenForWriting(shownPath(part), HostCreate::newOnly, error ? 0644 : mode);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = true;
    char block[65536];
    while (ok) {
        in.read(block, sizeof block);
        if (in.gcount() <= 0) break;
        const char* at = block;
        auto left = static_cast<size_t>(in.gcount());
        while (ok && left > 0) {
            const auto written = write(descriptor, at, static_cast<unsigned>(left));
            ok = written > 0;
            if (!ok) {
                reason = std::strerror(written == 0 ? ENOSPC : errno);
            } else {
                at += written;
                left -= static_cast<size_t>(written);
            }
        }
    }
    if (ok && in.bad()) {
        ok = false;
        reason = "cannot read " + shownPath(file.path);
    }
    if (ok && !hostSetModifiedOf(descriptor, source.modified, source.modifiedNs)) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (close(descriptor) != 0 && ok) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (ok && replaceFile(part, folder / target, reason)) return true;
    fs::remove(part, error);
    return false;
}

// Copies the installed file into folder unless the folder has it (in any case). A copy with the installed
// contents made by other means gets the installed time, so that the first start's check passes.
void layIn(const InstalledFile& file, const fs::path& folder) {
    const fs::path present = fileListedAs(folder, file.name);
    if (!present.empty()) {
        std::error_code error;
        if (!fs::is_symlink(present, error) && sameContents(file.path, present))
            fs::last_write_time(present, fs::last_write_time(file.path, error), error);
        return;
    }
    std::string reason;
    if (!copyIn(file, folder, file.path.filename(), reason))
        throw LaunchError{"cannot copy " + file.name + " into " + shownPath(folder) + " (" + reason + ")"};
}

bool isGameFolderName(const std::string& name) {
    return std::find(std::begin(GameFolderNames), std::end(GameFolderNames), name) !=
           std::end(GameFolderNames);
}

// Copies in every installed file the folder lacks, the two that make it a game folder last.
void layOut(const fs::path& folder, const std::vector<InstalledFile>& installed) {
    for (const InstalledFile& file : installed)
        if (!isGameFolderName(file.name)) layIn(file, folder);
    for (const char* name : GameFolderNames)
        for (const InstalledFile& file : installed)
            if (file.name == name) layIn(file, folder);
}

} // namespace

std::string shownPath(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<InstalledFile> installedGame(const fs::path& folder) {
    std::vector<InstalledFile> files;
    for (const fs::path& file : regularFiles(folder)) {
        const std::string name = listedName(file);
        files.push_back({name, file, dosIsProgramName(name.c_str()) || hasExtension(name, "DLL")});
    }
    std::sort(files.begin(), files.end(),
              [](const InstalledFile& a, const InstalledFile& b) { return a.name < b.name; });
    for (const char* name : RequiredNames)
        if (std::none_of(files.begin(), files.end(),
                         [name](const InstalledFile& file) { return file.name == name; }))
            throw LaunchError{"the installation is incomplete (" + shownPath(folder) + " has no " + name +
                              ")"};
    return files;
}

bool isGameFolder(const fs::path& folder) {
    for (const char* name : GameFolderNames)
        if (fileListedAs(folder, name).empty()) return false;
    return true;
}

std::string foreignFile(const fs::path& folder, const std::vector<InstalledFile>& installed) {
    std::vector<fs::path> files = regularFiles(folder);
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = listedName(file);
        const auto own = std::find_if(installed.begin(), installed.end(),
                                      [&name](const InstalledFile& entry) { return entry.name == name; });
        if (own != installed.end() ? !sameContents(own->path, file) : hasExtension(name, "LVL"))
            return shownPath(file.filename());
    }
    return "";
}

std::vector<std::string> preparePlayerFolder(const fs::path& folder,
                                             const std::vector<InstalledFile>& installed) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status) && !fs::is_directory(status))
        throw LaunchError{shownPath(folder) + " is not a folder (move it away to get a fresh one)"};
    fs::create_directories(folder, error);
    if (error) throw LaunchError{"cannot make " + shownPath(folder) + " (" + error.message() + ")"};
    removeLeftovers(folder, installed);
    const std::string foreign = foreignFile(folder, installed);
    if (foreign.empty())
        layOut(folder, installed);
    else if (!isGameFolder(folder))
        throw LaunchError{shownPath(folder) + " holds " + foreign +
                          ", which korvanthelm did not lay out (move the folder away to get a fresh one)"};
    // The programs follow the installation: after an update the folder's copies are replaced.
    std::vector<std::string> warnings;
    for (const InstalledFile& file : installed) {
        if (!file.program) continue;
        const fs::path copy = fileListedAs(folder, file.name);
        std::string reason;
        if (copy.empty())
            layIn(file, folder);
        else if (!sameContents(file.path, copy) && !copyIn(file, folder, copy.filename(), reason))
            warnings.push_back("cannot update " + file.name + " in " + shownPath(folder) + " (" + reason +
                               "); the old copy is used");
    }
    return warnings;
}

void restampListedFiles(const fs::path& folder) {
    const fs::path check = fileListedAs(folder, "CHECK.DAT");
    if (check.empty()) return;
    try {
        kortool::restampFromCheckFile(shownPath(check));
    } catch (const kortool::ToolError&) {
        // A damaged CHECK.DAT gives no times; START's check says it is damaged.
    }
}

void prepareGivenFolder(const fs::path& folder, const std::vector<InstalledFile>& installed) {
    if (!isGameFolder(folder))
        throw LaunchError{shownPath(folder) + " is not a game folder (it needs PALETTE.VGA and PICS.DAT)"};
    removeLeftovers(folder, installed);
    for (const InstalledFile& file : installed)
        if (file.program) layIn(file, folder);
}
