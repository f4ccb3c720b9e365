// The window settings file: one table of settings, each with its key, how its value is read and written.
#include "platform/sdl/settings.h"
#include "platform/host/host.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// Turns the text of the window settings file into a WindowSettings and back, and works out the
// folders and paths that go with it. Loading reads the file, splits it into "key = value" lines
// and hands each value to the pad map parser or to the table row with that key. Saving walks the
// same table to write the text again, so one row holds both directions of a setting. Parsing
// starts from the defaults, and a line that cannot be used leaves a warning instead of stopping
// the load. The warnings of the latest load stay in a shared list until the next one.
std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    // Past this test some character is not blank, so the search from the end finds one too: in " a
    // b " first is 1 and last is 3, which gives the three characters "a b".
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Writes to out only when the word is one of the eight known ones; for any other word, or an empty
// value, out keeps what it had and the caller gets false.
bool parseOnOff(const std::string& value, bool* out) {
    std::string v = settingsWord(value);
    if (v == "on" || v == "yes" || v == "true" || v == "1") {
        *out = true;
        return true;
    }
    if (v == "off" || v == "no" || v == "false" || v == "0") {
        *out = false;
        return true;
    }
    return false;
}

// The position of the matching name becomes the enum's value, so each names array has to stand in
// the order of its enum's values. N is taken from the array itself, so a name added to the array
// is searched without a count to update.
template <typename Enum, size_t N>
bool parseName(const std::string& value, const char* const (&names)[N], Enum* out) {
    std::string v = settingsWord(value);
    for (size_t i = 0; i < N; ++i)
        if (v == names[i]) {
            *out = static_cast<Enum>(i);
            return true;
        }
    return false;
}

// Read in both directions: parseName turns a position into the enum, and the row's format and
// scalingName index the array with the enum. With "smooth" at position 2, the value 2 is written
// back as "smooth"; reordering the names alone would change what saved files mean.
constexpr const char* scalingNames[] = {"aspect", "integer", "smooth"};
constexpr const char* lookNames[] = {"sharp", "scanlines", "crt"};
constexpr const char* rendererNames[] = {"auto", "software", "accelerated"};

// Two whole numbers "A<separator>B", each with an optional sign, spaces allowed around each; nothing else.
// A number beyond int's range is no number (never taken wrapped round), so the line is warned about.
bool parseNumberPair(const std::string& value, const char* separators, int* first, int* second) {
    const char* at = value.c_str();
    const char* end = at + value.size();
    auto skipSpaces = [&] {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n'))
            ++at;
    };
    // Reads one number at the cursor and moves the cursor past it, so the two calls below work
    // through the text from left to right. When it fails the cursor stays before the number, and
    // the whole pair is refused.
    auto number = [&](int* out) {
        skipSpaces();
        // from_chars takes a minus sign but no plus sign, so a plus is stepped over here. It is
        // left in place before a minus, which makes from_chars refuse "+-5".
        if (at < end && *at == '+' && at + 1 < end && *(at + 1) != '-') ++at;
        const auto [next, error] = std::from_chars(at, end, *out);
        if (error != std::errc()) return false;
        at = next;
        return true;
    };
    if (!number(first)) return false;
    skipSpaces();
    // The end is tested before the character is read. For "640 x 480" the cursor stands on the x
    // here, after the space; "640" alone stops at the end and is refused.
    if (at == end || std::strchr(separators, *at) == nullptr) return false;
    ++at;
    if (!number(second)) return false;
    skipSpaces();
    // Anything left after the second number refuses the pair, so "640x480x2" is not read as 640 by
    // 480.
    return at == end;
}

// The smallest window is 320x240; larger than any screen is left to the window manager.
bool parseSize(const std::string& value, int* width, int* height) {
    // The pair is read into locals because parseNumberPair may have stored the first number before
    // it fails on the second; the caller's size changes only when both are in range. "300x240" is
    // refused, as 300 is below 320.
    int w = 0;
    int h = 0;
    if (!parseNumberPair(value, "xX", &w, &h)) return false;
    if (w < 320 || h < 240 || w > 16384 || h > 16384) return false;
    *width = w;
    *height = h;
    return true;
}

// "centred", or the window's top left as "X,Y" (negative on a screen left of or above the first).
bool parsePosition(const std::string& value, WindowSettings* settings) {
    // Only the word test uses the settingsWord form; the coordinates are read from the value
    // itself. Choosing centred leaves windowX and windowY alone, since windowPlaced decides
    // whether they count.
    std::string v = settingsWord(value);
    if (v == "centred" || v == "centered") {
        settings->windowPlaced = false;
        return true;
    }
    int x = 0;
    int y = 0;
    if (!parseNumberPair(value, ",", &x, &y)) return false;
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767) return false;
    settings->windowPlaced = true;
    settings->windowX = x;
    settings->windowY = y;
    return true;
}

