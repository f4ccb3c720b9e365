// The window settings: a small text file of our own, $XDG_CONFIG_HOME/korvanthelm/window.conf
// (~/.config/... without XDG_CONFIG_HOME), read by every program of the chain that opens the window
// (START and the game), so fullscreen and the window's size survive the hand-over and the return.
// One "key = value" a line, "#" starts a comment. An unknown key or a bad value gets one warning on
// standard error and leaves that setting at its default; the file never stops a program.
#pragma once

#include "platform/pc/picture_rect.h"
#include "platform/sdl/padmap.h"
#include "platform/sdl/settings_words.h"

#include <SDL_scancode.h>

#include <cstdint>
#include <string>
#include <vector>

enum class RendererChoice { automatic, software, accelerated };

// A host key combination: exactly these modifiers (either side) held, and the key.
constexpr uint8_t shortcutCtrl = 1, shortcutAlt = 2, shortcutShift = 4;
struct Shortcut {
    uint8_t modifiers;
    SDL_Scancode key;
};

struct WindowSettings {
    bool fullscreen = false;
    Scaling scaling = Scaling::aspect;
    int windowWidth = 960;
    int windowHeight = 720;
    // Where the window was when it last closed (its top left on the desktop), so that the next program of
    // the chain, and the next start, open it there; unset: centred.
    bool windowPlaced = false;
    int windowX = 0;
    int windowY = 0;
    RendererChoice renderer = RendererChoice::automatic;
    Shortcut fullscreenKey = {shortcutAlt, SDL_SCANCODE_RETURN};
    Shortcut screenshotKey = {shortcutCtrl, SDL_SCANCODE_F5};
    std::string screenshotFolder;    // empty: defaultScreenshotFolder()
    bool screenshotUpscaled = false; // also a 1600x1200 picture, each pixel 5x6
    std::string record;              // off (or empty), auto, or a file: as KOR_RECORD, which wins when set
    PadMap pad = defaultPadMap();    // what a game controller's buttons type
};

// Reads settings text; each line that is not used adds one warning (with its line number) to warnings.
WindowSettings parseWindowSettings(const std::string& text, std::vector<std::string>* warnings);
std::string formatWindowSettings(const WindowSettings& settings);
// "alt+enter", "ctrl+f5": modifiers and an SDL key name, in any case; false when it names no key.
bool parseShortcut(const std::string& text, Shortcut* shortcut);
std::string formatShortcut(const Shortcut& shortcut);

// The file's place.
std::string windowSettingsPath();
// Where screenshots go unless the settings name a folder: "korvanthelm" in the user's pictures folder
// (XDG_PICTURES_DIR from the environment, else from $XDG_CONFIG_HOME/user-dirs.dirs), else
// $XDG_DATA_HOME/korvanthelm-screenshots (~/.local/share/...). Never inside a game folder.
std::string defaultScreenshotFolder();
// The pictures folder that user-dirs.dirs text names (XDG_PICTURES_DIR="$HOME/..." or an absolute path),
// with home for $HOME; empty when it names none, or only the home folder itself (a pictures folder the
// user turned off).
std::string picturesFolderFromUserDirs(const std::string& text, const std::string& home);
// Where Xlib keeps the parsed compose table for the window ($XDG_CACHE_HOME/korvanthelm/compose).
std::string composeCacheFolder();
// Reads the file (a missing file gives the defaults silently) and writes the warnings to standard error.
WindowSettings loadWindowSettings();
// Writes the file whole (a new file renamed over the old); a failure gives one warning.
void saveWindowSettings(const WindowSettings& settings);
