// The window settings file (reading, writing, warnings, shortcuts).
#include "platform/host/host.h"
#include "platform/sdl/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Each field is given a value unlike the defaults in the cases below, so a setting that the writer
// or the parser drops can't pass by falling back. The negative x and the folder name with spaces
// also test the parsing of signs and whitespace.
TEST(WindowSettings, WrittenFileReadsBackTheSame) {
    WindowSettings settings;
    settings.fullscreen = true;
    settings.scaling = Scaling::smooth;
    settings.windowWidth = 1280;
    settings.windowHeight = 800;
    settings.windowPlaced = true;
    settings.windowX = -1280;
    settings.windowY = 24;
    settings.renderer = RendererChoice::software;
    settings.fullscreenKey = {shortcutCtrl | shortcutShift, SDL_SCANCODE_F};
    settings.screenshotKey = {shortcutAlt, SDL_SCANCODE_F12};
    settings.screenshotFolder = "/tmp/shots with space";
    settings.record = "auto";
    std::vector<std::string> warnings;
    WindowSettings read = parseWindowSettings(formatWindowSettings(settings), &warnings);
    EXPECT_TRUE(warnings.empty());
    // Comparing the two texts covers each setting the writer puts out, but a setting missing from
    // both would go unnoticed. The field checks that follow close that gap for the folder, the
    // recording and the position.
    EXPECT_EQ(formatWindowSettings(read), formatWindowSettings(settings));
    EXPECT_EQ(read.screenshotFolder, "/tmp/shots with space");
    EXPECT_EQ(read.record, "auto");
    EXPECT_TRUE(read.windowPlaced);
    EXPECT_EQ(read.windowX, -1280);
    EXPECT_EQ(read.windowY, 24);
    // "off" is no recording, whatever its case.
    EXPECT_EQ(parseWindowSettings("record = OFF\n", &warnings).record, "");
}

// The warning count is exact. Each line in expected must end in a newline, the last one too,
// because the test's loop finds its next start from it.
struct FileCase {
    const char* text;
    size_t warnings;
    const char* expected; // formatWindowSettings of the result, only the lines named here are checked
};

// Some rows rest on the warning count alone. 4294968256 is 2^32 + 960, so a width wrapped to 32
// bits would give 960x720, the same as the default, and only the missing warning would show it.
const FileCase fileCases[] = {
    {"", 0, "fullscreen = off\nscaling = aspect\nwindow = 960x720\nrenderer = auto\n"},
    {"# only a comment\n\n   \n", 0, "fullscreen = off\n"},
    {"FULLSCREEN = On\nscaling=integer # the sharpest\n", 0, "fullscreen = on\nscaling = integer\n"},
    {"window = 1024x768\r\nrenderer = accelerated\r\n", 0, "window = 1024x768\nrenderer = accelerated\n"},
    {"position = 100,50\n", 0, "position = 100,50\n"},
    {"position = -1280 , 24\nposition = centred\n", 0, "position = centred\n"},
    // Damaged or unknown lines: one warning each, and the setting keeps its default.
    {"position = 100\nposition = 1,2,3\nposition = left\nposition = 99999,0\n", 4, "position = centred\n"},
    {"fullscreen = maybe\n", 1, "fullscreen = off\n"},
    {"scaling = wobbly\nscaling\n", 2, "scaling = aspect\n"},
    {"window = 100x100\nwindow = 800 by 600\nwindow = 800x600x2\n", 3, "window = 960x720\n"},
    // Numbers beyond any int are bad values, never taken wrapped round.
    {"position = 4294967296,5\nposition = 5,-4294967296\nposition = 99999999999999999999,0\n", 3,
     "position = centred\n"},
    {"window = 4294968256x720\nwindow = 960x4294967536\n", 2, "window = 960x720\n"},
    {"window = +1024x+768\nposition = +5,-7\n", 0, "window = 1024x768\nposition = 5,-7\n"},
    {"colour = red\nfullscreen = on\n", 1, "fullscreen = on\n"},
    {"fullscreen-key = f11\nscreenshot-key = ctrl+nokey\n", 2,
     "fullscreen-key = alt+enter\nscreenshot-key = ctrl+f5\n"},
    // A later good line wins over an earlier one; a later bad line leaves the earlier value.
    {"scaling = smooth\nscaling = integer\nscaling = bad\n", 1, "scaling = integer\n"},
};