// One setting of the file. parse returns false for a value it does not accept; format has to give
// text that the same row's parse accepts, or a saved file would draw a warning when it is next
// loaded.
struct SettingRow {
    const char* key;
    const char* comment;
    bool (*parse)(const std::string& value, WindowSettings* settings);
    std::string (*format)(const WindowSettings& settings);
};

// The order of the rows is the order of the lines in the saved file. Keys are compared exactly
// with the settingsWord form of what the file holds, and only after parsePadLine has turned the
// line down, so a key that it takes for a pad line would not reach its row.
const SettingRow settingRows[] = {
    {"fullscreen", "on or off (Alt+Enter toggles it)",
     [](const std::string& v, WindowSettings* s) { return parseOnOff(v, &s->fullscreen); },
     [](const WindowSettings& s) { return std::string(s.fullscreen ? "on" : "off"); }},
    {"scaling", "aspect, integer or smooth",
     [](const std::string& v, WindowSettings* s) { return parseName(v, scalingNames, &s->scaling); },
     [](const WindowSettings& s) { return std::string(scalingNames[static_cast<int>(s.scaling)]); }},
    {"look",
     "sharp (the pixels as they are), scanlines (each row as two lines, the second darker) or crt "
     "(scanlines with an aperture grille and a glow)",
     [](const std::string& v, WindowSettings* s) { return parseName(v, lookNames, &s->look); },
     [](const WindowSettings& s) { return std::string(lookNames[static_cast<int>(s.look)]); }},
    {"window", "the window's size when not fullscreen, WIDTHxHEIGHT",
     [](const std::string& v, WindowSettings* s) { return parseSize(v, &s->windowWidth, &s->windowHeight); },
     [](const WindowSettings& s) {
         return std::to_string(s.windowWidth) + "x" + std::to_string(s.windowHeight);
     }},
    {"position", "where the window opens: centred, or X,Y (where it was when it last closed)", parsePosition,
     [](const WindowSettings& s) {
         return s.windowPlaced ? std::to_string(s.windowX) + "," + std::to_string(s.windowY)
                               : std::string("centred");
     }},
    {"renderer", "auto, software or accelerated",
     [](const std::string& v, WindowSettings* s) { return parseName(v, rendererNames, &s->renderer); },
     [](const WindowSettings& s) { return std::string(rendererNames[static_cast<int>(s.renderer)]); }},
    {"fullscreen-key", "the combination that toggles fullscreen",
     [](const std::string& v, WindowSettings* s) { return parseShortcut(v, &s->fullscreenKey); },
     [](const WindowSettings& s) { return formatShortcut(s.fullscreenKey); }},
    {"screenshot-key", "the combination that saves a screenshot",
     [](const std::string& v, WindowSettings* s) { return parseShortcut(v, &s->screenshotKey); },
     [](const WindowSettings& s) { return formatShortcut(s.screenshotKey); }},
    {"menu-key", "the combination that opens the window's menu (the game controller's guide button too)",
     [](const std::string& v, WindowSettings* s) { return parseShortcut(v, &s->menuKey); },
     [](const WindowSettings& s) { return formatShortcut(s.menuKey); }},
    {"screenshots", "the folder screenshots go to (empty: the default)",
     [](const std::string& v, WindowSettings* s) {
         // Any text is accepted and kept as written, the empty one included, which makes
         // videoScreenshot use defaultScreenshotFolder.
         s->screenshotFolder = v;
         return true;
     },
     [](const WindowSettings& s) { return s.screenshotFolder; }},
    {"screenshot-upscale", "on: each screenshot also as 1600x1200 (every pixel 5x6), 4:3 in any viewer",
     [](const std::string& v, WindowSettings* s) { return parseOnOff(v, &s->screenshotUpscaled); },
     [](const WindowSettings& s) { return std::string(s.screenshotUpscaled ? "on" : "off"); }},
    {"record", "off, auto (keep the last sessions) or a file to record every session into (docs/replay.md)",
     [](const std::string& v, WindowSettings* s) {
         // Off is held as an empty string, and format turns an empty string back into "off". Other
         // values, "auto" among them, are stored as typed, so a file name keeps its spelling.
         s->record = settingsWord(v) == "off" ? "" : v;
         return true;
     },
     [](const WindowSettings& s) { return s.record.empty() ? std::string("off") : s.record; }},
};

// The warnings of the last load.
std::vector<std::string> loadWarnings;

} // namespace

