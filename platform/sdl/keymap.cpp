// Key translations of the SDL backend (see keymap.h).
#include "platform/sdl/keymap.h"

#include "platform/cp437.h"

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

constexpr uint8_t escapeByte = 0x1B;

TerminalKey plainKey(uint8_t scanCode, uint8_t character = 0) {
    return {scanCode, false, character};
}
TerminalKey grayKey(uint8_t scanCode) {
    return {scanCode, true, 0};
}
TerminalKey noKey() {
    return {0, false, 0};
}

// The key of a CSI sequence's final byte and first parameter ("ESC [ 5 ~" is PgUp).
TerminalKey csiKey(uint8_t final, int parameter) {
    switch (final) {
    case 'A':
        return grayKey(0x48);
    case 'B':
        return grayKey(0x50);
    case 'C':
        return grayKey(0x4D);
    case 'D':
        return grayKey(0x4B);
    case 'H':
        return grayKey(0x47);
    case 'F':
        return grayKey(0x4F);
    case 'Z':
        return plainKey(0x0F); // Shift+Tab
    case '~':
        break;
    default:
        return noKey();
    }
    switch (parameter) {
    case 1:
    case 7:
        return grayKey(0x47);
    case 2:
        return grayKey(0x52);
    case 3:
        return grayKey(0x53);
    case 4:
    case 8:
        return grayKey(0x4F);
    case 5:
        return grayKey(0x49);
    case 6:
        return grayKey(0x51);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return plainKey(static_cast<uint8_t>(0x3B + parameter - 11)); // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return plainKey(static_cast<uint8_t>(0x40 + parameter - 17)); // F6-F10
    case 23:
        return plainKey(0x57);
    case 24:
        return plainKey(0x58);
    default:
        return noKey();
    }
}

// The key of an SS3 sequence ("ESC O P" is F1).
TerminalKey ss3Key(uint8_t final) {
    switch (final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return plainKey(static_cast<uint8_t>(0x3B + final - 'P'));
    case 'M':
        return grayKey(0x1C);
    default:
        return csiKey(final, 0);
    }
}

// An escape sequence at bytes[0] == ESC.
int decodeEscape(const uint8_t* bytes, int count, bool complete, TerminalKey* key) {
    if (count == 1) {
        if (!complete) return 0;
        *key = plainKey(0x01);
        return 1;
    }
    if (bytes[1] == 'O') {
        if (count < 3) {
            if (!complete) return 0;
            *key = plainKey(0x01); // ESC then a typed 'O'
            return 1;
        }
        *key = ss3Key(bytes[2]);
        return 3;
    }
    if (bytes[1] != '[') {
        *key = plainKey(0x01); // Esc followed by some other key
        return 1;
    }
    if (count >= 3 && bytes[2] == '[') { // the Linux console's F1-F5: ESC [ [ A..E
        if (count < 4) {
            if (!complete) return 0;
            *key = noKey();
            return count;
        }
        *key = bytes[3] >= 'A' && bytes[3] <= 'E' ? plainKey(static_cast<uint8_t>(0x3B + bytes[3] - 'A'))
                                                  : noKey();
        return 4;
    }
    int parameter = 0;
    bool firstParameter = true;
    for (int i = 2; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            if (firstParameter && parameter < 1000) parameter = parameter * 10 + (b - '0');
        } else if (b == ';') {
            firstParameter = false; // modifiers (";5" for Ctrl) are left out
        } else if (b >= 0x40 && b <= 0x7E) {
            *key = csiKey(b, parameter);
            return i + 1;
        } else if (b < 0x20 || b > 0x3F) {
            *key = noKey(); // not a sequence after all: drop what came so far
            return i;
        }
    }
    if (!complete) return 0;
    *key = noKey();
    return count;
}

// A UTF-8 sequence at bytes[0] >= 80h: the key of its character.
int decodeUtf8(const uint8_t* bytes, int count, bool complete, TerminalKey* key) {
    uint32_t codePoint = 0;
    int used = utf8Decode(bytes, count, complete, &codePoint);
    *key = noKey();
    key->character = cp437FromUnicode(codePoint);
    return used;
}

} // namespace

KeyBytes scancodeKeyBytes(SDL_Scancode scancode, bool pressed) {
    if (scancode == SDL_SCANCODE_PRINTSCREEN) return printScreenBytes(pressed);
    if (scancode == SDL_SCANCODE_PAUSE) return pauseBytes(pressed);
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return KeyBytes{};
    uint16_t entry = ScancodeTable[scancode];
    if (entry == 0) return KeyBytes{};
    return pcKeyBytes(static_cast<uint8_t>(entry & 0x7F), (entry & extendedKey) != 0, pressed);
}

int decodeTerminalKey(const uint8_t* bytes, int count, bool complete, TerminalKey* key) {
    if (count <= 0) return 0;
    uint8_t b = bytes[0];
    if (b == escapeByte) return decodeEscape(bytes, count, complete, key);
    if (b >= 0x80) return decodeUtf8(bytes, count, complete, key);
    switch (b) {
    case '\r':
    case '\n':
        *key = plainKey(0x1C);
        return 1;
    case '\t':
        *key = plainKey(0x0F);
        return 1;
    case 0x08:
    case 0x7F:
        *key = plainKey(0x0E);
        return 1;
    case 0x00:
        *key = noKey();
        return 1;
    case 0x1C:
        *key = plainKey(0x2B, b);
        return 1; // Ctrl+backslash
    case 0x1D:
        *key = plainKey(0x1B, b);
        return 1; // Ctrl+]
    case 0x1E:
        *key = plainKey(0x07, b);
        return 1; // Ctrl+^
    case 0x1F:
        *key = plainKey(0x0C, b);
        return 1; // Ctrl+_
    default:
        break;
    }
    if (b < 0x20) { // Ctrl+letter
        *key = plainKey(asciiScanCode(static_cast<uint8_t>('a' + b - 1)), b);
        return 1;
    }
    *key = plainKey(asciiScanCode(b), b);
    return 1;
}
