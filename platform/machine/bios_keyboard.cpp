// The BIOS keyboard handler of interrupt 9 (US layout): the shift and lock states, Ctrl-Break, and the
// translation of make codes into the key words the BIOS read returns.
#include "platform/bios.h"
#include "platform/hardware.h"
#include "platform/machine/machine.h"
#include "platform/pc/pc_keyboard.h"

namespace {

constexpr uint8_t shiftRight = 0x01, shiftLeft = 0x02, shiftCtrl = 0x04, shiftAlt = 0x08;
constexpr uint8_t lockScroll = 0x10, lockNum = 0x20, lockCaps = 0x40, lockInsert = 0x80;

// The handler's state between the bytes of one key.
struct BiosKeyboardState {
    bool extended = false; // E0 came
    int pauseBytes = 0;    // bytes of the Pause sequence still to come
};

BiosKeyboardState keyboard;

void biosPutKey(uint16_t word) {
    uint16_t tail = peekWord(biosDataSegment, bdaKeyBufferTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= bdaKeyBufferEnd) next = bdaKeyBufferStart;
    if (next == peekWord(biosDataSegment, bdaKeyBufferHead)) return; // buffer full: the key is lost
    pokeWord(biosDataSegment, tail, word);
    pokeWord(biosDataSegment, bdaKeyBufferTail, next);
}

// The letter keys, which Caps Lock shifts and Ctrl and Alt combine with: those the US layout gives a to z.
bool isLetterScan(uint8_t scan) {
    uint8_t character = usLayoutCharacter(scan, false);
    return character >= 'a' && character <= 'z';
}

// Ctrl with a key of the cursor block (Home to Del, keypad or gray): the scan codes the BIOS gives; 0 where
// the combination exists only for the enhanced keyboard functions.
constexpr uint8_t ctrlCursorScans[13] = {0x77, 0, 0x84, 0, 0x73, 0, 0x74, 0, 0x75, 0, 0x76, 0, 0};
// The codes the BIOS gives F1 with Shift, Ctrl and Alt (F2-F10 follow in order), and Alt+1 (up to Alt+=).
constexpr uint8_t biosShiftF1 = 0x54, biosCtrlF1 = 0x5E, biosAltF1 = 0x68, biosAltDigit1 = 0x78;

// The key word for a make code as the BIOS read (interrupt 16h, function 0) returns it, or 0 when the key
// puts nothing there: either no character at all, or a keystroke only the enhanced functions report (F11,
// F12, Alt with the cursor keys, ...).
uint16_t translateMake(uint8_t scan, bool extended, uint8_t layoutCharacter) {
    uint8_t flags = peekByte(biosDataSegment, bdaShiftFlags);
    bool shift = flags & (shiftLeft | shiftRight);
    bool ctrl = flags & shiftCtrl;
    bool alt = flags & shiftAlt;
    auto word = [](int code, int character) {
        return static_cast<uint16_t>((code << 8) | (character & 0xFF));
    };
    bool keypadKey = scan >= scanHome && scan <= scanDelete;
    bool cursorKey =
        keypadKey && scan != scanKeypadMinus && scan != scanKeypadCentre && scan != scanKeypadPlus;
    auto cursor = [&]() -> uint16_t {
        if (alt) return 0;
        if (ctrl) {
            uint8_t code = ctrlCursorScans[scan - scanHome];
            return code != 0 ? word(code, 0) : 0;
        }
        return word(scan, 0);
    };

    if (extended) {
        if (scan == scanEnter) return alt ? 0 : word(scanEnter, ctrl ? 10 : charEnter); // keypad Enter
        if (scan == scanSlash) return alt || ctrl ? 0 : word(scanSlash, '/');           // keypad '/'
        if (cursorKey) return cursor();                                                 // gray cursor block
        return 0;
    }
    if (scan >= scanF1 && scan <= scanF10) {
        int offset = scan - scanF1;
        if (alt) return word(biosAltF1 + offset, 0);
        if (ctrl) return word(biosCtrlF1 + offset, 0);
        if (shift) return word(biosShiftF1 + offset, 0);
        return word(scan, 0);
    }
    if (keypadKey) {
        if (alt) return 0; // Alt with keypad digits composes a character code
        if (scan == scanKeypadMinus || scan == scanKeypadPlus)
            return ctrl ? 0 : word(scan, usKeypadCharacter(scan));
        bool digits = ((flags & lockNum) != 0) != shift;
        if (digits && !ctrl) return word(scan, usKeypadCharacter(scan));
        return scan == scanKeypadCentre ? word(scan, 0) : cursor();
    }
    if (scan >= scanCapsLock) return 0; // lock keys, F11, F12 and the rest
    if (alt) {
        if (isLetterScan(scan)) return word(scan, 0);
        if (scan >= scanDigit1 && scan <= scanEquals)
            return word(biosAltDigit1 + scan - scanDigit1, 0); // 1..0, -, =
        if (scan == scanSpace) return word(scan, ' ');
        return 0;
    }
    if (ctrl) {
        if (isLetterScan(scan)) return word(scan, usLayoutCharacter(scan, false) - 'a' + 1);
        switch (scan) {
        case scanEsc:
            return word(scan, charEsc);
        case pcKey("2").make:
            return word(scan, 0); // Ctrl+2: NUL
        case pcKey("6").make:
            return word(scan, 0x1E); // Ctrl+6
        case scanMinus:
            return word(scan, 0x1F); // Ctrl+-
        case scanBackspace:
            return word(scan, 127);
        case scanLeftBracket:
            return word(scan, 0x1B); // Ctrl+[
        case scanRightBracket:
            return word(scan, 0x1D); // Ctrl+]
        case scanEnter:
            return word(scan, 10);
        case scanBackslash:
            return word(scan, 0x1C); // Ctrl+backslash
        case scanSpace:
            return word(scan, ' ');
        default:
            return 0;
        }
    }
    if (scan == scanTab && shift) return word(scan, 0); // Shift+Tab
    if (layoutCharacter != 0) return word(scan, layoutCharacter);
    bool upper = shift;
    if (isLetterScan(scan) && (flags & lockCaps)) upper = !upper;
    uint8_t character = usLayoutCharacter(scan, upper);
    if (character == 0) return 0;
    return word(scan, character);
}

} // namespace