// Takes modifiers off the front one by one until no joining plus is left, and reads the rest as
// the key. The result is built in a local and copied out at the end, so a refused text leaves the
// caller's combination as it was.
bool parseShortcut(const std::string& text, Shortcut* shortcut) {
    Shortcut parsed{0, SDL_SCANCODE_UNKNOWN};
    std::string rest = trim(text);
    for (;;) {
        // Searching from the second character lets the plus key be named: "ctrl++" gives the
        // modifier "ctrl" and the rest "+", in which no further plus is found.
        size_t plus = rest.find('+', 1); // a lone "+" is the key itself
        if (plus == std::string::npos) break;
        std::string modifier = settingsWord(trim(rest.substr(0, plus)));
        if (modifier == "ctrl" || modifier == "control") {
            parsed.modifiers |= shortcutCtrl;
        } else if (modifier == "alt") {
            parsed.modifiers |= shortcutAlt;
        } else if (modifier == "shift") {
            parsed.modifiers |= shortcutShift;
        } else {
            return false;
        }
        rest = trim(rest.substr(plus + 1));
    }
    // A text that ends in its joining plus, such as "ctrl+", leaves nothing for the key.
    if (rest.empty()) return false;
    parsed.key = parseKeyName(rest);
    // Without Ctrl or Alt the combination would take an ordinary key away from the program.
    if (parsed.key == SDL_SCANCODE_UNKNOWN || (parsed.modifiers & (shortcutCtrl | shortcutAlt)) == 0)
        return false;
    *shortcut = parsed;
    return true;
}

// Modifiers come out in one fixed order whatever order they were typed in, so "shift+ctrl+" before
// a key is saved as "ctrl+shift+".
std::string formatShortcut(const Shortcut& shortcut) {
    std::string text;
    if (shortcut.modifiers & shortcutCtrl) text += "ctrl+";
    if (shortcut.modifiers & shortcutAlt) text += "alt+";
    if (shortcut.modifiers & shortcutShift) text += "shift+";
    return text + formatKeyName(shortcut.key);
}

// A setting given twice takes its last good value, because lines are applied in order onto the
// same settings. The warnings are added to the list, not put in place of what it holds, and their
// line numbers count from 1 with blank and comment lines included.
WindowSettings parseWindowSettings(const std::string& text, std::vector<std::string>* warnings) {
    WindowSettings settings;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A # starts a comment anywhere in the line. Without one, find gives npos and substr keeps
        // the whole line.
        std::string content = trim(line.substr(0, line.find('#')));
        if (content.empty()) continue;
        size_t equals = content.find('=');
        std::string where = "line " + std::to_string(number) + ": ";
        if (equals == std::string::npos) {
            warnings->push_back(where + "not \"key = value\": \"" + content + "\"");
            continue;
        }
        // The first equals sign divides the line, so a value may contain more of them. The value
        // is only trimmed, as rows such as screenshots keep it letter for letter.
        std::string key = settingsWord(trim(content.substr(0, equals)));
        std::string value = trim(content.substr(equals + 1));
        std::string padDefault;
        // A pad line changes the map in place. Both notPad and badKey go on to the table, where a
        // misspelt pad- control finds no row and is reported as an unknown setting.
        PadLine pad = parsePadLine(key, value, &settings.pad, &padDefault);
        if (pad == PadLine::set) continue;
        if (pad == PadLine::badValue) {
            warnings->push_back(where + "bad value \"" + value + "\" for " + key + ", using " + padDefault);
            continue;
        }
        const SettingRow* row = nullptr;
        for (const SettingRow& candidate : settingRows)
            if (key == candidate.key) row = &candidate;
        if (row == nullptr) {
            warnings->push_back(where + "unknown setting \"" + key + "\"");
            continue;
        }
        // The row works on a copy that replaces the settings only on success, so a parse that
        // fails midway cannot leave a setting half changed.
        WindowSettings parsed = settings;
        if (row->parse(value, &parsed)) {
            settings = parsed;
        } else {
            warnings->push_back(where + "bad value \"" + value + "\" for " + key + ", using " +
                                row->format(WindowSettings{}));
        }
    }
    return settings;
}

// The whole text is made afresh from the settings, so comments and unknown lines a user added are
// not carried over. The explanations begin with # and are dropped again by parseWindowSettings,
// which is why a row's comment must not contain a line break.
std::string formatWindowSettings(const WindowSettings& settings) {
    std::string text =
        "# KORVANTHELM window settings, rewritten when fullscreen is toggled, the window resized or moved,\n"
        "# or a setting changed in the window's menu.\n";
    for (const SettingRow& row : settingRows)
        text += "# " + std::string(row.key) + ": " + row.comment + "\n" + row.key + " = " +
                row.format(settings) + "\n";
    return text + formatPadMap(settings.pad);
}

