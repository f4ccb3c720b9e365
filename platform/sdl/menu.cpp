// The window's menu in the window (see menu.h): its run while the program is paused, its keys, buttons
// and pointer, what its commands do to the window, and its picture, drawn with the text screen's 9x16
// font at the window's own resolution over whatever the window shows.
#include "platform/sdl/menu.h"

#include "platform/host/env.h"
#include "platform/pc/cp437.h"
#include "platform/pc/textscreen.h"
#include "platform/sdl/clock.h"
#include "platform/sdl/desktop.h"
#include "platform/sdl/gameport.h"
#include "platform/sdl/input.h"
#include "platform/sdl/menu_model.h"
#include "platform/sdl/settings.h"
#include "platform/sdl/video.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// How long one sleep of the menu lasts at most, so that a signal is noticed; with a stick open the events
// are looked for in shorter steps, as the program's wait does.
constexpr int64_t menuSleepUs = 100'000;
constexpr int64_t menuStickStepUs = 5'000;

// Where the menu was drawn last, for the pointer: the panel, its scale and which item each row holds.
struct MenuLayout {
    SDL_Rect panel{};
    int scale = 1;
    std::vector<int> itemOfRow; // -1 for a row without an item
};

struct MenuRun {
    bool open = false;
    bool opened = false; // opened and not yet run: a menu closed by the events it opened with still ends
    bool running = false;
    bool dirty = false; // the menu changed since it was drawn
    WindowMenuState state;
    WindowMenuFacts facts;
    MenuLayout layout;
};

MenuRun menu;

// The colours, as the PC text screen's: the page on a dark blue, the chosen item on blue.
constexpr uint32_t panelColour = 0xF0000030u;
constexpr uint32_t borderColour = 0xFF000000u | 0xAAAAAA;
constexpr uint32_t chosenColour = 0xFF000000u | 0x0000AA;

uint32_t opaque(int textColour) {
    return 0xFF000000u | TextColourRgb[textColour];
}

uint32_t lineColour(WindowMenuLineKind kind) {
    switch (kind) {
    case WindowMenuLineKind::title:
        return opaque(14);
    case WindowMenuLineKind::warning:
        return opaque(12);
    case WindowMenuLineKind::item:
        return opaque(15);
    case WindowMenuLineKind::status:
        return opaque(10);
    case WindowMenuLineKind::info:
        break;
    }
    return opaque(7);
}

bool tracing() {
    return std::getenv(envTraceActivity) != nullptr;
}

void trace(const char* what) {
    if (tracing())
        std::fprintf(stderr, "kor: window menu %s at %lld us\n", what, static_cast<long long>(sdlNowUs()));
}

// The text as code page 437 bytes (paths may hold any UTF-8); a character the PC has not is a '?'.
std::string pcText(const std::string& text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int count = static_cast<int>(text.size());
    for (int i = 0; i < count;) {
        if (bytes[i] < 0x80) {
            out += static_cast<char>(bytes[i++]);
            continue;
        }
        uint32_t codePoint = 0;
        const int taken = std::max(1, utf8Decode(bytes + i, count - i, true, &codePoint));
        const uint8_t character = cp437FromUnicode(codePoint);
        out += static_cast<char>(character != 0 ? character : '?');
        i += taken;
    }
    return out;
}

// A text cut to columns, keeping its end (a path's end says most), with "..." where it was cut.
std::string fitted(const std::string& text, int columns) {
    if (static_cast<int>(text.size()) <= columns) return text;
    if (columns <= 3) return text.substr(0, static_cast<size_t>(std::max(columns, 0)));
    return "..." + text.substr(text.size() - static_cast<size_t>(columns - 3));
}

struct Canvas {
    std::vector<uint32_t> pixels;
    int width;
    int height;
};

void fillRect(Canvas* canvas, int x, int y, int w, int h, uint32_t colour) {
    for (int row = std::max(y, 0); row < std::min(y + h, canvas->height); ++row)
        for (int column = std::max(x, 0); column < std::min(x + w, canvas->width); ++column)
            canvas->pixels[static_cast<size_t>(row) * canvas->width + column] = colour;
}

// Text at cell (column, row), each character a 9x16 cell as the VGA's text mode drew it.
void drawText(Canvas* canvas, int column, int row, const std::string& text, uint32_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto character = static_cast<uint8_t>(text[i]);
        const int left = (column + static_cast<int>(i)) * textCellWidth;
        const int top = row * textCellHeight;
        for (int y = 0; y < textCellHeight; ++y) {
            const uint8_t bits = TextFontGlyphs[character][y];
            for (int x = 0; x < textCellWidth; ++x) {
                // The ninth column repeats the eighth for the line-drawing characters, else it is blank.
                const bool lit = x < 8 ? (bits & (0x80 >> x)) != 0
                                       : (character >= 0xC0 && character <= 0xDF && (bits & 1));
                if (!lit || left + x >= canvas->width || top + y >= canvas->height) continue;
                canvas->pixels[static_cast<size_t>(top + y) * canvas->width + left + x] = colour;
            }
        }
    }
}

