// Decoding of the keys a terminal sends (see terminal_keys.h).
#include "platform/pc/terminal_keys.h"

#include "platform/pc/cp437.h"
#include "platform/pc/pc_keyboard.h"

namespace {

// Turns the front of a terminal's byte stream into one PC key per call. decodeTerminalKey sorts by
// the first byte: ESC goes to decodeEscape, which hands finished sequences to csiKey or ss3Key,
// bytes from 80h go to decodeUtf8, and the rest is ASCII it maps itself. Nothing is remembered
// between calls: the result is the number of bytes used up, and after a 0 the caller must offer
// the same bytes again with more behind them, or with complete set.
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
    // A letter settles the key by itself, so its parameter is ignored: ESC [ 1 ; 5 C is still the
    // right arrow. Only '~' goes on to the numbers below.
    switch (final) {
    case 'A':
        return grayKey(scanUp);
    case 'B':
        return grayKey(scanDown);
    case 'C':
        return grayKey(scanRight);
    case 'D':
        return grayKey(scanLeft);
    case 'H':
        return grayKey(scanHome);
    case 'F':
        return grayKey(scanEnd);
    case 'Z':
        return plainKey(scanTab); // Shift+Tab
    case '~':
        break;
    default:
        return noKey();
    }
    switch (parameter) {
    case 1:
    case 7:
        return grayKey(scanHome);
    case 2:
        return grayKey(scanInsert);
    case 3:
        return grayKey(scanDelete);
    case 4:
    case 8:
        return grayKey(scanEnd);
    case 5:
        return grayKey(scanPageUp);
    case 6:
        return grayKey(scanPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        // The numbers skip 16 and 22, hence the separate ranges: 15 gives 3Bh + 4 = 3Fh (F5), and
        // 17 starts again at 40h (F6).
        return plainKey(static_cast<uint8_t>(scanF1 + parameter - 11)); // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return plainKey(static_cast<uint8_t>(scanF6 + parameter - 17)); // F6-F10
    case 23:
        return plainKey(scanF11);
    case 24:
        return plainKey(scanF12);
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
        return plainKey(static_cast<uint8_t>(scanF1 + final - 'P'));
    case 'M':
        return grayKey(scanEnter);
    default:
        // Arrows, Home and End may also come as ESC O and the same final letters. Parameter 0
        // matches no '~' key.
        return csiKey(final, 0);
    }
}

// An escape sequence at bytes[0] == ESC.
int decodeEscape(const uint8_t* bytes, int count, bool complete, TerminalKey* key) {
    if (count == 1) {
        // ESC alone may be the key or the start of a sequence; only complete decides for the key.
        if (!complete) return 0;
        *key = plainKey(scanEsc);
        return 1;
    }
    if (bytes[1] == 'O') {
        if (count < 3) {
            if (!complete) return 0;
            *key = plainKey(scanEsc); // ESC then a typed 'O'
            return 1;
        }
        *key = ss3Key(bytes[2]);
        return 3;
    }
    if (bytes[1] != '[') {
        *key = plainKey(scanEsc); // Esc followed by some other key
        // Only the ESC is used up, so the next call decodes the byte after it as a key of its own:
        // ESC x gives Esc, then X.
        return 1;
    }
    // This must come before the loop below, where the second '[' (5Bh) would count as a final byte
    // and leave the letter behind as typed text.
    if (count >= 3 && bytes[2] == '[') { // the Linux console's F1-F5: ESC [ [ A..E
        if (count < 4) {
            if (!complete) return 0;
            *key = noKey();
            return count;
        }
        *key = bytes[3] >= 'A' && bytes[3] <= 'E' ? plainKey(static_cast<uint8_t>(scanF1 + bytes[3] - 'A'))
                                                  : noKey();
        return 4;
    }
    int parameter = 0;
    bool firstParameter = true;
    for (int i = 2; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            // The limit keeps a long run of digits from overflowing: the last step taken is at
            // most 999 * 10 + 9 = 9999.
            if (firstParameter && parameter < 1000) parameter = parameter * 10 + (b - '0');
        } else if (b == ';') {
            firstParameter = false; // modifiers (";5" for Ctrl) are left out
        } else if (b >= 0x40 && b <= 0x7E) {
            *key = csiKey(b, parameter);
            return i + 1;
        } else if (b < 0x20 || b > 0x3F) {
            *key = noKey(); // not a sequence after all: drop what came so far
            // The offending byte is not counted, so the next call starts with it: in ESC [ 1 ESC
            // the result is 3 and the second ESC opens a new sequence.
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
    // The scan code stays 0 and the character alone carries the key. key is written whatever the
    // count, so it means something only when the result is above 0.
    key->character = cp437FromUnicode(codePoint);
    return used;
}

} // namespace

int decodeTerminalKey(const uint8_t* bytes, int count, bool complete, TerminalKey* key) {
    if (count <= 0) return 0;
    uint8_t b = bytes[0];
    if (b == escapeByte) return decodeEscape(bytes, count, complete, key);
    if (b >= 0x80) return decodeUtf8(bytes, count, complete, key);
    switch (b) {
    case '\r':
    case '\n':
        *key = plainKey(scanEnter);
        return 1;
    case '\t':
        *key = plainKey(scanTab);
        return 1;
    case 0x08:
    case 0x7F:
        *key = plainKey(scanBackspace);
        return 1;
    case 0x00:
        *key = noKey();
        return 1;
    case 0x1C:
        *key = plainKey(scanBackslash, b);
        return 1; // Ctrl+backslash
    case 0x1D:
        *key = plainKey(scanRightBracket, b);
        return 1; // Ctrl+]
    // The letter rule would turn 1Eh into '~' and so name the backquote key instead of 6.
    case 0x1E:
        *key = plainKey(pcKey("6").make, b);
        return 1; // Ctrl+^
    case 0x1F:
        *key = plainKey(scanMinus, b);
        return 1; // Ctrl+_
    default:
        break;
    }
    // Only 01h-1Ah get here: 03h becomes 'c', make code 2Eh, while the character stays 03h.
    if (b < 0x20) { // Ctrl+letter
        *key = plainKey(asciiScanCode(static_cast<uint8_t>('a' + b - 1)), b);
        return 1;
    }
    *key = plainKey(asciiScanCode(b), b);
    return 1;
}