const char* scalingName(Scaling scaling) {
    return scalingNames[static_cast<int>(scaling)];
}

const char* lookName(Look look) {
    return lookNames[static_cast<int>(look)];
}

std::string windowSettingsPath() {
    return hostFolder(HostFolder::config) + "/korvanthelm/window.conf";
}

// Returns an empty string when no usable line is found or the folder is the home folder. A line
// that is unquoted, or whose path has neither of the two accepted forms, is passed over and leaves
// an earlier result standing.
std::string picturesFolderFromUserDirs(const std::string& text, const std::string& home) {
    std::string folder;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string content = trim(line);
        const std::string key = "XDG_PICTURES_DIR=";
        if (content.rfind(key, 0) != 0) continue;
        std::string value = trim(content.substr(key.size()));
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        // The file's own two forms: "$HOME/..." or an absolute path; a later line wins.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            // "$HOME" is five characters long, so with the home /home/u the value "$HOME/Pictures"
            // becomes /home/u/Pictures.
            folder = home + value.substr(5);
        } else if (!value.empty() && value[0] == '/') {
            folder = value;
        }
    }
    // A pictures folder set to the home folder itself means that the user has none.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The home folder loses its trailing slashes as well, so that "$HOME/" compares equal whether
    // or not HOME itself ends in one. A lone "/" is kept in both.
    std::string bareHome = home;
    while (bareHome.size() > 1 && bareHome.back() == '/')
        bareHome.pop_back();
    return folder == bareHome ? "" : folder;
}

std::string defaultScreenshotFolder() {
    // The user's pictures folder: XDG_PICTURES_DIR from the environment, else from user-dirs.dirs (on
    // Windows, the Pictures known folder).
    std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    std::string pictures;
    if (const char* variable = std::getenv("XDG_PICTURES_DIR"); variable != nullptr && variable[0] == '/') {
        // The variable is dressed up as a line of the file so that it passes the same checks. If
        // it names the home folder the result is empty and the later sources are not tried, which
        // leads to the data folder below.
        pictures = picturesFolderFromUserDirs("XDG_PICTURES_DIR=\"" + std::string(variable) + "\"", home);
    } else if (!hostPicturesFolder().empty()) {
        pictures = hostPicturesFolder();
    } else if (!home.empty()) {
        // A file that cannot be opened yields empty text, and so no pictures folder.
        std::ifstream file(hostFolder(HostFolder::config) + "/user-dirs.dirs");
        std::ostringstream text;
        text << file.rdbuf();
        pictures = picturesFolderFromUserDirs(text.str(), home);
    }
    if (!pictures.empty()) return pictures + "/korvanthelm";
    // Without one, a data folder of the program's own: never inside the per-user game folder
    // ($XDG_DATA_HOME/korvanthelm), which holds only what the launcher lays out.
    return hostFolder(HostFolder::data) + "/korvanthelm-screenshots";
}

std::string composeCacheFolder() {
    return hostFolder(HostFolder::cache) + "/korvanthelm/compose";
}

WindowSettings loadWindowSettings() {
    std::string path = windowSettingsPath();
    // Cleared before the file is opened, so a load that finds no file returns the defaults without
    // the warnings of an earlier load.
    loadWarnings.clear();
    // Binary mode leaves line ends as they are; the carriage return of a CRLF file is removed by
    // trim.
    std::ifstream file(path, std::ios::binary);
    if (!file) return WindowSettings{};
    std::ostringstream text;
    text << file.rdbuf();
    WindowSettings settings = parseWindowSettings(text.str(), &loadWarnings);
    for (const std::string& warning : loadWarnings)
        std::fprintf(stderr, "kor: %s %s\n", path.c_str(), warning.c_str());
    return settings;
}

// Refers to the list itself, not a copy, so its contents change with the next loadWindowSettings.
const std::vector<std::string>& windowSettingsWarnings() {
    return loadWarnings;
}

// A failure is only printed, and the caller is not told. The error from making the folder is not
// looked at, because a missing folder shows up as a failed write just after.
void saveWindowSettings(const WindowSettings& settings) {
    std::filesystem::path path = windowSettingsPath();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // The writer CONFIG.DAT has: a new temporary of this process's own that nothing planted at its name can
    // redirect or hold, renamed over the file, so a kill leaves the old settings or the new.
    const std::string text = formatWindowSettings(settings);
    if (!hostWriteWholeFile(path.parent_path().string(), path.filename().string(), text.data(), text.size()))
        std::fprintf(stderr, "kor: cannot write %s: %s\n", path.string().c_str(), std::strerror(errno));
}
