// Key translation of the web backend (see keymap.h).
#include "platform/web/keymap.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Set-1 make code of each KeyboardEvent.code, with extendedKey added for keys sent after E0. Sorted by
// name for the binary search.
constexpr uint16_t extendedKey = 0x100;

struct CodeEntry {
    const char* code;
    uint16_t make;
};

constexpr CodeEntry CodeTable[] = {
    {"AltLeft", scanAlt},
    {"AltRight", extendedKey | scanAlt},
    {"ArrowDown", extendedKey | scanDown},
    {"ArrowLeft", extendedKey | scanLeft},
    {"ArrowRight", extendedKey | scanRight},
    {"ArrowUp", extendedKey | scanUp},
    {"Backquote", 0x29},
    {"Backslash", scanBackslash},
    {"Backspace", scanBackspace},
    {"BracketLeft", scanLeftBracket},
    {"BracketRight", scanRightBracket},
    {"CapsLock", scanCapsLock},
    {"Comma", 0x33},
    {"ContextMenu", extendedKey | scanMenu},
    {"ControlLeft", scanCtrl},
    {"ControlRight", extendedKey | scanCtrl},
    {"Delete", extendedKey | scanDelete},
    {"Digit0", 0x0B},
    {"Digit1", 0x02},
    {"Digit2", 0x03},
    {"Digit3", 0x04},
    {"Digit4", 0x05},
    {"Digit5", 0x06},
    {"Digit6", 0x07},
    {"Digit7", 0x08},
    {"Digit8", 0x09},
    {"Digit9", 0x0A},
    {"End", extendedKey | scanEnd},
    {"Enter", scanEnter},
    {"Equal", scanEquals},
    {"Escape", scanEsc},
    {"F1", 0x3B},
    {"F10", 0x44},
    {"F11", scanF11},
    {"F12", scanF12},
    {"F2", 0x3C},
    {"F3", 0x3D},
    {"F4", 0x3E},
    {"F5", 0x3F},
    {"F6", 0x40},
    {"F7", 0x41},
    {"F8", 0x42},
    {"F9", 0x43},
    {"Home", extendedKey | scanHome},
    {"Insert", extendedKey | scanInsert},
    {"IntlBackslash", scanIsoExtra}, // the ISO extra key left of Z
    {"KeyA", 0x1E},
    {"KeyB", 0x30},
    {"KeyC", 0x2E},
    {"KeyD", 0x20},
    {"KeyE", 0x12},
    {"KeyF", 0x21},
    {"KeyG", 0x22},
    {"KeyH", 0x23},
    {"KeyI", 0x17},
    {"KeyJ", 0x24},
    {"KeyK", 0x25},
    {"KeyL", 0x26},
    {"KeyM", 0x32},
    {"KeyN", 0x31},
    {"KeyO", 0x18},
    {"KeyP", 0x19},
    {"KeyQ", 0x10},
    {"KeyR", 0x13},
    {"KeyS", 0x1F},
    {"KeyT", 0x14},
    {"KeyU", 0x16},
    {"KeyV", 0x2F},
    {"KeyW", 0x11},
    {"KeyX", 0x2D},
    {"KeyY", 0x15},
    {"KeyZ", 0x2C},
    {"MetaLeft", extendedKey | scanLeftWindows},
    {"MetaRight", extendedKey | scanRightWindows},
    {"Minus", scanMinus},
    {"NumLock", scanNumLock},
    {"Numpad0", 0x52},
    {"Numpad1", 0x4F},
    {"Numpad2", 0x50},
    {"Numpad3", 0x51},
    {"Numpad4", 0x4B},
    {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},
    {"Numpad7", 0x47},
    {"Numpad8", 0x48},
    {"Numpad9", 0x49},
    {"NumpadAdd", scanKeypadPlus},
    {"NumpadDecimal", 0x53},
    {"NumpadDivide", extendedKey | scanSlash},
    {"NumpadEnter", extendedKey | scanEnter},
    {"NumpadMultiply", scanKeypadStar},
    {"NumpadSubtract", scanKeypadMinus},
    {"PageDown", extendedKey | scanPageDown},
    {"PageUp", extendedKey | scanPageUp},
    {"Period", 0x34},
    {"Quote", 0x28},
    {"ScrollLock", scanScrollLock},
    {"Semicolon", 0x27},
    {"ShiftLeft", scanLeftShift},
    {"ShiftRight", scanRightShift},
    {"Slash", scanSlash},
    {"Space", scanSpace},
    {"Tab", scanTab},
};

constexpr bool nameBefore(const char* a, const char* b) {
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool tableSorted() {
    for (size_t i = 1; i < std::size(CodeTable); ++i)
        if (!nameBefore(CodeTable[i - 1].code, CodeTable[i].code)) return false;
    return true;
}
static_assert(tableSorted(), "CodeTable must be sorted by name for the binary search");

uint16_t lookUp(const char* code) {
    const CodeEntry* end = std::end(CodeTable);
    const CodeEntry* found =
        std::lower_bound(std::begin(CodeTable), end, code, [](const CodeEntry& entry, const char* name) {
            return std::strcmp(entry.code, name) < 0;
        });
    return found != end && std::strcmp(found->code, code) == 0 ? found->make : 0;
}

} // namespace

KeyBytes webKeyBytes(const char* code, bool pressed) {
    if (code == nullptr) return KeyBytes{};
    if (std::strcmp(code, "PrintScreen") == 0) return printScreenBytes(pressed);
    if (std::strcmp(code, "Pause") == 0) return pauseBytes(pressed);
    uint16_t entry = lookUp(code);
    if (entry == 0) return KeyBytes{};
    return pcKeyBytes(static_cast<uint8_t>(entry & 0x7F), (entry & extendedKey) != 0, pressed);
}

bool webIsControlKey(const char* code) {
    constexpr const char* controls[] = {"Enter",   "NumpadEnter", "Escape",    "Backspace", "Tab",
                                        "ArrowUp", "ArrowDown",   "ArrowLeft", "ArrowRight"};
    return code != nullptr && std::any_of(std::begin(controls), std::end(controls),
                                          [code](const char* c) { return std::strcmp(c, code) == 0; });
}
