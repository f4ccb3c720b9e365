// The window's menu as a model (see menu_model.h): one table of items per page, the moves and the lines.
#include "platform/sdl/menu_model.h"

#include "platform/sdl/padmap.h"

#include <cctype>
#include <span>

// Turns the caller's menu state and settings into lines to draw, and a player's move into changes
// of both plus a command for the window. Each page is a fixed array of items, and an item's number
// is its index in that array. Moving, pointing and drawing all reach the array through itemsOf, so
// a number means the same item in each of them. A move either shifts the selection, changes the
// page through PageLinks or steps a value through stepValue. Nothing is remembered here between
// calls: the state, settings and facts belong to the caller.
const WindowSizePreset WindowSizePresets[4] = {{640, 480}, {960, 720}, {1280, 960}, {1600, 1200}};

namespace {

// The order here carries no meaning; an item gets its place from the page arrays below. A new item
// needs an entry in one of them and a label in labelOf (or a title in PageLinks), and an item with
// a value needs a case in both valueOf and stepValue.
enum class Item {
    display,
    screenshots,
    keys,
    folder,
    quit,
    fullscreen,
    scaling,
    look,
    windowSize,
    takeScreenshot,
    upscale,
    recording,
    recordSessions,
    controller,
    back,
};

// The order is both the order shown and the numbering: display is 0 and quit is 6. leavePage looks
// an item's position up instead of assuming it, so the entries can be moved freely.
constexpr Item TopItems[] = {Item::display, Item::screenshots, Item::recording, Item::controller,
                             Item::keys,    Item::folder,      Item::quit};
constexpr Item DisplayItems[] = {Item::fullscreen, Item::scaling, Item::look, Item::windowSize, Item::back};
constexpr Item ScreenshotItems[] = {Item::takeScreenshot, Item::upscale, Item::back};
constexpr Item RecordingItems[] = {Item::recordSessions, Item::back};
// Pages that hold only text still need one item, because windowMenuMove takes remainders by the
// item count, which must not be zero.
constexpr Item BackOnly[] = {Item::back};

// The spans view the constant arrays above, which last as long as the program, so a returned span
// stays valid. No page gives an empty span.
std::span<const Item> itemsOf(WindowMenuPage page) {
    switch (page) {
    case WindowMenuPage::top:
        return TopItems;
    case WindowMenuPage::display:
        return DisplayItems;
    case WindowMenuPage::screenshots:
        return ScreenshotItems;
    case WindowMenuPage::recording:
        return RecordingItems;
    case WindowMenuPage::controller:
    case WindowMenuPage::keys:
    case WindowMenuPage::folder:
        break;
    }
    return BackOnly;
}

// The page an item of the top page opens, and the top page's item that leads to a page.
struct PageLink {
    Item item;
    WindowMenuPage page;
    const char* title;
};
// Read in both directions: linkOf goes from item to page, linkTo from page to item. The title
// serves twice, as the item's label at the top and as the heading of the page it opens. The top
// page has no entry, so linkTo gives null for it.
constexpr PageLink PageLinks[] = {
    {Item::display, WindowMenuPage::display, "Display"},
    {Item::screenshots, WindowMenuPage::screenshots, "Screenshots"},
    {Item::recording, WindowMenuPage::recording, "Recording"},
    {Item::controller, WindowMenuPage::controller, "Game controller"},
    {Item::keys, WindowMenuPage::keys, "Keys of the window"},
    {Item::folder, WindowMenuPage::folder, "Game folder"},
};

// Null means that the item opens no page; windowMenuMove uses this to tell page items from actions
// and values.
const PageLink* linkOf(Item item) {
    for (const PageLink& link : PageLinks)
        if (link.item == item) return &link;
    return nullptr;
}

const PageLink* linkTo(WindowMenuPage page) {
    for (const PageLink& link : PageLinks)
        if (link.page == page) return &link;
    return nullptr;
}

const char* labelOf(Item item) {
    // Items that open a page take their label from PageLinks, so the switch below names only the
    // others.
    if (const PageLink* link = linkOf(item)) return link->title;
    switch (item) {
    case Item::quit:
        return "Quit";
    case Item::fullscreen:
        return "Fullscreen";
    case Item::scaling:
        return "Scaling";
    case Item::look:
        return "Look";
    case Item::windowSize:
        return "Window size";
    case Item::takeScreenshot:
        return "Take a screenshot";
    case Item::upscale:
        return "Also 1600x1200";
    case Item::recordSessions:
        return "Record every session";
    case Item::back:
        return "Back";
    default:
        break;
    }
    return "";
}

const char* onOff(bool on) {
    return on ? "on" : "off";
}

std::string valueOf(Item item, const WindowSettings& settings) {
    switch (item) {
    case Item::fullscreen:
        return onOff(settings.fullscreen);
    case Item::scaling:
        return scalingName(settings.scaling);
    case Item::look:
        return lookName(settings.look);
    case Item::windowSize:
        return std::to_string(settings.windowWidth) + "x" + std::to_string(settings.windowHeight);
    case Item::upscale:
        return onOff(settings.screenshotUpscaled);
    case Item::recordSessions:
        // The record setting is text, not a flag: empty is off, and anything else, "auto" or a
        // name of the player's, counts as on.
        return onOff(!settings.record.empty());
    default:
        break;
    }
    return "";
}

// The preset step places on from the window's size (back for a negative step); a size between presets
// steps to the next one in that direction.
void stepWindowSize(WindowSettings* settings, int step) {
    constexpr int count = static_cast<int>(std::size(WindowSizePresets));
    // Sizes are compared by area, multiplied in 64 bits so that two large sides cannot overflow an
    // int.
    const int64_t area = static_cast<int64_t>(settings->windowWidth) * settings->windowHeight;
    int at = -1; // the last preset not larger than the window
    bool exact = false;
    for (int i = 0; i < count; ++i) {
        const int64_t presetArea =
            static_cast<int64_t>(WindowSizePresets[i].width) * WindowSizePresets[i].height;
        // The presets grow in area, so the last hit is the largest one that fits. A 1000x700
        // window has 700000 pixels, above 960x720 (691200) and below 1280x960 (1228800), which
        // gives 1.
        if (presetArea <= area) at = i;
        // Both sides must match: 720x960 has the area of 960x720 but is not that preset.
        exact = exact || (WindowSizePresets[i].width == settings->windowWidth &&
                          WindowSizePresets[i].height == settings->windowHeight);
    }
    // From 1000x700 (at is 1, not exact) a step on gives 2, 1280x960, and a step back gives 1,
    // 960x720, the next smaller size. From exactly 960x720 a step back must pass over the preset
    // itself, so it gives 0.
    int next = step > 0 ? at + 1 : (exact ? at - 1 : at);
    // Here next lies between -1 and 4. The remainder of a negative number is negative in C++, so
    // count is added before a second remainder: -1 becomes 3 and 4 becomes 0. A window smaller
    // than the first preset therefore steps back to the largest.
    next = ((next % count) + count) % count;
    settings->windowWidth = WindowSizePresets[next].width;
    settings->windowHeight = WindowSizePresets[next].height;
}

// Steps the value of item back or on; false when the item has no value.
bool stepValue(Item item, int step, WindowSettings* settings) {
    switch (item) {
    case Item::fullscreen:
        // With two values, a step either way is the same toggle, so the direction is not looked
        // at.
        settings->fullscreen = !settings->fullscreen;
        return true;
    case Item::scaling: {
        constexpr int modes = 3;
        // Adding modes keeps the sum from going negative on a step of -1: from 0, (0 - 1 + 3) % 3
        // is 2. The result is cast straight to Scaling, so the count has to follow that enum if it
        // changes; the same holds for looks and Look below.
        const int mode = (static_cast<int>(settings->scaling) + step + modes) % modes;
        settings->scaling = static_cast<Scaling>(mode);
        return true;
    }
    case Item::look: {
        constexpr int looks = 3;
        settings->look = static_cast<Look>((static_cast<int>(settings->look) + step + looks) % looks);
        return true;
    }
    case Item::windowSize:
        stepWindowSize(settings, step);
        return true;
    case Item::upscale:
        settings->screenshotUpscaled = !settings->screenshotUpscaled;
        return true;
    case Item::recordSessions:
        // On is the sessions folder; a file named in window.conf is given up when turned off.
        settings->record = settings->record.empty() ? "auto" : "";
        return true;
    default:
        break;
    }
    // Reached for Back, Quit, the screenshot action and the page items; Left and Right on them
    // then give no command, and the settings stay untouched.
    return false;
}

// Page, selection and status change together: a selection kept from a longer page might not exist
// on the new one, and a status line would outlive the page it was about.
void goTo(WindowMenuState* state, WindowMenuPage page, int selected) {
    state->page = page;
    state->selected = selected;
    state->status.clear();
}

// Back to the top, at the item that leads to the page left.
void leavePage(WindowMenuState* state) {
    // The link is looked up while state still names the page being left. Leaving the recording
    // page finds Item::recording, which is number 2 at the top, so the player returns to the line
    // they came from.
    const PageLink* link = linkTo(state->page);
    int selected = 0;
    std::span<const Item> top = itemsOf(WindowMenuPage::top);
    for (int i = 0; i < static_cast<int>(top.size()); ++i)
        if (link != nullptr && top[static_cast<size_t>(i)] == link->item) selected = i;
    goTo(state, WindowMenuPage::top, selected);
}

// Text lines carry item number -1 and are not selected, which sets them apart from item lines,
// numbered from 0.
void addText(std::vector<WindowMenuLine>* lines, const std::string& text,
             WindowMenuLineKind kind = WindowMenuLineKind::info) {
    lines->push_back({kind, text, "", -1, false});
}

// Text already as wide as the column comes back unchanged, never cut.
std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The controller's map as a table: each button, what it types alone and with the shift held. Buttons past
// the common ones are listed when they type something.
void addControllerMap(std::vector<WindowMenuLine>* lines, const PadMap& map) {
    // Widths count characters, so the third column starts after 31 of them, and the columns line
    // up only in a fixed-width font.
    constexpr size_t nameWidth = 15;
    constexpr size_t aloneWidth = 16;
    std::string shift;
    for (int control = 0; control < padControlCount; ++control)
        if (map.alone[control].action == PadAction::shift)
            // Appended in two steps: GCC 12 at -O3 takes "/" + name's insert for an overlapping copy.
            shift.append(shift.empty() ? "" : "/").append(padControlName(control));
    addText(lines, padded("Button", nameWidth) + padded("Alone", aloneWidth) +
                       (shift.empty() ? std::string("(no shift button)") : "With " + shift));
    auto addRow = [&](int control) {
        // A shift button is the shift while held: what it would type with a shift held is never typed.
        const PadBinding& shifted = map.shifted[control];
        const bool shown = shifted.action != PadAction::none && map.alone[control].action != PadAction::shift;
        addText(lines, padded(padControlName(control), nameWidth) +
                           padded(padBindingText(map.alone[control]), aloneWidth) +
                           (shown ? padBindingText(shifted) : ""));
    };
    // These rows come first, in the settings file's order, and appear even when nothing is bound
    // to the control.
    std::span<const int> common = padCommonControls();
    for (int control : common)
        addRow(control);
    // The second pass goes by control number; listed keeps a common control from getting a second
    // row.
    for (int control = 0; control < padControlCount; ++control) {
        bool listed = false;
        for (int other : common)
            listed = listed || other == control;
        if (!listed &&
            (map.alone[control].action != PadAction::none || map.shifted[control].action != PadAction::none))
            addRow(control);
    }
}

// What the page says besides its items.
void addPageText(std::vector<WindowMenuLine>* lines, WindowMenuPage page, const WindowSettings& settings,
                 const WindowMenuFacts& facts) {
    switch (page) {
    case WindowMenuPage::screenshots:
        addText(lines, "Saved in " + facts.screenshotFolder);
        return;
    case WindowMenuPage::keys:
        addText(lines,
                windowMenuShortcutText(settings.menuKey) + ": this menu (also the pad's guide button)");
        addText(lines, windowMenuShortcutText(settings.fullscreenKey) + ": fullscreen on or off");
        addText(lines, windowMenuShortcutText(settings.screenshotKey) + ": a screenshot");
        addText(lines, "In the menu: arrows, Enter, Esc; the d-pad, A, B; the mouse");
        addText(lines, "Set in " + facts.settingsPath);
        return;
    case WindowMenuPage::folder:
        addText(lines, "Playing in " + facts.gameFolder);
        return;
    case WindowMenuPage::recording:
        if (!facts.recordVariable.empty())
            addText(lines, "KOR_RECORD=" + facts.recordVariable + " is set and wins");
        // This line tells what the settings say even when KOR_RECORD is set, so together with the
        // line above it the player sees both the setting and what overrides it.
        addText(lines, settings.record.empty()     ? std::string("Sessions are not recorded")
                       : settings.record == "auto" ? std::string("Into the sessions folder, the newest kept")
                                                   : "Into " + settings.record);
        addText(lines, "A change takes effect as a program starts (the game's too)");
        return;
    case WindowMenuPage::controller:
        addControllerMap(lines, settings.pad);
        return;
    case WindowMenuPage::top:
    case WindowMenuPage::display:
        return;
    }
}

} // namespace

