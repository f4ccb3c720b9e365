// The window's menu as a model: the moves through its pages, what each choice changes or asks of the
// window, and the lines a page shows (a damaged window.conf named at the top).
#include "platform/sdl/menu_model.h"
#include "platform/sdl/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Move = WindowMenuMove;
using Page = WindowMenuPage;
using Command = WindowMenuCommand;

// One walk through the menu. The moves start at the top page's first item, and the page, item and
// command are compared after the last move, not along the way.
struct MoveCase {
    const char* name;
    const char* settingsText; // window.conf the moves start from
    std::vector<Move> moves;
    Page page;          // where the moves end
    int selected;       // the item chosen there
    Command command;    // what the last move asked of the window
    const char* change; // a line of window.conf the moves gave ("" for none checked)
};

// The top page has seven items, so up from item 0 lands on 6. The window sizes are not ordered by
// width alone: from 1000x560 the next larger preset is 960x720, narrower but taller, and the next
// smaller is 640x480.
const MoveCase moveCases[] = {
    {"up goes round to the last item", "", {Move::up}, Page::top, 6, Command::none, ""},
    {"down goes round to the first", "", {Move::up, Move::down}, Page::top, 0, Command::none, ""},
    {"Enter opens a page at its first item",
     "",
     {Move::down, Move::choose},
     Page::screenshots,
     0,
     Command::none,
     ""},
    {"Esc leaves a page for its item at the top",
     "",
     {Move::down, Move::down, Move::choose, Move::back},
     Page::top,
     2,
     Command::none,
     ""},
    {"Back leaves a page too", "", {Move::choose, Move::up, Move::choose}, Page::top, 0, Command::none, ""},
    {"Esc at the top closes", "", {Move::back}, Page::top, 0, Command::close, ""},
    {"Left and Right step nothing without a value",
     "",
     {Move::right, Move::left},
     Page::top,
     0,
     Command::none,
     ""},
    {"Quit ends the session", "", {Move::up, Move::choose}, Page::top, 6, Command::quit, ""},
    {"Enter toggles fullscreen",
     "",
     {Move::choose, Move::choose},
     Page::display,
     0,
     Command::changed,
     "fullscreen = on"},
    {"Right steps the scaling on",
     "",
     {Move::choose, Move::down, Move::right},
     Page::display,
     1,
     Command::changed,
     "scaling = integer"},
    {"Left steps it back, round to the last",
     "",
     {Move::choose, Move::down, Move::left},
     Page::display,
     1,
     Command::changed,
     "scaling = smooth"},
    {"Enter steps it on, round to the first",
     "scaling = smooth\n",
     {Move::choose, Move::down, Move::choose},
     Page::display,
     1,
     Command::changed,
     "scaling = aspect"},
    {"Right steps the look on",
     "",
     {Move::choose, Move::down, Move::down, Move::right},
     Page::display,
     2,
     Command::changed,
     "look = scanlines"},
    {"Left steps it back, round to crt",
     "",
     {Move::choose, Move::down, Move::down, Move::left},
     Page::display,
     2,
     Command::changed,
     "look = crt"},
    {"the window's size steps to the next preset",
     "",
     {Move::choose, Move::down, Move::down, Move::down, Move::right},
     Page::display,
     3,
     Command::changed,
     "window = 1280x960"},
    {"and back to the one before",
     "",
     {Move::choose, Move::down, Move::down, Move::down, Move::left},
     Page::display,
     3,
     Command::changed,
     "window = 640x480"},
    {"from the largest round to the smallest",
     "window = 1600x1200\n",
     {Move::choose, Move::down, Move::down, Move::down, Move::right},
     Page::display,
     3,
     Command::changed,
     "window = 640x480"},
    {"a size between presets steps to the next larger",
     "window = 1000x560\n",
     {Move::choose, Move::down, Move::down, Move::down, Move::right},
     Page::display,
     3,
     Command::changed,
     "window = 960x720"},
    {"or back to the next smaller",
     "window = 1000x560\n",
     {Move::choose, Move::down, Move::down, Move::down, Move::left},
     Page::display,
     3,
     Command::changed,
     "window = 640x480"},
    {"a size below every preset steps to the smallest",
     "window = 400x300\n",
     {Move::choose, Move::down, Move::down, Move::down, Move::right},
     Page::display,
     3,
     Command::changed,
     "window = 640x480"},
    {"Take a screenshot",
     "",
     {Move::down, Move::choose, Move::choose},
     Page::screenshots,
     0,
     Command::screenshot,
     ""},
    {"recording turns on into the sessions folder",
     "",
     {Move::down, Move::down, Move::choose, Move::choose},
     Page::recording,
     0,
     Command::changed,
     "record = auto"},
    {"and off, a file named given up",
     "record = /tmp/s.korrec\n",
     {Move::down, Move::down, Move::choose, Move::right},
     Page::recording,
     0,
     Command::changed,
     "record = off"},
    {"the upscaled copy toggles",
     "",
     {Move::down, Move::choose, Move::down, Move::right},
     Page::screenshots,
     1,
     Command::changed,
     "screenshot-upscale = on"},
};

