// Key translations of the SDL backend (see keymap.h).
#include "platform/sdl/keymap.h"

#include <array>

namespace {

// The PC key of each SDL scancode, by name; nullptr where the PC keyboard has no such key.
using ScancodeKeys = std::array<const PcKey*, SDL_NUM_SCANCODES>;

// Builds the table that the lookups below read: the SDL scancode is the index, and the entry
// points to the PC key that pcKey finds by name. All entries start out null, so a scancode without
// a line here stays null; PrintScreen and Pause are among these, and scancodeKeyBytes handles them
// before it looks here. ScancodeTable is constexpr, so this runs at compile time, and pcKey has to
// return a reference to an object with static storage, not to the local name passed to it.
constexpr ScancodeKeys makeScancodeTable() {
    ScancodeKeys table{};
    // SDL numbers A to Z consecutively, so i = 2 pairs SDL_SCANCODE_C with "c".
    for (int i = 0; i < 26; ++i) {
        const char name[] = {static_cast<char>('a' + i), 0};
        table[SDL_SCANCODE_A + i] = &pcKey(name);
    }
    // SDL puts 0 after 9 both in the main row and on the keypad. With i = 0 the names are "1" and
    // "kp1"; with i = 9, (9 + 1) % 10 is 0, which gives "0" and "kp0".
    for (int i = 0; i < 10; ++i) {
        const char digit[] = {static_cast<char>('0' + (i + 1) % 10), 0}; // 1..9, 0
        const char keypad[] = {'k', 'p', digit[0], 0};
        table[SDL_SCANCODE_1 + i] = &pcKey(digit);
        table[SDL_SCANCODE_KP_1 + i] = &pcKey(keypad);
    }
    constexpr const char* functionKeys[12] = {"f1", "f2", "f3", "f4",  "f5",  "f6",
                                              "f7", "f8", "f9", "f10", "f11", "f12"};
    for (int i = 0; i < 12; ++i)
        table[SDL_SCANCODE_F1 + i] = &pcKey(functionKeys[i]); // F11 and F12 follow F10 in SDL too
    table[SDL_SCANCODE_RETURN] = &pcKey("enter");
    table[SDL_SCANCODE_ESCAPE] = &pcKey("esc");
    table[SDL_SCANCODE_BACKSPACE] = &pcKey("backspace");
    table[SDL_SCANCODE_TAB] = &pcKey("tab");
    table[SDL_SCANCODE_SPACE] = &pcKey("space");
    table[SDL_SCANCODE_MINUS] = &pcKey("minus");
    table[SDL_SCANCODE_EQUALS] = &pcKey("equals");
    table[SDL_SCANCODE_LEFTBRACKET] = &pcKey("lbracket");
    table[SDL_SCANCODE_RIGHTBRACKET] = &pcKey("rbracket");
    table[SDL_SCANCODE_BACKSLASH] = &pcKey("backslash");
    table[SDL_SCANCODE_NONUSHASH] = &pcKey("backslash"); // the ISO key left of Enter sits where the US one is
    table[SDL_SCANCODE_SEMICOLON] = &pcKey("semicolon");
    table[SDL_SCANCODE_APOSTROPHE] = &pcKey("quote");
    table[SDL_SCANCODE_GRAVE] = &pcKey("backquote");
    table[SDL_SCANCODE_COMMA] = &pcKey("comma");
    table[SDL_SCANCODE_PERIOD] = &pcKey("period");
    table[SDL_SCANCODE_SLASH] = &pcKey("slash");
    table[SDL_SCANCODE_CAPSLOCK] = &pcKey("capslock");
    table[SDL_SCANCODE_SCROLLLOCK] = &pcKey("scrolllock");
    table[SDL_SCANCODE_SYSREQ] = &pcKey("sysreq");
    table[SDL_SCANCODE_INSERT] = &pcKey("ins");
    table[SDL_SCANCODE_HOME] = &pcKey("home");
    table[SDL_SCANCODE_PAGEUP] = &pcKey("pgup");
    table[SDL_SCANCODE_DELETE] = &pcKey("del");
    table[SDL_SCANCODE_END] = &pcKey("end");
    table[SDL_SCANCODE_PAGEDOWN] = &pcKey("pgdn");
    table[SDL_SCANCODE_RIGHT] = &pcKey("right");
    table[SDL_SCANCODE_LEFT] = &pcKey("left");
    table[SDL_SCANCODE_DOWN] = &pcKey("down");
    table[SDL_SCANCODE_UP] = &pcKey("up");
    table[SDL_SCANCODE_NUMLOCKCLEAR] = &pcKey("numlock");
    // Keypad keys go by their own kp names; plain "slash", "minus" or "enter" would make them the
    // same key as the one in the main block.
    table[SDL_SCANCODE_KP_DIVIDE] = &pcKey("kpslash");
    table[SDL_SCANCODE_KP_MULTIPLY] = &pcKey("kpstar");
    table[SDL_SCANCODE_KP_MINUS] = &pcKey("kpminus");
    table[SDL_SCANCODE_KP_PLUS] = &pcKey("kpplus");
    table[SDL_SCANCODE_KP_ENTER] = &pcKey("kpenter");
    table[SDL_SCANCODE_KP_PERIOD] = &pcKey("kpperiod");
    table[SDL_SCANCODE_NONUSBACKSLASH] = &pcKey("iso");
    table[SDL_SCANCODE_LCTRL] = &pcKey("lctrl");
    table[SDL_SCANCODE_LSHIFT] = &pcKey("lshift");
    table[SDL_SCANCODE_LALT] = &pcKey("lalt");
    table[SDL_SCANCODE_RCTRL] = &pcKey("rctrl");
    table[SDL_SCANCODE_RSHIFT] = &pcKey("rshift");
    table[SDL_SCANCODE_RALT] = &pcKey("ralt");
    // The three keys of 104-key keyboards, harmless to a program that does not know them.
    table[SDL_SCANCODE_LGUI] = &pcKey("lwin");
    table[SDL_SCANCODE_RGUI] = &pcKey("rwin");
    table[SDL_SCANCODE_APPLICATION] = &pcKey("menu");
    return table;
}

constexpr ScancodeKeys ScancodeTable = makeScancodeTable();

} // namespace

const PcKey* scancodePcKey(SDL_Scancode scancode) {
    // Both bounds are tested because the value indexes a fixed array; a scancode outside it gets
    // the same null as a key without an entry.
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? ScancodeTable[scancode] : nullptr;
}

KeyBytes scancodeKeyBytes(SDL_Scancode scancode, bool pressed) {
    // PrintScreen and Pause are null in the table, so they must be caught before the lookup, which
    // would make them send nothing.
    if (scancode == SDL_SCANCODE_PRINTSCREEN) return printScreenBytes(pressed);
    if (scancode == SDL_SCANCODE_PAUSE) return pauseBytes(pressed);
    const PcKey* key = scancodePcKey(scancode);
    return key != nullptr ? pcKeyBytes(*key, pressed) : KeyBytes{};
}
