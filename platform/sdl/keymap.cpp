// Key translations of the SDL backend (see keymap.h).
#include "platform/sdl/keymap.h"

#include <array>

namespace {

// Set-1 make code of each SDL scancode, with extendedKey added for keys sent after E0. 0: no such key.
constexpr uint16_t extendedKey = 0x100;

constexpr std::array<uint16_t, SDL_NUM_SCANCODES> makeScancodeTable() {
    std::array<uint16_t, SDL_NUM_SCANCODES> table{};
    constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i)
        table[SDL_SCANCODE_A + i] = letters[i];
    for (int i = 0; i < 10; ++i)
        table[SDL_SCANCODE_1 + i] = static_cast<uint16_t>(0x02 + i); // 1..9, 0
    table[SDL_SCANCODE_RETURN] = scanEnter;
    table[SDL_SCANCODE_ESCAPE] = scanEsc;
    table[SDL_SCANCODE_BACKSPACE] = scanBackspace;
    table[SDL_SCANCODE_TAB] = scanTab;
    table[SDL_SCANCODE_SPACE] = scanSpace;
    table[SDL_SCANCODE_MINUS] = scanMinus;
    table[SDL_SCANCODE_EQUALS] = scanEquals;
    table[SDL_SCANCODE_LEFTBRACKET] = scanLeftBracket;
    table[SDL_SCANCODE_RIGHTBRACKET] = scanRightBracket;
    table[SDL_SCANCODE_BACKSLASH] = scanBackslash;
    table[SDL_SCANCODE_NONUSHASH] = scanBackslash; // the ISO key left of Enter sits where the US backslash is
    table[SDL_SCANCODE_SEMICOLON] = 0x27;
    table[SDL_SCANCODE_APOSTROPHE] = 0x28;
    table[SDL_SCANCODE_GRAVE] = 0x29;
    table[SDL_SCANCODE_COMMA] = 0x33;
    table[SDL_SCANCODE_PERIOD] = 0x34;
    table[SDL_SCANCODE_SLASH] = scanSlash;
    table[SDL_SCANCODE_CAPSLOCK] = scanCapsLock;
    for (int i = 0; i < 10; ++i)
        table[SDL_SCANCODE_F1 + i] = static_cast<uint16_t>(0x3B + i);
    table[SDL_SCANCODE_F11] = scanF11;
    table[SDL_SCANCODE_F12] = scanF12;
    table[SDL_SCANCODE_SCROLLLOCK] = scanScrollLock;
    table[SDL_SCANCODE_SYSREQ] = scanSysReq; // Alt+PrintScreen
    table[SDL_SCANCODE_INSERT] = extendedKey | scanInsert;
    table[SDL_SCANCODE_HOME] = extendedKey | scanHome;
    table[SDL_SCANCODE_PAGEUP] = extendedKey | scanPageUp;
    table[SDL_SCANCODE_DELETE] = extendedKey | scanDelete;
    table[SDL_SCANCODE_END] = extendedKey | scanEnd;
    table[SDL_SCANCODE_PAGEDOWN] = extendedKey | scanPageDown;
    table[SDL_SCANCODE_RIGHT] = extendedKey | scanRight;
    table[SDL_SCANCODE_LEFT] = extendedKey | scanLeft;
    table[SDL_SCANCODE_DOWN] = extendedKey | scanDown;
    table[SDL_SCANCODE_UP] = extendedKey | scanUp;
    table[SDL_SCANCODE_NUMLOCKCLEAR] = scanNumLock;
    table[SDL_SCANCODE_KP_DIVIDE] = extendedKey | scanSlash;
    table[SDL_SCANCODE_KP_MULTIPLY] = scanKeypadStar;
    table[SDL_SCANCODE_KP_MINUS] = scanKeypadMinus;
    table[SDL_SCANCODE_KP_PLUS] = scanKeypadPlus;
    table[SDL_SCANCODE_KP_ENTER] = extendedKey | scanEnter;
    constexpr uint8_t keypadDigits[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                          0x4D, 0x47, 0x48, 0x49, 0x52}; // 1..9, 0
    for (int i = 0; i < 10; ++i)
        table[SDL_SCANCODE_KP_1 + i] = keypadDigits[i];
    table[SDL_SCANCODE_KP_PERIOD] = 0x53;
    table[SDL_SCANCODE_NONUSBACKSLASH] = scanIsoExtra; // the ISO extra key left of Z
    table[SDL_SCANCODE_LCTRL] = scanCtrl;
    table[SDL_SCANCODE_LSHIFT] = scanLeftShift;
    table[SDL_SCANCODE_LALT] = scanAlt;
    table[SDL_SCANCODE_RCTRL] = extendedKey | scanCtrl;
    table[SDL_SCANCODE_RSHIFT] = scanRightShift;
    table[SDL_SCANCODE_RALT] = extendedKey | scanAlt;
    // The three keys of 104-key keyboards, harmless to a program that does not know them.
    table[SDL_SCANCODE_LGUI] = extendedKey | scanLeftWindows;
    table[SDL_SCANCODE_RGUI] = extendedKey | scanRightWindows;
    table[SDL_SCANCODE_APPLICATION] = extendedKey | scanMenu;
    return table;
}

constexpr auto ScancodeTable = makeScancodeTable();

} // namespace

KeyBytes scancodeKeyBytes(SDL_Scancode scancode, bool pressed) {
    if (scancode == SDL_SCANCODE_PRINTSCREEN) return printScreenBytes(pressed);
    if (scancode == SDL_SCANCODE_PAUSE) return pauseBytes(pressed);
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return KeyBytes{};
    uint16_t entry = ScancodeTable[scancode];
    if (entry == 0) return KeyBytes{};
    return pcKeyBytes(static_cast<uint8_t>(entry & 0x7F), (entry & extendedKey) != 0, pressed);
}