TEST(WindowMenu, MovesGoThroughThePagesAndStepTheValues) {
    for (const MoveCase& c : moveCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        WindowSettings settings = parseWindowSettings(c.settingsText, &warnings);
        // The settings are compared as the text of window.conf, so a change to any setting written
        // there is noticed without naming the fields.
        const std::string before = formatWindowSettings(settings);
        WindowMenuState state;
        Command command = Command::none;
        // Each move overwrites the command, so what remains is the last one's. For fullscreen the
        // first Enter opens the display page and the second one flips the value and gives changed.
        for (Move move : c.moves)
            command = windowMenuMove(&state, move, &settings);
        EXPECT_EQ(state.page, c.page);
        EXPECT_EQ(state.selected, c.selected);
        EXPECT_EQ(command, c.command);
        const std::string after = formatWindowSettings(settings);
        // The line is searched for with a line break on both sides, so that it matches whole:
        // "record = off" must not be found inside a longer line. This needs some other text ahead
        // of it in the file, as a first line has no break before it.
        if (*c.change != 0) {
            // The line built by appending: GCC 12 at -O3 takes "\n" + line's insert for an overlapping copy.
            const std::string line = std::string("\n").append(c.change).append("\n");
            EXPECT_NE(after.find(line), std::string::npos) << after;
        } else {
            // Nothing but a value's step changes a setting.
            EXPECT_EQ(after, before);
        }
    }
}

TEST(WindowMenu, PointerChoosesOnlyAnItemOfThePage) {
    WindowMenuState state;
    // Moves off the initial item 0 first, so that a refused choice can be told from one that
    // resets the selection.
    windowMenuSelect(&state, 3);
    EXPECT_EQ(state.selected, 3);
    // The nearest numbers outside the page: one before the first item and, with seven items, 7
    // just after the last. Both must leave item 3 chosen rather than being pulled to the nearest
    // end.
    for (int outside : {-1, windowMenuItemCount(Page::top)}) {
        windowMenuSelect(&state, outside);
        EXPECT_EQ(state.selected, 3);
    }
}

// Picks the lines of one kind in their order and joins text and value, so "Fullscreen" with "off"
// reads "Fullscreen = off". A line without a value stays plain text. Where the line stood among
// the other kinds is lost, so tests that care about position look at the lines themselves.
std::vector<std::string> texts(const std::vector<WindowMenuLine>& lines, WindowMenuLineKind kind) {
    std::vector<std::string> found;
    for (const WindowMenuLine& line : lines)
        if (line.kind == kind) found.push_back(line.text + (line.value.empty() ? "" : " = " + line.value));
    return found;
}

// What the menu is told from outside the settings. The paths are made up and come back in the
// expected texts, as in "Playing in /games/kor". Tests pass the warnings they need, and the
// recording test sets recordVariable afterwards.
WindowMenuFacts facts(std::vector<std::string> warnings) {
    return {"/games/kor", "/home/p/Pictures/korvanthelm", "/home/p/.config/korvanthelm/window.conf",
            std::move(warnings), ""};
}

