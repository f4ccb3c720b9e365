// Key translation of the web backend (see keymap.h).
#include "platform/web/keymap.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The PC key of each KeyboardEvent.code, by name. Sorted by code for the binary search.
struct CodeEntry {
    const char* code;
    // A reference, not a copy: the key outlives every lookup, so webPcKey can hand out its
    // address.
    const PcKey& key;
};

// The order is by byte value, not by number: "F10", "F11" and "F12" stand between "F1" and "F2"
// because '1' is below '2'. A new entry has to go in at its place in that order. PrintScreen and
// Pause have no row here, since webKeyBytes deals with them before it searches.
constexpr CodeEntry CodeTable[] = {
    {"AltLeft", pcKey("lalt")},
    {"AltRight", pcKey("ralt")},
    {"ArrowDown", pcKey("down")},
    {"ArrowLeft", pcKey("left")},
    {"ArrowRight", pcKey("right")},
    {"ArrowUp", pcKey("up")},
    {"Backquote", pcKey("backquote")},
    {"Backslash", pcKey("backslash")},
    {"Backspace", pcKey("backspace")},
    {"BracketLeft", pcKey("lbracket")},
    {"BracketRight", pcKey("rbracket")},
    {"CapsLock", pcKey("capslock")},
    {"Comma", pcKey("comma")},
    {"ContextMenu", pcKey("menu")},
    {"ControlLeft", pcKey("lctrl")},
    {"ControlRight", pcKey("rctrl")},
    {"Delete", pcKey("del")},
    {"Digit0", pcKey("0")},
    {"Digit1", pcKey("1")},
    {"Digit2", pcKey("2")},
    {"Digit3", pcKey("3")},
    {"Digit4", pcKey("4")},
    {"Digit5", pcKey("5")},
    {"Digit6", pcKey("6")},
    {"Digit7", pcKey("7")},
    {"Digit8", pcKey("8")},
    {"Digit9", pcKey("9")},
    {"End", pcKey("end")},
    {"Enter", pcKey("enter")},
    {"Equal", pcKey("equals")},
    {"Escape", pcKey("esc")},
    {"F1", pcKey("f1")},
    {"F10", pcKey("f10")},
    {"F11", pcKey("f11")},
    {"F12", pcKey("f12")},
    {"F2", pcKey("f2")},
    {"F3", pcKey("f3")},
    {"F4", pcKey("f4")},
    {"F5", pcKey("f5")},
    {"F6", pcKey("f6")},
    {"F7", pcKey("f7")},
    {"F8", pcKey("f8")},
    {"F9", pcKey("f9")},
    {"Home", pcKey("home")},
    {"Insert", pcKey("ins")},
    {"IntlBackslash", pcKey("iso")},
    {"KeyA", pcKey("a")},
    {"KeyB", pcKey("b")},
    {"KeyC", pcKey("c")},
    {"KeyD", pcKey("d")},
    {"KeyE", pcKey("e")},
    {"KeyF", pcKey("f")},
    {"KeyG", pcKey("g")},
    {"KeyH", pcKey("h")},
    {"KeyI", pcKey("i")},
    {"KeyJ", pcKey("j")},
    {"KeyK", pcKey("k")},
    {"KeyL", pcKey("l")},
    {"KeyM", pcKey("m")},
    {"KeyN", pcKey("n")},
    {"KeyO", pcKey("o")},
    {"KeyP", pcKey("p")},
    {"KeyQ", pcKey("q")},
    {"KeyR", pcKey("r")},
    {"KeyS", pcKey("s")},
    {"KeyT", pcKey("t")},
    {"KeyU", pcKey("u")},
    {"KeyV", pcKey("v")},
    {"KeyW", pcKey("w")},
    {"KeyX", pcKey("x")},
    {"KeyY", pcKey("y")},
    {"KeyZ", pcKey("z")},
    {"MetaLeft", pcKey("lwin")},
    {"MetaRight", pcKey("rwin")},
    {"Minus", pcKey("minus")},
    {"NumLock", pcKey("numlock")},
    {"Numpad0", pcKey("kp0")},
    {"Numpad1", pcKey("kp1")},
    {"Numpad2", pcKey("kp2")},
    {"Numpad3", pcKey("kp3")},
    {"Numpad4", pcKey("kp4")},
    {"Numpad5", pcKey("kp5")},
    {"Numpad6", pcKey("kp6")},
    {"Numpad7", pcKey("kp7")},
    {"Numpad8", pcKey("kp8")},
    {"Numpad9", pcKey("kp9")},
    {"NumpadAdd", pcKey("kpplus")},
    {"NumpadDecimal", pcKey("kpperiod")},
    {"NumpadDivide", pcKey("kpslash")},
    {"NumpadEnter", pcKey("kpenter")},
    {"NumpadMultiply", pcKey("kpstar")},
    {"NumpadSubtract", pcKey("kpminus")},
    {"PageDown", pcKey("pgdn")},
    {"PageUp", pcKey("pgup")},
    {"Period", pcKey("period")},
    {"Quote", pcKey("quote")},
    {"ScrollLock", pcKey("scrolllock")},
    {"Semicolon", pcKey("semicolon")},
    {"ShiftLeft", pcKey("lshift")},
    {"ShiftRight", pcKey("rshift")},
    {"Slash", pcKey("slash")},
    {"Space", pcKey("space")},
    {"Tab", pcKey("tab")},
};