void biosKeyboardReset() {
    keyboard = BiosKeyboardState{};
}

void biosKeyboardHandler() {
    uint8_t byte = inportb(0x60);
    uint8_t layoutCharacter = keyboardControllerCharacter();
    if (keyboard.pauseBytes > 0) { // the rest of the Pause key's E1 sequence
        --keyboard.pauseBytes;
        return;
    }
    if (byte == pausePrefix) {
        keyboard.pauseBytes = pauseBytes(true).count - 1;
        return;
    }
    if (byte == extendedPrefix) {
        keyboard.extended = true;
        return;
    }
    bool extended = keyboard.extended;
    keyboard.extended = false;
    bool release = byte & keyBreakBit;
    uint8_t scan = byte & ~keyBreakBit;
    if (extended && scan == scanLeftShift) return; // fake shifts around the gray keys and PrintScreen

    uint8_t flags = peekByte(biosDataSegment, bdaShiftFlags);
    auto setFlags = [](int value) { pokeByte(biosDataSegment, bdaShiftFlags, static_cast<uint8_t>(value)); };
    switch (scan) {
    case scanLeftShift:
        setFlags(release ? flags & ~shiftLeft : flags | shiftLeft);
        return;
    case scanRightShift:
        if (extended) break;
        setFlags(release ? flags & ~shiftRight : flags | shiftRight);
        return;
    case scanCtrl:
        setFlags(release ? flags & ~shiftCtrl : flags | shiftCtrl);
        return;
    case scanAlt:
        setFlags(release ? flags & ~shiftAlt : flags | shiftAlt);
        return;
    case scanCapsLock:
        if (!release) setFlags(flags ^ lockCaps);
        return;
    case scanNumLock:
        if (!release) setFlags(flags ^ lockNum);
        return;
    case scanScrollLock:
        if (!release) {
            if (extended || (flags & shiftCtrl))
                machineRaiseBreak(); // Ctrl-Break
            else
                setFlags(flags ^ lockScroll);
        }
        return;
    case scanInsert:
        if (!release && !extended) setFlags(flags ^ lockInsert);
        break;
    default:
        break;
    }
    if (release) return;
    if (extended && scan == scanKeypadStar) return; // PrintScreen
    uint16_t word = translateMake(scan, extended, layoutCharacter);
    if (word != 0) biosPutKey(word);
}
