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
    table[SDL_SCANCODE_RETURN] = 0x1C;
    table[SDL_SCANCODE_ESCAPE] = 0x01;
    table[SDL_SCANCODE_BACKSPACE] = 0x0E;
    table[SDL_SCANCODE_TAB] = 0x0F;
    table[SDL_SCANCODE_SPACE] = 0x39;
    table[SDL_SCANCODE_MINUS] = 0x0C;
    table[SDL_SCANCODE_EQUALS] = 0x0D;
    table[SDL_SCANCODE_LEFTBRACKET] = 0x1A;
    table[SDL_SCANCODE_RIGHTBRACKET] = 0x1B;
    table[SDL_SCANCODE_BACKSLASH] = 0x2B;
    table[SDL_SCANCODE_NONUSHASH] = 0x2B; // the ISO key left of Enter sits where the US backslash is
    table[SDL_SCANCODE_SEMICOLON] = 0x27;
    table[SDL_SCANCODE_APOSTROPHE] = 0x28;
    table[SDL_SCANCODE_GRAVE] = 0x29;
    table[SDL_SCANCODE_COMMA] = 0x33;
    table[SDL_SCANCODE_PERIOD] = 0x34;
    table[SDL_SCANCODE_SLASH] = 0x35;
    table[SDL_SCANCODE_CAPSLOCK] = 0x3A;
    for (int i = 0; i < 10; ++i)
        table[SDL_SCANCODE_F1 + i] = static_cast<uint16_t>(0x3B + i);
    table[SDL_SCANCODE_F11] = 0x57;
    table[SDL_SCANCODE_F12] = 0x58;
    table[SDL_SCANCODE_SCROLLLOCK] = 0x46;
    table[SDL_SCANCODE_SYSREQ] = 0x54; // Alt+PrintScreen
    table[SDL_SCANCODE_INSERT] = extendedKey | 0x52;
    table[SDL_SCANCODE_HOME] = extendedKey | 0x47;
    table[SDL_SCANCODE_PAGEUP] = extendedKey | 0x49;
    table[SDL_SCANCODE_DELETE] = extendedKey | 0x53;
    table[SDL_SCANCODE_END] = extendedKey | 0x4F;
    table[SDL_SCANCODE_PAGEDOWN] = extendedKey | 0x51;
    table[SDL_SCANCODE_RIGHT] = extendedKey | 0x4D;
    table[SDL_SCANCODE_LEFT] = extendedKey | 0x4B;
    table[SDL_SCANCODE_DOWN] = extendedKey | 0x50;
    table[SDL_SCANCODE_UP] = extendedKey | 0x48;
    table[SDL_SCANCODE_NUMLOCKCLEAR] = 0x45;
    table[SDL_SCANCODE_KP_DIVIDE] = extendedKey | 0x35;
    table[SDL_SCANCODE_KP_MULTIPLY] = 0x37;
    table[SDL_SCANCODE_KP_MINUS] = 0x4A;
    table[SDL_SCANCODE_KP_PLUS] = 0x4E;
    table[SDL_SCANCODE_KP_ENTER] = extendedKey | 0x1C;
    constexpr uint8_t keypadDigits[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                          0x4D, 0x47, 0x48, 0x49, 0x52}; // 1..9, 0
    for (int i = 0; i < 10; ++i)
        table[SDL_SCANCODE_KP_1 + i] = keypadDigits[i];
    table[SDL_SCANCODE_KP_PERIOD] = 0x53;
    table[SDL_SCANCODE_NONUSBACKSLASH] = 0x56; // the ISO extra key left of Z
    table[SDL_SCANCODE_LCTRL] = 0x1D;
    table[SDL_SCANCODE_LSHIFT] = 0x2A;
    table[SDL_SCANCODE_LALT] = 0x38;
    table[SDL_SCANCODE_RCTRL] = extendedKey | 0x1D;
    table[SDL_SCANCODE_RSHIFT] = 0x36;
    table[SDL_SCANCODE_RALT] = extendedKey | 0x38;
    // The three keys of 104-key keyboards, harmless to a program that does not know them.
    table[SDL_SCANCODE_LGUI] = extendedKey | 0x5B;
    table[SDL_SCANCODE_RGUI] = extendedKey | 0x5C;
    table[SDL_SCANCODE_APPLICATION] = extendedKey | 0x5D;
    return table;
}

constexpr auto ScancodeTable = makeScancodeTable();

// US-layout make codes of the ASCII characters 20h-7Eh.
constexpr uint8_t AsciiScanCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, // ' '../
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, // 0..?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // @..O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C, // P.._
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // `..o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,       // p..~
};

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
    KeyBytes result{};
    auto put = [&result](uint8_t b) { result.bytes[result.count++] = b; };
    if (scancode == SDL_SCANCODE_PRINTSCREEN) {
        if (pressed) {
            put(0xE0), put(0x2A), put(0xE0), put(0x37);
        } else {
            put(0xE0), put(0xB7), put(0xE0), put(0xAA);
        }
        return result;
    }
    if (scancode == SDL_SCANCODE_PAUSE) {
        if (pressed) put(0xE1), put(0x1D), put(0x45), put(0xE1), put(0x9D), put(0xC5);
        return result;
    }
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return result;
    uint16_t entry = ScancodeTable[scancode];
    if (entry == 0) return result;
    if (entry & extendedKey) put(0xE0);
    uint8_t make = static_cast<uint8_t>(entry & 0x7F);
    put(pressed ? make : static_cast<uint8_t>(make | 0x80));
    return result;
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

uint8_t asciiScanCode(uint8_t character) {
    return character >= 0x20 && character <= 0x7E ? AsciiScanCodes[character - 0x20] : 0;
}
