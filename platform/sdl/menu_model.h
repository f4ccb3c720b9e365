// The window's menu as a model: its pages and items, what each move does and what a choice asks of the
// window, and the lines a page shows. Pure: nothing here needs SDL started or a window open; menu.cpp
// draws the lines and carries out the commands.
#pragma once

#include "platform/sdl/settings.h"

#include <string>
#include <vector>

enum class WindowMenuPage { top, display, screenshots, recording, controller, keys, folder };

// What the player did: the arrows (or the d-pad), Enter (A, a click), Esc (B).
enum class WindowMenuMove { up, down, left, right, choose, back };

// What a move asks of the window besides the menu's own state.
enum class WindowMenuCommand {
    none,
    changed,    // the settings given to the move were changed: apply them and write window.conf
    screenshot, // take a screenshot of the picture on show
    quit,       // end the session in order, as closing the window does
    close,      // close the menu
};

struct WindowMenuState {
    WindowMenuPage page = WindowMenuPage::top;
    int selected = 0;   // the item chosen on the page, 0 the first
    std::string status; // a line of what the last command gave (a screenshot's file), shown under the page
};

// What the menu shows but never changes.
struct WindowMenuFacts {
    std::string gameFolder;                    // the folder the program plays in
    std::string screenshotFolder;              // where screenshots go
    std::string settingsPath;                  // window.conf
    std::vector<std::string> settingsWarnings; // what loading window.conf did not take, one a line
    std::string recordVariable;                // KOR_RECORD, which wins over the settings; empty when not set
};

enum class WindowMenuLineKind { title, warning, item, info, status };

// One line of a page: an item (with its value, if any: "aspect", "on") or text.
struct WindowMenuLine {
    WindowMenuLineKind kind;
    std::string text;
    std::string value;
    int item = -1; // the item's number on its page, -1 for a line that is not an item
    bool selected = false;
};

// Window sizes the display page steps through, each 4:3.
struct WindowSizePreset {
    int width;
    int height;
};
extern const WindowSizePreset WindowSizePresets[4];

// The number of items on a page.
int windowMenuItemCount(WindowMenuPage page);
// Makes a move: changes state (the page, the item chosen) and settings (a value stepped), and says what the
// window is to do. Up and down go round the page's items; Left and Right step a value back and forth (and
// do nothing on another item); choose enters a page, steps a value on, runs an action or goes back from
// the item Back; back leaves a page for the top, and closes the menu at the top.
WindowMenuCommand windowMenuMove(WindowMenuState* state, WindowMenuMove move, WindowSettings* settings);
// Chooses item (the pointer is over it); an item that the page does not have is not chosen.
void windowMenuSelect(WindowMenuState* state, int item);
// The lines the page shows: the title and the warnings of a damaged window.conf at the top, then the items
// with their values and the page's text, then the status.
std::vector<WindowMenuLine> windowMenuLines(const WindowMenuState& state, const WindowSettings& settings,
                                            const WindowMenuFacts& facts);
// A combination as the player reads it: "Ctrl+F1", "Alt+Enter".
std::string windowMenuShortcutText(const Shortcut& shortcut);