// A cell's whole multiple for the window: larger cells on a large screen, at least 1.
int scaleFor(int width, int height) {
    return std::max(1, std::min(width / 640, height / 400));
}

void redrawSoon() {
    menu.dirty = true;
}

void readFacts() {
    const WindowSettings& settings = videoSettings();
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    menu.facts.gameFolder = error ? std::string("(unknown)") : folder.string();
    menu.facts.screenshotFolder =
        settings.screenshotFolder.empty() ? defaultScreenshotFolder() : settings.screenshotFolder;
    menu.facts.settingsPath = windowSettingsPath();
    menu.facts.settingsWarnings = windowSettingsWarnings();
    const char* record = std::getenv(envRecord);
    menu.facts.recordVariable = record != nullptr ? record : "";
}

// What was held in the menu is kept from the program from the moment it closes, also for the events that
// follow in the same batch.
void closeMenu() {
    if (!menu.open) return;
    menu.open = false;
    inputMenuClosed();
}

void carryOut(WindowMenuCommand command, const WindowSettings& changed) {
    switch (command) {
    case WindowMenuCommand::none:
        break;
    case WindowMenuCommand::changed:
        videoChangeSettings(changed);
        readFacts();
        break;
    case WindowMenuCommand::screenshot: {
        SavedScreenshot saved = videoScreenshot();
        menu.state.status = saved.error.empty() ? "Saved " + saved.path : "Not saved: " + saved.error;
        break;
    }
    case WindowMenuCommand::quit:
        // As closing the window: the program ends in order once the menu has closed.
        endAsInput();
        closeMenu();
        break;
    case WindowMenuCommand::close:
        closeMenu();
        break;
    }
    redrawSoon();
}

void move(WindowMenuMove step) {
    WindowSettings settings = videoSettings();
    WindowMenuCommand command = windowMenuMove(&menu.state, step, &settings);
    carryOut(command, settings);
}

// The item under (x, y), or -1.
int itemAt(int x, int y) {
    const MenuLayout& layout = menu.layout;
    SDL_Point point{x, y};
    if (!SDL_PointInRect(&point, &layout.panel)) return -1;
    const int row = (y - layout.panel.y) / (textCellHeight * layout.scale);
    if (row < 0 || row >= static_cast<int>(layout.itemOfRow.size())) return -1;
    return layout.itemOfRow[static_cast<size_t>(row)];
}

// Waits up to timeUs for the window's events and takes them (input.cpp hands them to the menu).
void takeEvents(int64_t timeUs) {
    if (gamePortAnyStick()) {
        // SDL's own wait would poll every millisecond with a stick open.
        inputPumpEvents(nullptr);
        if (menu.open && !menu.dirty) desktopSleepUs(menuStickStepUs);
        return;
    }
    if (desktopHasEventWait()) {
        inputPumpEvents(nullptr);
        if (!menu.open || menu.dirty || videoDisplayLost()) return;
        if (desktopWaitForEvents(timeUs) == DesktopWake::events && !videoDisplayLost())
            inputPumpEvents(nullptr);
        return;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(timeUs / 1000)) != 0) {
        inputPumpEvents(&event);
    } else {
        inputPumpEvents(nullptr);
    }
}

} // namespace

bool menuIsOpen() {
    return menu.open;
}

void menuOpen() {
    if (menu.open || !windowOpen()) return;
    menu.open = true;
    menu.opened = true;
    menu.state = WindowMenuState{};
    readFacts();
    redrawSoon();
}

void menuRunIfOpen() {
    if (!menu.opened || menu.running) return;
    menu.opened = false;
    menu.running = true;
    // The program is paused: the time the menu is open passes for it in no time at all.
    sdlClockHold();
    trace("opened");
    SDL_ShowCursor(SDL_ENABLE);
    while (menu.open) {
        if (videoDisplayLost() || sdlTakeEndRequest()) break;
        if (menu.dirty) {
            menu.dirty = false;
            videoRedraw();
        }
        takeEvents(menuSleepUs);
    }
    closeMenu();
    trace("closed");
    sdlClockRelease();
    if (!videoDisplayLost()) {
        // In fullscreen the pointer hides again over the picture.
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        videoMouseMoved(x, y);
        videoRedraw();
    }
    menu.running = false;
}

void menuKeyDown(const SDL_KeyboardEvent& key) {
    const bool repeat = key.repeat != 0;
    switch (key.keysym.scancode) {
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_KP_8:
        move(WindowMenuMove::up);
        return;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_2:
        move(WindowMenuMove::down);
        return;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_KP_4:
        if (!repeat) move(WindowMenuMove::left);
        return;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_KP_6:
        if (!repeat) move(WindowMenuMove::right);
        return;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_SPACE:
        if (!repeat) move(WindowMenuMove::choose);
        return;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_BACKSPACE:
        if (!repeat) move(WindowMenuMove::back);
        return;
    default:
        return;
    }
}