// Counts items, not drawn lines: it is the bound for the selected number, while a page may show
// more lines of text.
int windowMenuItemCount(WindowMenuPage page) {
    return static_cast<int>(itemsOf(page).size());
}

WindowMenuCommand windowMenuMove(WindowMenuState* state, WindowMenuMove move, WindowSettings* settings) {
    std::span<const Item> items = itemsOf(state->page);
    const int count = static_cast<int>(items.size());
    // The state comes from the caller, so the number is checked before it is used as an index; one
    // out of range falls back to the first item.
    if (state->selected < 0 || state->selected >= count) state->selected = 0;
    const Item item = items[static_cast<size_t>(state->selected)];
    switch (move) {
    case WindowMenuMove::up:
        // Adding count first avoids a negative remainder: among the top page's 7 items, up from 0
        // gives (0 + 7 - 1) % 7 = 6, Quit.
        state->selected = (state->selected + count - 1) % count;
        return WindowMenuCommand::none;
    case WindowMenuMove::down:
        state->selected = (state->selected + 1) % count;
        return WindowMenuCommand::none;
    case WindowMenuMove::left:
    case WindowMenuMove::right:
        return stepValue(item, move == WindowMenuMove::right ? 1 : -1, settings) ? WindowMenuCommand::changed
                                                                                 : WindowMenuCommand::none;
    case WindowMenuMove::back:
        // At the top only the command is given; page, selection and status stay as they are.
        if (state->page == WindowMenuPage::top) return WindowMenuCommand::close;
        leavePage(state);
        return WindowMenuCommand::none;
    case WindowMenuMove::choose:
        break;
    }
    // Page items are dealt with before the switch, so it needs no cases for them. The new page
    // opens at its first item.
    if (const PageLink* link = linkOf(item)) {
        goTo(state, link->page, 0);
        return WindowMenuCommand::none;
    }
    switch (item) {
    case Item::quit:
        return WindowMenuCommand::quit;
    case Item::takeScreenshot:
        // Only the request is returned. A result that the caller puts in state->status is shown by
        // windowMenuLines until a page change clears it.
        return WindowMenuCommand::screenshot;
    case Item::back:
        leavePage(state);
        return WindowMenuCommand::none;
    default:
        break;
    }
    // Choosing steps a value the same way as Right and wraps round, so Enter alone reaches every
    // value: from 0, scaling goes 1, 2, 0.
    return stepValue(item, 1, settings) ? WindowMenuCommand::changed : WindowMenuCommand::none;
}

