// The player's game folder of the Windows launcher: which folders are laid out, completed, played as they
// are or refused, what a layout copies (contents and times), what it leaves alone, and the listed times its
// intact files get back.
#include "support/test_support.h"
#include "tools/kortool/kortool.h"
#include "tools/launcher/layout.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// The installed game folder: programs, a library they load, the data and its CHECK.DAT, every file with
// one old time, as the installer leaves them.
class LauncherLayout : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        fs::create_directory("game");
        for (const char* name : {"START.EXE", "KOR.EXE", "SDL2.dll", "CHECK.DAT", "PALETTE.VGA", "PICS.DAT",
                                 "HELP.DAT", "KOR00000.LVL"})
            writeText(std::string("game/") + name, std::string("installed ") + name);
        for (const fs::directory_entry& entry : fs::directory_iterator("game"))
            fs::last_write_time(entry.path(), installedTime);
        installed = installedGame("game");
    }
    // The names of the folder's entries, sorted.
    static std::vector<std::string> entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every installed file has a copy in folder with the installed contents and time.
    void expectLaidOut(const fs::path& folder) {
        for (const InstalledFile& file : installed) {
            SCOPED_TRACE(file.name);
            const fs::path copy = folder / file.path.filename();
            ASSERT_TRUE(fs::is_regular_file(copy));
            EXPECT_EQ(readFile(copy.string()), readFile(file.path.string()));
            EXPECT_EQ(fs::last_write_time(copy), installedTime);
        }
    }
    std::string refusal(const std::function<void()>& prepare) {
        try {
            prepare();
        } catch (const LaunchError& error) {
            return error.message;
        }
        return "";
    }
    const fs::file_time_type installedTime = fs::last_write_time(".") - std::chrono::hours(24 * 365 * 20);
    std::vector<InstalledFile> installed;
};

TEST_F(LauncherLayout, InstalledFilesAreTheGameFolderWithProgramsAndLibrariesMarked) {
    std::vector<std::string> names, programs;
    for (const InstalledFile& file : installed) {
        names.push_back(file.name);
        if (file.program) programs.push_back(file.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"CHECK.DAT", "HELP.DAT", "KOR.EXE", "KOR00000.LVL",
                                               "PALETTE.VGA", "PICS.DAT", "SDL2.DLL", "START.EXE"}));
    EXPECT_EQ(programs, (std::vector<std::string>{"KOR.EXE", "SDL2.DLL", "START.EXE"}));
    for (const char* needed : {"CHECK.DAT", "START.EXE", "KOR.EXE"}) {
        SCOPED_TRACE(needed);
        fs::rename(std::string("game/") + needed, "aside");
        EXPECT_NE(refusal([] { installedGame("game"); }).find(std::string("has no ") + needed),
                  std::string::npos);
        fs::rename("aside", std::string("game/") + needed);
    }
}