TEST(WindowMenu, ADamagedSettingsFileIsNamedAtTheTopOfEveryPage) {
    std::vector<std::string> warnings;
    // Four lines that fail in different ways: an unknown scaling, a switch that is neither on nor
    // off, an unknown name, and a line without an equals sign. Four is one more than a page lists,
    // so the closing count appears too.
    WindowSettings settings =
        parseWindowSettings("scaling = sideways\nfullscreen = maybe\nwobble = 1\nx\n", &warnings);
    ASSERT_EQ(warnings.size(), 4u);
    for (Page page : {Page::top, Page::display, Page::screenshots, Page::recording, Page::controller,
                      Page::keys, Page::folder}) {
        WindowMenuState state;
        // The page is set directly instead of being reached by moves, so a fault in the moves
        // cannot hide one in the lines.
        state.page = page;
        const std::vector<WindowMenuLine> lines = windowMenuLines(state, settings, facts(warnings));
        // The title and five warning lines make six; fewer would put the indices used below past
        // the end.
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[0].kind, WindowMenuLineKind::title);
        // The file, the first three of what was not taken, and how many more.
        EXPECT_EQ(texts(lines, WindowMenuLineKind::warning),
                  (std::vector<std::string>{
                      "window.conf had lines not taken; the defaults stood for them:", "  " + warnings[0],
                      "  " + warnings[1], "  " + warnings[2], "  and 1 more"}));
        // The comparison above ignores position, so this checks that the warnings stand right
        // under the title with nothing in between.
        for (size_t i = 1; i <= 5; ++i)
            EXPECT_EQ(lines[i].kind, WindowMenuLineKind::warning);
    }
    // A whole file names nothing.
    const std::vector<WindowMenuLine> whole = windowMenuLines(WindowMenuState{}, WindowSettings{}, facts({}));
    // An empty list of warnings must drop the heading line as well, not just the entries under it.
    EXPECT_TRUE(texts(whole, WindowMenuLineKind::warning).empty());
}

// What one page is expected to show, complete and in order: the items a move can reach, and the
// plain lines that cannot be chosen.
struct PageCase {
    Page page;
    std::vector<std::string> items; // with their values
    std::vector<std::string> info;
};

TEST(WindowMenu, EachPageShowsItsItemsValuesAndFacts) {
    std::vector<std::string> warnings;
    // Sets values other than the defaults where it can, so a page that ignored the settings would
    // fail. Fullscreen, look and record are left out and must show their defaults: off, sharp and
    // off.
    WindowSettings settings = parseWindowSettings(
        "scaling = smooth\nwindow = 1000x560\nmenu-key = alt+shift+m\nscreenshot-upscale = on\n", &warnings);
    ASSERT_TRUE(warnings.empty());
    // The menu key is written alt+shift+m in the file and must be shown as Alt+Shift+M. The size
    // 1000x560 is no preset and is still shown as it is. The controller's page has a test of its
    // own below.
    const PageCase pages[] = {
        {Page::top,
         {"Display", "Screenshots", "Recording", "Game controller", "Keys of the window", "Game folder",
          "Quit"},
         {}},
        {Page::recording,
         {"Record every session = off", "Back"},
         {"Sessions are not recorded", "A change takes effect as a program starts (the game's too)"}},
        {Page::display,
         {"Fullscreen = off", "Scaling = smooth", "Look = sharp", "Window size = 1000x560", "Back"},
         {}},
        {Page::screenshots,
         {"Take a screenshot", "Also 1600x1200 = on", "Back"},
         {"Saved in /home/p/Pictures/korvanthelm"}},
        {Page::keys,
         {"Back"},
         {"Alt+Shift+M: this menu (also the pad's guide button)", "Alt+Enter: fullscreen on or off",
          "Ctrl+F5: a screenshot", "In the menu: arrows, Enter, Esc; the d-pad, A, B; the mouse",
          "Set in /home/p/.config/korvanthelm/window.conf"}},
        {Page::folder, {"Back"}, {"Playing in /games/kor"}},
    };
    for (const PageCase& c : pages) {
        SCOPED_TRACE(static_cast<int>(c.page));
        WindowMenuState state;
        state.page = c.page;
        // Chooses the last item, since a page that marked its first item whatever the state said
        // would pass with 0. On the display page, with five items, this is item 4.
        state.selected = static_cast<int>(c.items.size()) - 1;
        const std::vector<WindowMenuLine> lines = windowMenuLines(state, settings, facts({}));
        EXPECT_EQ(texts(lines, WindowMenuLineKind::item), c.items);
        EXPECT_EQ(texts(lines, WindowMenuLineKind::info), c.info);
        // The count and the lines must agree: the pointer's choice is checked against the count,
        // so a smaller one would leave an item that is drawn but cannot be chosen.
        EXPECT_EQ(static_cast<int>(c.items.size()), windowMenuItemCount(c.page));
        // Only the chosen item is marked, and each item knows its number.
        int item = 0;
        // Numbers run over the items alone; titles and information lines in between do not use one
        // up.
        for (const WindowMenuLine& line : lines) {
            if (line.kind != WindowMenuLineKind::item) continue;
            EXPECT_EQ(line.item, item);
            EXPECT_EQ(line.selected, item == state.selected);
            ++item;
        }
    }
}