void windowMenuSelect(WindowMenuState* state, int item) {
    // A text line's -1 fails the test, so pointing at text leaves the selection where it was.
    if (item >= 0 && item < windowMenuItemCount(state->page)) state->selected = item;
}

std::vector<WindowMenuLine> windowMenuLines(const WindowMenuState& state, const WindowSettings& settings,
                                            const WindowMenuFacts& facts) {
    std::vector<WindowMenuLine> lines;
    const PageLink* link = linkTo(state.page);
    addText(&lines, link != nullptr ? link->title : "KORVANTHELM window menu", WindowMenuLineKind::title);
    // A damaged settings file is named on every page: what it holds was not all taken.
    if (!facts.settingsWarnings.empty()) {
        // With five warnings, three are listed and the last line says "and 2 more".
        constexpr size_t shownMost = 3;
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare file name is
        // kept whole.
        const std::string name = facts.settingsPath.substr(facts.settingsPath.find_last_of('/') + 1);
        addText(&lines,
                name + " had lines not taken; the defaults stood for them:", WindowMenuLineKind::warning);
        for (size_t i = 0; i < facts.settingsWarnings.size() && i < shownMost; ++i)
            addText(&lines, "  " + facts.settingsWarnings[i], WindowMenuLineKind::warning);
        if (facts.settingsWarnings.size() > shownMost)
            addText(&lines, "  and " + std::to_string(facts.settingsWarnings.size() - shownMost) + " more",
                    WindowMenuLineKind::warning);
    }
    std::span<const Item> items = itemsOf(state.page);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const Item item = items[static_cast<size_t>(i)];
        // The index i goes into the line as its item number, the same number windowMenuSelect
        // takes, so a line under the pointer can be handed back as it is.
        lines.push_back(
            {WindowMenuLineKind::item, labelOf(item), valueOf(item, settings), i, i == state.selected});
    }
    addPageText(&lines, state.page, settings, facts);
    if (!state.status.empty()) addText(&lines, state.status, WindowMenuLineKind::status);
    return lines;
}

std::string windowMenuShortcutText(const Shortcut& shortcut) {
    // The file's own spelling ("ctrl+f1"), each part begun with a capital.
    std::string text = formatShortcut(shortcut);
    bool partStarts = true;
    for (char& c : text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may hold for non-ASCII text.
        if (partStarts) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Set after the character is handled, so it applies to the next one: in "ctrl+page up" the
        // c, p and u become capitals.
        partStarts = c == '+' || c == ' ';
    }
    return text;
}