TEST(WindowSettings, ReadsEachLineOrWarnsOnce) {
    for (const FileCase& c : fileCases) {
        std::vector<std::string> warnings;
        // Formatting the parsed result gives one fixed spelling, so rows with odd case, spacing,
        // CRLF endings or trailing comments can be compared as plain text.
        std::string written = formatWindowSettings(parseWindowSettings(c.text, &warnings));
        EXPECT_EQ(warnings.size(), c.warnings) << c.text;
        std::string expected = c.expected;
        // Takes expected apart line by line, so a row names only the settings it cares about, in
        // any order. Without a final newline, end would be npos and end + 1 would wrap to 0,
        // starting the loop again for ever.
        for (size_t start = 0; start < expected.size();) {
            size_t end = expected.find('\n', start);
            std::string line = expected.substr(start, end - start + 1);
            // The newline in front ties the match to the start of a line and the one kept at the
            // end ties it to the whole value: "window = 960x720" can't match inside a longer line.
            // A setting on the very first line of the output would not be found.
            EXPECT_NE(written.find("\n" + line), std::string::npos) << c.text << " should give " << line;
            start = end + 1;
        }
    }
}

TEST(WindowSettings, WarningNamesTheLine) {
    std::vector<std::string> warnings;
    parseWindowSettings("fullscreen = on\n\nscaling = wobbly\n", &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("line 3: ", 0), 0u) << warnings[0];
}

// For a row that isn't valid, modifiers and key are only fillers: the test moves on before
// comparing them.
struct ShortcutCase {
    const char* text;
    bool valid;
    uint8_t modifiers;
    SDL_Scancode key;
};

// Shift alone doesn't make a key a shortcut: shift+f5 is refused, while control + shift + s is
// taken because ctrl is there as well.
const ShortcutCase shortcutCases[] = {
    {"alt+enter", true, shortcutAlt, SDL_SCANCODE_RETURN},
    {"Alt+Return", true, shortcutAlt, SDL_SCANCODE_RETURN},
    {"ctrl+f5", true, shortcutCtrl, SDL_SCANCODE_F5},
    {"control + shift + s", true, shortcutCtrl | shortcutShift, SDL_SCANCODE_S},
    {"f11", false, 0, SDL_SCANCODE_UNKNOWN}, // an ordinary PC key stays the program's
    {"shift+f5", false, 0, SDL_SCANCODE_UNKNOWN},
    {"meta+f5", false, 0, SDL_SCANCODE_UNKNOWN},
    {"ctrl+", false, 0, SDL_SCANCODE_UNKNOWN},
    {"", false, 0, SDL_SCANCODE_UNKNOWN},
};

