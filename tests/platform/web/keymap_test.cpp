// Key translation of the web backend: every KeyboardEvent.code a PC key has sends the same set-1 bytes
// as the SDL backend sends for that physical key, and the codes of keys a PC lacks send nothing.
#include "platform/sdl/keymap.h"
#include "platform/web/keymap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Asks the web key table for the bytes of one key event and copies the counted part into a vector,
// so that sequences of different lengths compare with ==. A count of 0 gives an empty vector,
// which is how the tests recognise a key that sends nothing. Its SDL twin does the same for a
// scancode, and the main test runs both over a list of key pairs, pressed and released, and
// expects equal bytes.
Bytes webSent(const char* code, bool pressed) {
    KeyBytes keyBytes = webKeyBytes(code, pressed);
    return Bytes(keyBytes.bytes, keyBytes.bytes + keyBytes.count);
}

Bytes sdlSent(SDL_Scancode scancode, bool pressed) {
    KeyBytes keyBytes = scancodeKeyBytes(scancode, pressed);
    return Bytes(keyBytes.bytes, keyBytes.bytes + keyBytes.count);
}

// Holds a borrowed pointer to the code, so the string behind it must live as long as the entry.
struct SameKey {
    const char* code;
    SDL_Scancode scancode;
};

// The same physical key as the browser and SDL name it.
const SameKey SameKeys[] = {
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Enter", SDL_SCANCODE_RETURN},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Tab", SDL_SCANCODE_TAB},
    {"Space", SDL_SCANCODE_SPACE},
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backquote", SDL_SCANCODE_GRAVE},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
    {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
    {"ShiftLeft", SDL_SCANCODE_LSHIFT},
    {"ShiftRight", SDL_SCANCODE_RSHIFT},
    {"ControlLeft", SDL_SCANCODE_LCTRL},
    {"ControlRight", SDL_SCANCODE_RCTRL},
    {"AltLeft", SDL_SCANCODE_LALT},
    {"AltRight", SDL_SCANCODE_RALT},
    {"MetaLeft", SDL_SCANCODE_LGUI},
    {"MetaRight", SDL_SCANCODE_RGUI},
    {"ContextMenu", SDL_SCANCODE_APPLICATION},
    {"Insert", SDL_SCANCODE_INSERT},
    {"Delete", SDL_SCANCODE_DELETE},
    {"Home", SDL_SCANCODE_HOME},
    {"End", SDL_SCANCODE_END},
    {"PageUp", SDL_SCANCODE_PAGEUP},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"ArrowUp", SDL_SCANCODE_UP},
    {"ArrowDown", SDL_SCANCODE_DOWN},
    {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
    {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
    {"PrintScreen", SDL_SCANCODE_PRINTSCREEN},
    {"Pause", SDL_SCANCODE_PAUSE},
};

// Extends the fixed list with the letter, digit, function and numpad digit keys, whose codes and
// scancodes can be counted up, then compares both backends on the whole list.
TEST(WebKeymap, SendsWhatTheSdlBackendSendsForTheSameKey) {
    std::vector<SameKey> keys(std::begin(SameKeys), std::end(SameKeys));
    // Owns the generated codes while keys points into them. The array never grows, so the strings
    // stay where they are; a growing vector could move them and leave the c_str pointers dangling.
    // Its 58 places match the four loops below exactly.
    std::string names[26 + 10 + 12 + 10];
    int n = 0;
    for (int i = 0; i < 26; ++i) {
        names[n] = std::string("Key") + static_cast<char>('A' + i);
        keys.push_back({names[n++].c_str(), static_cast<SDL_Scancode>(SDL_SCANCODE_A + i)});
    }
    // With i = 0 this gives Digit1, and with i = 9 the remainder of 10 gives Digit0, which SDL
    // numbers after 9.
    for (int i = 0; i < 10; ++i) { // Digit1..Digit9, Digit0 in SDL's order
        names[n] = std::string("Digit").append(std::to_string((i + 1) % 10));
        keys.push_back({names[n++].c_str(), static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i)});
    }
    for (int i = 0; i < 12; ++i) {
        names[n] = std::string("F").append(std::to_string(i + 1));
        keys.push_back({names[n++].c_str(), static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i)});
    }
    // The numpad scancodes also run from 1 to 9 and then 0, so the same remainder is used.
    for (int i = 0; i < 10; ++i) {
        names[n] = std::string("Numpad").append(std::to_string((i + 1) % 10));
        keys.push_back({names[n++].c_str(), static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i)});
    }
    for (const SameKey& key : keys) {
        for (bool pressed : {true, false}) {
            SCOPED_TRACE(std::string(key.code) + (pressed ? " pressed" : " released"));
            Bytes expected = sdlSent(key.scancode, pressed);
            // Without this check a key missing from both tables would pass, as two empty sequences
            // are equal. It covers presses only, because releasing Pause rightly sends nothing.
            if (pressed) {
                EXPECT_FALSE(expected.empty());
            }
            EXPECT_EQ(webSent(key.code, pressed), expected);
        }
    }
}

// Pins literal bytes, so a mistake shared by both backends still shows up.
TEST(WebKeymap, ExtendedKeysAndLongSequences) {
    EXPECT_EQ(webSent("ArrowUp", true), (Bytes{0xE0, 0x48}));
    // A release is the press code with the top bit set, after the same E0 prefix: 0x48 + 0x80 =
    // 0xC8.
    EXPECT_EQ(webSent("ArrowUp", false), (Bytes{0xE0, 0xC8}));
    EXPECT_EQ(webSent("NumpadEnter", true), (Bytes{0xE0, 0x1C}));
    // Pause sends its press and release codes together when it goes down: 1D 45, then 9D C5, each
    // pair after E1. That leaves nothing for the release.
    EXPECT_EQ(webSent("Pause", true), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
    EXPECT_TRUE(webSent("Pause", false).empty());
    EXPECT_EQ(webSent("PrintScreen", false), (Bytes{0xE0, 0xB7, 0xE0, 0xAA}));
}

TEST(WebKeymap, KeysThePcLacksSendNothing) {
    // Several of these are near misses of valid codes: F13 is one past the last function key
    // tested above, KeyAA has a letter too many, keya has the wrong case and Digit lacks its
    // number. They catch a match on the prefix alone.
    for (const char* code : {"", "Unidentified", "AudioVolumeUp", "Lang1", "Fn", "F13", "KeyAA", "keya",
                             "NumpadEqual", "BrowserBack", "Digit"})
        EXPECT_TRUE(webSent(code, true).empty()) << code;
    // A null code counts as an unknown key and must not be read.
    EXPECT_TRUE(webSent(nullptr, true).empty());
}

TEST(WebKeymap, ControlKeysKeepThePcCharacter) {
    for (const char* code : {"Enter", "NumpadEnter", "Escape", "Backspace", "Tab", "ArrowLeft"})
        EXPECT_TRUE(webIsControlKey(code)) << code;
    // Space and the numpad digit belong to the printing keys, although neither is a letter; an
    // empty code is not a control key either.
    for (const char* code : {"KeyA", "Space", "Digit1", "Numpad4", "Minus", ""})
        EXPECT_FALSE(webIsControlKey(code)) << code;
    EXPECT_FALSE(webIsControlKey(nullptr));
}

} // namespace