void menuClose() {
    closeMenu();
}

void menuPadButton(int control, bool menuButton) {
    if (menuButton) {
        closeMenu();
        return;
    }
    switch (control) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        move(WindowMenuMove::up);
        return;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        move(WindowMenuMove::down);
        return;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        move(WindowMenuMove::left);
        return;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        move(WindowMenuMove::right);
        return;
    case SDL_CONTROLLER_BUTTON_A:
        move(WindowMenuMove::choose);
        return;
    case SDL_CONTROLLER_BUTTON_B:
        move(WindowMenuMove::back);
        return;
    default:
        return;
    }
}

void menuMouseMoved(int x, int y) {
    const int item = itemAt(x, y);
    if (item < 0 || item == menu.state.selected) return;
    windowMenuSelect(&menu.state, item);
    redrawSoon();
}

void menuMouseButton(int x, int y, uint8_t button) {
    if (button == SDL_BUTTON_RIGHT) {
        move(WindowMenuMove::back);
        return;
    }
    if (button != SDL_BUTTON_LEFT) return;
    const int item = itemAt(x, y);
    if (item < 0) return;
    windowMenuSelect(&menu.state, item);
    move(WindowMenuMove::choose);
}

void menuDrawOver(SDL_Renderer* renderer, int width, int height) {
    if (!menu.open || renderer == nullptr || width <= 0 || height <= 0) return;
    const std::vector<WindowMenuLine> lines = windowMenuLines(menu.state, videoSettings(), menu.facts);
    const int scale = scaleFor(width, height);
    // The panel: a column of margin on each side, a row above and below, a blank row under the title.
    // A text longer than the widest panel is cut (keeping its end).
    constexpr int widestPanel = 72;
    const int mostColumns = std::max(8, std::min(widestPanel, width / (textCellWidth * scale) - 2));
    int columns = 40;
    for (const WindowMenuLine& line : lines) {
        int wanted = static_cast<int>(pcText(line.text).size());
        if (!line.value.empty()) wanted += 3 + static_cast<int>(line.value.size());
        columns = std::max(columns, wanted + 4);
    }
    columns = std::min(columns, mostColumns);
    // A blank row under the title and under the warnings.
    auto gapAfter = [&](size_t i) {
        const WindowMenuLineKind kind = lines[i].kind;
        return kind == WindowMenuLineKind::title ||
               (kind == WindowMenuLineKind::warning &&
                (i + 1 == lines.size() || lines[i + 1].kind != WindowMenuLineKind::warning));
    };
    int rows = 2;
    for (size_t i = 0; i < lines.size(); ++i)
        rows += gapAfter(i) ? 2 : 1;
    Canvas canvas{std::vector<uint32_t>(static_cast<size_t>(columns) * textCellWidth * rows * textCellHeight,
                                        panelColour),
                  columns * textCellWidth, rows * textCellHeight};
    fillRect(&canvas, 0, 0, canvas.width, 1, borderColour);
    fillRect(&canvas, 0, canvas.height - 1, canvas.width, 1, borderColour);
    fillRect(&canvas, 0, 0, 1, canvas.height, borderColour);
    fillRect(&canvas, canvas.width - 1, 0, 1, canvas.height, borderColour);
    std::vector<int> itemOfRow(static_cast<size_t>(rows), -1);
    const int textColumns = columns - 4;
    int row = 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const WindowMenuLine& line = lines[i];
        const uint32_t colour = lineColour(line.kind);
        if (line.selected)
            fillRect(&canvas, textCellWidth, row * textCellHeight, (columns - 2) * textCellWidth,
                     textCellHeight, chosenColour);
        const std::string value = pcText(line.value);
        const int valueColumns = value.empty() ? 0 : static_cast<int>(value.size()) + 1;
        drawText(&canvas, 2, row, fitted(pcText(line.text), textColumns - valueColumns), colour);
        if (!value.empty())
            drawText(&canvas, 2 + textColumns - static_cast<int>(value.size()), row, value, opaque(11));
        itemOfRow[static_cast<size_t>(row)] = line.item;
        row += gapAfter(i) ? 2 : 1;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                             canvas.width, canvas.height);
    if (texture == nullptr) return;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_UpdateTexture(texture, nullptr, canvas.pixels.data(), canvas.width * 4);
    const int w = canvas.width * scale;
    const int h = canvas.height * scale;
    const SDL_Rect panel{(width - w) / 2, (height - h) / 2, w, h};
    SDL_RenderCopy(renderer, texture, nullptr, &panel);
    SDL_DestroyTexture(texture);
    menu.layout = MenuLayout{panel, scale, std::move(itemOfRow)};
}