// The controller's page is its map as a table, the shift layer beside each button's own key.
TEST(WindowMenu, TheControllerPageShowsTheMapWithItsShiftLayer) {
    // Settings for the pad, with rows the table must hold and words that may not occur anywhere in
    // it.
    struct MapCase {
        const char* settingsText;
        std::vector<std::string> rows; // rows the table holds, among others
        std::vector<std::string> absent;
    };
    // Rows are compared with their padding: the button's name fills 15 columns and its own key 16,
    // so "a" is followed by 14 blanks, "enter" by 11. A button without a second key keeps the
    // blanks at its end. The heading names whichever button holds the shift layer: leftshoulder at
    // first, b once it is moved there.
    const MapCase cases[] = {
        {"",
         {"Button         Alone           With leftshoulder", "a              enter           5",
          "dpup           up              1", "guide          menu            ",
          "rightshoulder  next-letter     previous-letter", "leftshoulder   shift           "},
         {}},
        // Moved keys show where they went; a button past the common ones is listed once it types something.
        {"pad-leftshoulder = none\npad-b = shift\npad-shift+a = f1\npad-misc1 = space\n",
         {"Button         Alone           With b", "a              enter           f1",
          "b              shift           ", "misc1          space           "},
         {}},
        {"pad-leftshoulder = none\n", {"Button         Alone           (no shift button)"}, {"misc1"}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.settingsText);
        std::vector<std::string> warnings;
        WindowSettings settings = parseWindowSettings(c.settingsText, &warnings);
        // A line that was not taken would leave a default in its place, and the table would then
        // be compared against the wrong map.
        ASSERT_TRUE(warnings.empty());
        WindowMenuState state;
        state.page = Page::controller;
        const std::vector<std::string> info =
            texts(windowMenuLines(state, settings, facts({})), WindowMenuLineKind::info);
        // Looks for each row by itself, as the page also holds rows that the case does not list.
        for (const std::string& row : c.rows)
            EXPECT_NE(std::find(info.begin(), info.end(), row), info.end()) << "no row \"" << row << "\"";
        // Searches inside the rows, so the word is found in any column: misc1 must be missing
        // altogether while it types nothing.
        for (const std::string& word : c.absent)
            for (const std::string& row : info)
                EXPECT_EQ(row.find(word), std::string::npos) << row;
    }
}

TEST(WindowMenu, TheRecordingPageSaysWhereSessionsGoAndWhatWins) {
    std::vector<std::string> warnings;
    WindowSettings settings = parseWindowSettings("record = /tmp/s.korrec\n", &warnings);
    WindowMenuState state;
    state.page = Page::recording;
    WindowMenuFacts withVariable = facts({});
    // The variable and the file disagree here on purpose. The page must say first that the
    // variable wins, and still show the file's own path beneath it.
    withVariable.recordVariable = "auto";
    EXPECT_EQ(texts(windowMenuLines(state, settings, withVariable), WindowMenuLineKind::info),
              (std::vector<std::string>{"KOR_RECORD=auto is set and wins", "Into /tmp/s.korrec",
                                        "A change takes effect as a program starts (the game's too)"}));
    // Now without the variable, and with auto in place of a path: the first line then speaks of
    // the sessions folder, as the line about the variable is gone.
    settings.record = "auto";
    EXPECT_EQ(texts(windowMenuLines(state, settings, facts({})), WindowMenuLineKind::info)[0],
              "Into the sessions folder, the newest kept");
}

TEST(WindowMenu, AStatusShowsUnderThePageUntilThePageChanges) {
    WindowSettings settings;
    WindowMenuState state;
    // Down and Enter open the screenshots page. The status is set after these moves, because a
    // change of page takes it away.
    windowMenuMove(&state, Move::down, &settings);
    windowMenuMove(&state, Move::choose, &settings);
    state.status = "Saved /home/p/Pictures/korvanthelm/korvanthelm-20270104-220000.png";
    std::vector<WindowMenuLine> lines = windowMenuLines(state, settings, facts({}));
    // The status has to be the very last line, below the items and the information.
    EXPECT_EQ(lines.back().kind, WindowMenuLineKind::status);
    EXPECT_EQ(lines.back().text, state.status);
    // Esc goes back to the top page. The check is on the lines drawn, so it holds whether the move
    // empties the text or the page merely stops showing it.
    windowMenuMove(&state, Move::back, &settings);
    EXPECT_TRUE(texts(windowMenuLines(state, settings, facts({})), WindowMenuLineKind::status).empty());
}

} // namespace