// A folder that holds only installed files, or none, is laid out or its layout completed; the player's
// settings and files that are no game's stay as they are.
TEST_F(LauncherLayout, FoldersOfInstalledFilesAreLaidOut) {
    struct Case {
        const char* what;
        std::function<void()> before;
        std::vector<std::string> kept; // files of the player's that must stay as written
    };
    const std::vector<Case> cases = {
        {"missing, with its parent", [] {}, {}},
        {"empty", [] { fs::create_directories("user/korvanthelm"); }, {}},
        {"partly laid out, with the player's settings and screenshots",
         [] {
             fs::create_directories("user/korvanthelm/screenshots");
             fs::copy_file("game/HELP.DAT", "user/korvanthelm/HELP.DAT");
             writeText("user/korvanthelm/CONFIG.DAT", "the player's settings");
             writeText("user/korvanthelm/screenshots/one.png", "a screenshot");
             writeText("user/korvanthelm/notes.txt", "the player's notes");
         },
         {"CONFIG.DAT", "screenshots/one.png", "notes.txt"}},
        {"left by an interrupted start",
         [] {
             fs::create_directories("user/korvanthelm");
             writeText("user/korvanthelm/.PICS.DAT.a1B2c3", "half a copy");
             writeText("user/korvanthelm/.start.exe.zzzzzz", "half a copy");
             writeText("user/korvanthelm/.PICS.DAT.old", "the player's own hidden file");
         },
         {".PICS.DAT.old"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fs::remove_all("user");
        test.before();
        std::vector<std::pair<std::string, Bytes>> kept;
        for (const std::string& name : test.kept)
            kept.emplace_back(name, readFile("user/korvanthelm/" + name));
        const std::vector<std::string> warnings = preparePlayerFolder("user/korvanthelm", installed);
        EXPECT_TRUE(warnings.empty());
        expectLaidOut("user/korvanthelm");
        for (const auto& [name, bytes] : kept)
            EXPECT_EQ(readFile("user/korvanthelm/" + name), bytes) << name;
        for (const std::string& name : entries("user/korvanthelm"))
            EXPECT_TRUE(name[0] != '.' || name == ".PICS.DAT.old") << "left over: " << name;
    }
}

// A folder holding another game's files is refused with one line naming the file, and nothing is written
// into it; a path that is a file is refused too.
TEST_F(LauncherLayout, FoldersHoldingAnotherGameAreRefused) {
    struct Case {
        const char* what;
        const char* file;
        const char* contents;
        const char* named; // what the refusal names
    };
    const Case cases[] = {
        {"another game's picture file", "PICS.DAT", "another game's pictures", "holds PICS.DAT"},
        {"a stronghold the installation lacks", "kor00042.lvl", "a stronghold", "holds kor00042.lvl"},
        {"an installed name in another case, other contents", "help.dat", "other help", "holds help.dat"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fs::remove_all("user");
        fs::create_directories("user/korvanthelm");
        writeText(std::string("user/korvanthelm/") + test.file, test.contents);
        const std::string message = refusal([this] { preparePlayerFolder("user/korvanthelm", installed); });
        EXPECT_NE(message.find(test.named), std::string::npos) << message;
        EXPECT_NE(message.find("did not lay out"), std::string::npos) << message;
        EXPECT_EQ(entries("user/korvanthelm"), std::vector<std::string>{test.file});
    }
    fs::remove_all("user");
    writeText("user", "a file where the folder should be");
    EXPECT_NE(refusal([this] { preparePlayerFolder("user", installed); }).find("is not a folder"),
              std::string::npos);
    const std::string file = "a file where the folder should be";
    EXPECT_EQ(readFile("user"), Bytes(file.begin(), file.end()));
}

// A game folder of the player's own (other data) is played as it is; only the programs follow the
// installation, as they do in a laid-out folder after an update.
TEST_F(LauncherLayout, OwnGamesAreKeptAndProgramsFollowTheInstallation) {
    fs::create_directories("user/korvanthelm");
    preparePlayerFolder("user/korvanthelm", installed);
    writeText("user/korvanthelm/PICS.DAT", "the player's own pictures");
    writeText("user/korvanthelm/KOR00042.LVL", "the player's own stronghold");
    writeText("game/START.EXE", "an updated START.EXE");
    fs::last_write_time("game/START.EXE", installedTime);
    installed = installedGame("game");
    EXPECT_TRUE(preparePlayerFolder("user/korvanthelm", installed).empty());
    const std::string pictures = "the player's own pictures";
    EXPECT_EQ(readFile("user/korvanthelm/PICS.DAT"), Bytes(pictures.begin(), pictures.end()));
    EXPECT_TRUE(fs::exists("user/korvanthelm/KOR00042.LVL"));
    EXPECT_EQ(readFile("user/korvanthelm/START.EXE"), readFile("game/START.EXE"));
    EXPECT_EQ(fs::last_write_time("user/korvanthelm/START.EXE"), installedTime);
#ifndef _WIN32
    // A program that cannot be replaced is a warning, and the old copy is played.
    writeText("game/KOR.EXE", "an updated KOR.EXE");
    installed = installedGame("game");
    fs::permissions("user/korvanthelm", fs::perms::owner_write, fs::perm_options::remove);
    const std::vector<std::string> warnings = preparePlayerFolder("user/korvanthelm", installed);
    fs::permissions("user/korvanthelm", fs::perms::owner_write, fs::perm_options::add);
    if (::geteuid() != 0) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("cannot update KOR.EXE"), std::string::npos) << warnings[0];
        EXPECT_NE(readFile("user/korvanthelm/KOR.EXE"), readFile("game/KOR.EXE"));
    }
#endif
}

// A folder the player names is played when it is a game folder, with the programs it lacks copied in.
TEST_F(LauncherLayout, NamedFoldersMustBeGameFolders) {
    fs::create_directory("mine");
    writeText("mine/START.EXE", "the player's own START.EXE");
    EXPECT_NE(refusal([this] { prepareGivenFolder("mine", installed); }).find("is not a game folder"),
              std::string::npos);
    EXPECT_EQ(entries("mine"), std::vector<std::string>{"START.EXE"});
    writeText("mine/palette.vga", "own palette");
    writeText("mine/pics.dat", "own pictures");
    prepareGivenFolder("mine", installed);
    EXPECT_EQ(entries("mine"),
              (std::vector<std::string>{"KOR.EXE", "SDL2.dll", "START.EXE", "palette.vga", "pics.dat"}));
    const std::string own = "the player's own START.EXE";
    EXPECT_EQ(readFile("mine/START.EXE"), Bytes(own.begin(), own.end()));
    EXPECT_EQ(readFile("mine/KOR.EXE"), readFile("game/KOR.EXE"));
}

// A folder carried so that its files lost their times (an unzip that read them in another zone): the files
// whose contents CHECK.DAT lists (found in any letter case) get the listed time back, a changed one keeps
// its time; a folder without a CHECK.DAT, or with a damaged one, is left as it is, without a word.
TEST_F(LauncherLayout, IntactListedFilesGetTheirListedTimes) {
    using namespace std::chrono_literals;
    fs::create_directory("mine");
    const std::vector<std::string> listed = {"mine/START.EXE", "mine/PALETTE.VGA", "mine/PICS.DAT",
                                             "mine/KOR00000.LVL"};
    for (const std::string& file : listed) {
        writeText(file, "carried " + file);
        kortool::setModificationTime(file, kortool::parseDosTime("1994-06-01 12:00"));
    }
    const kortool::Bytes check = kortool::makeCheckFile(listed);
    const auto listedTime = fs::last_write_time(listed[0]);
    const auto carriedTime = listedTime + 9h;
    struct Case {
        const char* what;
        kortool::Bytes check; // the folder's check.dat; empty: none
        bool restamped;
    };
    kortool::Bytes damaged = check;
    damaged[16 + 17] ^= 1; // an entry's time: the table no longer has the checksums its header gives
    const Case cases[] = {
        {"intact listing", check, true}, {"no listing", {}, false}, {"damaged", damaged, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code error;
        fs::remove("mine/check.dat", error);
        if (!c.check.empty()) writeFile("mine/check.dat", c.check);
        for (const std::string& file : listed)
            fs::last_write_time(file, carriedTime);
        writeText("mine/PICS.DAT", "carriez mine/PICS.DAT"); // one byte changed, same length
        fs::last_write_time("mine/PICS.DAT", carriedTime);
        restampListedFiles("mine");
        for (const std::string& file : listed) {
            SCOPED_TRACE(file);
            const bool intact = file != "mine/PICS.DAT";
            EXPECT_EQ(fs::last_write_time(file), c.restamped && intact ? listedTime : carriedTime);
        }
    }
}

} // namespace
