// The PC keyboard's codes and the US layout (see pc_keyboard.h).
#include "platform/pc/pc_keyboard.h"

#include <initializer_list>

namespace {

// Characters of make codes 00h-39h without and with Shift; 0 where the key gives no character.
constexpr char NormalChars[0x3A] = {
    0,    27,  '1', '2',  '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,   'q', 'w', 'e', 'r',
    't',  'y', 'u', 'i',  'o', 'p', '[', ']', 13,  0,   'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ';',
    '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' '};
constexpr char ShiftChars[0x3A] = {0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,
                                   0,   'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,
                                   'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z',
                                   'X', 'C', 'V', 'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};
// Keypad 47h-53h with Num Lock on.
constexpr char KeypadChars[13] = {'7', '8', '9', '-', '4', '5', '6', '+', '1', '2', '3', '0', '.'};

void put(KeyBytes& result, uint8_t b) {
    result.bytes[result.count++] = b;
}

} // namespace

KeyBytes pcKeyBytes(uint8_t make, bool extended, bool pressed) {
    KeyBytes result{};
    if (extended) put(result, extendedPrefix);
    put(result, pressed ? make : static_cast<uint8_t>(make | keyBreakBit));
    return result;
}

KeyBytes pcKeyBytes(const PcKey& key, bool pressed) {
    return pcKeyBytes(key.make, key.extended, pressed);
}

bool pcKeyTakesNoText(const PcKey& key) {
    constexpr const PcKey* controls[] = {&pcKey("enter"),     &pcKey("kpenter"), &pcKey("esc"),
                                         &pcKey("backspace"), &pcKey("tab"),     &pcKey("up"),
                                         &pcKey("down"),      &pcKey("left"),    &pcKey("right")};
    for (const PcKey* control : controls)
        if (control->make == key.make && control->extended == key.extended) return true;
    return false;
}

KeyBytes printScreenBytes(bool pressed) {
    KeyBytes result{};
    // The key acts as a gray Shift (E0 2A) followed by the gray keypad star (E0 37).
    KeyBytes shift = pcKeyBytes(scanLeftShift, true, pressed);
    KeyBytes star = pcKeyBytes(scanKeypadStar, true, pressed);
    const KeyBytes& first = pressed ? shift : star;
    const KeyBytes& second = pressed ? star : shift;
    for (const KeyBytes* part : {&first, &second})
        for (int i = 0; i < part->count; ++i)
            put(result, part->bytes[i]);
    return result;
}

KeyBytes pauseBytes(bool pressed) {
    KeyBytes result{};
    // Ctrl+NumLock behind E1, make and break at once: the key sends no release.
    constexpr uint8_t sequence[] = {
        pausePrefix, scanCtrl, scanNumLock, pausePrefix, scanCtrl | keyBreakBit, scanNumLock | keyBreakBit};
    if (pressed)
        for (uint8_t b : sequence)
            put(result, b);
    return result;
}

uint8_t usLayoutCharacter(uint8_t make, bool shifted) {
    if (make >= sizeof NormalChars) return 0;
    return static_cast<uint8_t>(shifted ? ShiftChars[make] : NormalChars[make]);
}

uint8_t usKeypadCharacter(uint8_t make) {
    return make >= scanHome && make <= scanDelete ? static_cast<uint8_t>(KeypadChars[make - scanHome]) : 0;
}

bool usLayoutKey(uint8_t character, uint8_t* make, bool* shifted) {
    if (character == 0) return false;
    // In code order, unshifted before shifted, so the main block's '*' (Shift+8) wins over the keypad's.
    for (uint8_t code = 1; code < sizeof NormalChars; ++code) {
        for (bool shift : {false, true}) {
            if (usLayoutCharacter(code, shift) != character) continue;
            *make = code;
            *shifted = shift;
            return true;
        }
    }
    return false;
}

uint8_t asciiScanCode(uint8_t character) {
    uint8_t make = 0;
    bool shifted = false;
    return character >= 0x20 && character <= 0x7E && usLayoutKey(character, &make, &shifted) ? make : 0;
}