// Gives the order of std::strcmp in a form that can run at compile time; it must agree with the
// strcmp in webPcKey, or the check would vouch for an order the search does not use. A prefix
// comes first: for "F1" and "F10" the loop stops at the terminating zero against '0', and 0 < 48
// gives true.
constexpr bool nameBefore(const char* a, const char* b) {
    // Testing only a for its end is enough: if b ends first, the bytes differ and the loop stops.
    while (*a != 0 && *a == *b)
        ++a, ++b;
    // strcmp compares bytes as unsigned, while plain char may be signed. Equal names give false
    // here.
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool tableSorted() {
    // Each name must be strictly below the next, so a duplicate fails the check as well as a
    // misplaced entry.
    for (size_t i = 1; i < std::size(CodeTable); ++i)
        if (!nameBefore(CodeTable[i - 1].code, CodeTable[i].code)) return false;
    return true;
}
static_assert(tableSorted(), "CodeTable must be sorted by name for the binary search");

// The PC key the browser's code names, nullptr for codes of keys the PC keyboard lacks.
const PcKey* webPcKey(const char* code) {
    // webIsControlKey passes its code on unchecked, and strcmp must not get a null pointer.
    if (code == nullptr) return nullptr;
    const CodeEntry* end = std::end(CodeTable);
    // Finds the first entry not below code, which need not be a match: "F13" lands on "F2", and a
    // name above "Tab" gives end.
    const CodeEntry* found =
        std::lower_bound(std::begin(CodeTable), end, code, [](const CodeEntry& entry, const char* name) {
            return std::strcmp(entry.code, name) < 0;
        });
    // The test against end comes first because end must not be dereferenced; the comparison then
    // turns a near miss such as "F13" into nullptr.
    return found != end && std::strcmp(found->code, code) == 0 ? &found->key : nullptr;
}

} // namespace

KeyBytes webKeyBytes(const char* code, bool pressed) {
    // Needed before the two strcmp calls below; webPcKey's own null check would come too late.
    if (code == nullptr) return KeyBytes{};
    // PrintScreen and Pause are matched before the table search, which would not find them and
    // would leave both keys silent.
    if (std::strcmp(code, "PrintScreen") == 0) return printScreenBytes(pressed);
    if (std::strcmp(code, "Pause") == 0) return pauseBytes(pressed);
    const PcKey* key = webPcKey(code);
    return key != nullptr ? pcKeyBytes(*key, pressed) : KeyBytes{};
}

bool webIsControlKey(const char* code) {
    // Null, unknown codes, PrintScreen and Pause all give nullptr here and so count as not being
    // control keys.
    const PcKey* key = webPcKey(code);
    return key != nullptr && pcKeyTakesNoText(*key);
}