TEST(WindowSettings, Shortcuts) {
    for (const ShortcutCase& c : shortcutCases) {
        Shortcut shortcut{0, SDL_SCANCODE_UNKNOWN};
        bool valid = parseShortcut(c.text, &shortcut);
        EXPECT_EQ(valid, c.valid) << c.text;
        if (!valid) continue;
        EXPECT_EQ(shortcut.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(shortcut.key, c.key) << c.text;
        // The formatted text may be spelt differently from the row, as with "control" or "Return",
        // so it is checked by parsing it again and not by comparing strings.
        Shortcut again{0, SDL_SCANCODE_UNKNOWN};
        EXPECT_TRUE(parseShortcut(formatShortcut(shortcut), &again)) << formatShortcut(shortcut);
        EXPECT_EQ(again.key, shortcut.key);
    }
}

// An empty expected means that the text names no usable pictures folder.
struct UserDirsCase {
    const char* text;
    const char* expected;
};

// With /home/ada as home, "$HOME/Bilder" becomes /home/ada/Bilder, a trailing slash is dropped,
// and the last of two entries wins.
const UserDirsCase userDirsCases[] = {
    {"# written by "
     "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
     "/home/ada/Bilder"},
    {"XDG_PICTURES_DIR=\"/srv/pictures/\"\n", "/srv/pictures"},
    {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""}, // turned off: the home folder itself
    {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
    {"XDG_PICTURES_DIR=\"relative/pictures\"\n", ""}, // neither form the file allows
    {"XDG_PICTURES_DIR=$HOME/Pictures\n", ""},        // unquoted
    {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
    {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "/home/ada/B"},
    {"", ""},
};

TEST(ScreenshotFolder, PicturesFolderFromUserDirs) {
    for (const UserDirsCase& c : userDirsCases)
        EXPECT_EQ(picturesFolderFromUserDirs(c.text, "/home/ada"), c.expected) << c.text;
}

// The default folder under a scratch home: the pictures folder when one is named, else a data folder of the
// program's own, and never the per-user game folder $XDG_DATA_HOME/korvanthelm.
TEST(ScreenshotFolder, DefaultIsPicturesOrOwnDataFolder) {
    // This has to come before the environment is touched: skipping returns from the test at once,
    // and the restoring code at the end would not run.
    if (!hostPicturesFolder().empty()) GTEST_SKIP() << "the host names its pictures folder itself";
    namespace fs = std::filesystem;
    fs::path home = fs::temp_directory_path() / ("kor-shotfolder-" + std::to_string(getpid()));
    fs::create_directories(home / "config");
    const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_PICTURES_DIR"};
    // Holds copies, since a pointer from getenv may go stale once the variable changes. A variable
    // that wasn't set gets no entry, and so stays unset after the restore.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : names)
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    for (const char* name : names)
        hostUnsetVariable(name);
    hostSetVariable("HOME", home.string().c_str());
    hostSetVariable("XDG_CONFIG_HOME", (home / "config").string().c_str());
    hostSetVariable("XDG_DATA_HOME", (home / "data").string().c_str());
    std::string ownFolder = (home / "data" / "korvanthelm-screenshots").string();

    EXPECT_EQ(defaultScreenshotFolder(), ownFolder); // no user-dirs.dirs
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the next line looks for it. The config folder must already exist, as ofstream makes
    // no folders.
    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    EXPECT_EQ(defaultScreenshotFolder(), (home / "Pictures" / "korvanthelm").string());
    hostSetVariable("XDG_PICTURES_DIR", "/srv/shots"); // the environment wins
    EXPECT_EQ(defaultScreenshotFolder(), "/srv/shots/korvanthelm");
    // A relative path in the environment is passed over, and the answer comes from user-dirs.dirs
    // again.
    hostSetVariable("XDG_PICTURES_DIR", "not/absolute");
    EXPECT_EQ(defaultScreenshotFolder(), (home / "Pictures" / "korvanthelm").string());
    hostUnsetVariable("XDG_PICTURES_DIR");
    // Opening the file again empties it first, so this entry replaces the earlier one.
    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/\"\n";
    EXPECT_EQ(defaultScreenshotFolder(), ownFolder);
    // The slash matters: korvanthelm-screenshots also begins with korvanthelm, and without it the
    // program's own folder would count as lying inside the game folder.
    EXPECT_NE(defaultScreenshotFolder().rfind((home / "data" / "korvanthelm").string() + "/", 0), 0u);

    for (const char* name : names)
        hostUnsetVariable(name);
    // The names were all cleared just before, so only those that had a value come back.
    for (const auto& [name, value] : saved)
        hostSetVariable(name.c_str(), value.c_str());
    fs::remove_all(home);
}

#ifndef _WIN32
// Whatever stands at the writer's temporary names, or at the fixed "window.conf.new" of earlier versions
// (a link to another file, a FIFO, a folder), is neither followed, written nor waited on: window.conf
// comes out a regular file with the settings, and the outside file is as it was.
TEST(WindowSettings, SavingFollowsNothingPlantedBeside) {
    namespace fs = std::filesystem;
    // The plant functions return void because ASSERT_EQ needs that. A failed one leaves only the
    // lambda, and the test itself goes on.
    struct Planted {
        const char* what;
        std::string name;
        void (*plant)(const fs::path& at, const fs::path& outside);
    };
    // Built by hand to equal the writer's temporary name. If the writer's pattern changes, this
    // must change too, or the last three cases plant something where nobody looks and still pass.
    const std::string own = ".window.conf." + std::to_string(getpid()) + ".new";
    const Planted cases[] = {
        {"a link at the old fixed name", "window.conf.new",
         [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside, at); }},
        {"a FIFO at the old fixed name", "window.conf.new",
         [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a link at this process's temporary name", own,
         [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside, at); }},
        {"a FIFO at this process's temporary name", own,
         [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a folder at this process's temporary name", own,
         [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    };
    const fs::path root = fs::temp_directory_path() / ("kor-savesettings-" + std::to_string(getpid()));
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before the variable is overwritten. Later the pointer is only compared with null, to
    // tell an unset variable from an empty one.
    const std::string savedValue = saved != nullptr ? saved : "";
    hostSetVariable("XDG_CONFIG_HOME", (root / "config").string().c_str());
    const fs::path folder = fs::path(windowSettingsPath()).parent_path();
    WindowSettings settings;
    settings.fullscreen = true;
    for (const Planted& c : cases) {
        // Starts each case from an empty folder, so neither the last planted thing nor an earlier
        // window.conf can affect the result.
        fs::remove_all(root);
        fs::create_directories(folder);
        const fs::path outside = root / "outside.txt";
        std::ofstream(outside) << "not the settings";
        c.plant(folder / c.name, outside);
        // A writer that opened a planted FIFO would wait for a reader that never comes, so that
        // mistake shows as a hanging test and not as a failed check.
        saveWindowSettings(settings);
        // symlink_status looks at the name itself, so a window.conf that had become a link to a
        // regular file would fail here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(windowSettingsPath()))) << c.what;
        std::ifstream written(windowSettingsPath());
        std::stringstream text;
        text << written.rdbuf();
        EXPECT_EQ(text.str(), formatWindowSettings(settings)) << c.what;
        std::ifstream left(outside);
        std::stringstream outsideText;
        outsideText << left.rdbuf();
        EXPECT_EQ(outsideText.str(), "not the settings") << c.what;
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / c.name))) << c.what << " is left where it was";
    }
    if (saved != nullptr)
        hostSetVariable("XDG_CONFIG_HOME", savedValue.c_str());
    else
        hostUnsetVariable("XDG_CONFIG_HOME");
    fs::remove_all(root);
}
#endif

} // namespace
