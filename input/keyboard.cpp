// The keyboard interrupt module.
//
// Interrupts arrive only inside platform calls. Every query that a screen polls in a loop therefore lets a
// moment pass (hardwarePoll), so that time goes on and pending keyboard bytes are handled:
// - isKeyHeld reports a state: the moment passes first, then the state is read;
// - takeAnyKeyPressed and takePressCount report events: the value is read and reset first, and only when
//   there was nothing to report does the moment pass, so an event that the moment brings waits for the
//   next call instead of being reset unseen by the caller;
// - lastKeyPressed is read right after takeAnyKeyPressed reported a press and lets no moment pass, so the
//   key reported is the key that went down.
#include "input/keyboard.h"
#include "input/keyboard_reset.h"

#include "platform/bios.h"
#include "platform/hardware.h"

volatile uint8_t KeyStateTable[256];

const char* const KeyNameTable[256] = {
    // 0x00-0x0F
    "", "ESC", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Backspace", "Tab",
    // 0x10-0x1F
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "Enter", "Left CTRL", "A", "S",
    // 0x20-0x2F
    "D", "F", "G", "H", "J", "K", "L", ";", "'", "~", "Left Shift", "\\", "Z", "X", "C", "V",
    // 0x30-0x3F
    "B", "N", "M", ",", ".", "/", "Right Shift", "*", "Left ALT", "Space", "Caps Lock", "F1", "F2", "F3",
    "F4", "F5",
    // 0x40-0x4F
    "F6", "F7", "F8", "F9", "F10", "Num Lock", "Scroll Lock", "Home", "Up Arrow", "PgUp", "Gray '-'",
    "Left Arrow", "Keypad 5", "Right Arrow", "Gray '+'", "End",
    // 0x50-0x5F
    "Down Arrow", "PgDn", "Ins", "Del", "", "", "", "F11", "F12", "", "", "", "", "", "", "",
    // 0x60-0x6F
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    // 0x70-0x7F
    "", "", "", "", "", "", "", "", "", "", "", "", "", "Either SHIFT", "Either ALT", "Either CTRL",
    // 0x80-0x8F
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    // 0x90-0x9F
    "", "", "", "", "", "", "", "", "", "", "", "", "Gray Enter", "Right CTRL", "", "",
    // 0xA0-0xAF
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    // 0xB0-0xBF
    "", "", "", "", "", "Gray '/'", "", "PrintScreen", "Right ALT", "", "", "", "", "", "", "",
    // 0xC0-0xCF
    "", "", "", "", "", "", "", "Gray Home", "Gray Up Arrow", "Gray PgUp", "", "Gray Left Arrow", "",
    "Gray Right Arrow", "", "Gray End",
    // 0xD0-0xDF
    "Gray Down Arrow", "Gray PgDn", "Gray Ins", "Gray Del", "", "", "", "", "", "", "", "", "", "", "", "",
    // 0xE0-0xEF
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    // 0xF0-0xFF
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};

namespace {

volatile uint8_t extendedPrefix = 0;
volatile uint16_t anyKeyPressed = 0;
volatile uint8_t lastKey = 0;
volatile uint16_t keyHandlerIsInstalled = 0;
InterruptHandler savedKeyVector = nullptr;

constexpr uint8_t heldBit = 0x01;
constexpr uint8_t counterStep = 2;

constexpr uint8_t keyLeftShift = 0x2A, keyRightShift = 0x36;
constexpr uint8_t keyLeftAlt = 0x38, keyRightAlt = 0xB8;
constexpr uint8_t keyLeftCtrl = 0x1D, keyRightCtrl = 0x9D;
constexpr uint8_t keyPrintScreen = 0xB7;

uint8_t codeOf(uint16_t code) {
    return static_cast<uint8_t>(code & 0xFF);
}

// A pseudo-key is held while either key of its pair is held; its counter is then the sum of theirs.
void updatePseudoKey(uint8_t pseudo, uint8_t left, uint8_t right) {
    uint8_t l = KeyStateTable[left], r = KeyStateTable[right];
    if ((l | r) & heldBit)
        KeyStateTable[pseudo] = static_cast<uint8_t>((l & 0xFE) + (r & 0xFE) + 1);
    else
        KeyStateTable[pseudo] = static_cast<uint8_t>(KeyStateTable[pseudo] & ~heldBit);
}

} // namespace

void keyInterruptHandler() {
    uint8_t b = inportb(0x60);
    // The BIOS handles the same byte in full: shift states, its buffer, system keys and the
    // acknowledgements to the keyboard and interrupt controllers.
    if (savedKeyVector != nullptr) savedKeyVector();
    disableInterrupts();
    if (b < 0x80) {
        uint8_t code = extendedPrefix ? static_cast<uint8_t>(b + 0x80) : b;
        extendedPrefix = 0;
        KeyStateTable[code] = static_cast<uint8_t>((KeyStateTable[code] + counterStep) | heldBit);
        anyKeyPressed = 1;
        lastKey = code;
    } else if (b == 0xE0) {
        extendedPrefix = 1;
    } else {
        uint8_t code = b;
        if (!extendedPrefix)
            code = static_cast<uint8_t>(b - 0x80);
        else if (b == 0xAA) // E0 AA ends the release of PrintScreen
            KeyStateTable[keyPrintScreen] = static_cast<uint8_t>(KeyStateTable[keyPrintScreen] & ~heldBit);
        KeyStateTable[code] = static_cast<uint8_t>(KeyStateTable[code] & ~heldBit);
        extendedPrefix = 0;
    }
    updatePseudoKey(keyEitherShift, keyLeftShift, keyRightShift);
    updatePseudoKey(keyEitherAlt, keyLeftAlt, keyRightAlt);
    updatePseudoKey(keyEitherCtrl, keyLeftCtrl, keyRightCtrl);
    // No characters pile up in the BIOS buffer while the module is installed.
    pokeWord(biosDataSegment, bdaKeyBufferHead, peekWord(biosDataSegment, bdaKeyBufferTail));
    enableInterrupts();
}

void installKeyHandler() {
    if (keyHandlerIsInstalled) return;
    savedKeyVector = getInterruptVector(keyboardInterrupt);
    setInterruptVector(keyboardInterrupt, keyInterruptHandler);
    setCtrlBreakHandler(breakHandler);
    for (volatile uint8_t& state : KeyStateTable)
        state = 0;
    keyHandlerIsInstalled = 1;
}

void removeKeyHandler() {
    if (keyHandlerIsInstalled) setInterruptVector(keyboardInterrupt, savedKeyVector);
    keyHandlerIsInstalled = 0;
}

int breakHandler() {
    removeKeyHandler();
    return 0;
}

uint8_t isKeyHeld(uint16_t code) {
    hardwarePoll();
    return KeyStateTable[codeOf(code)] & heldBit;
}

void releaseKey(uint16_t code) {
    uint8_t key = codeOf(code);
    KeyStateTable[key] = static_cast<uint8_t>(KeyStateTable[key] & ~heldBit);
    if (key == lastKey) anyKeyPressed = 0;
}

uint8_t takeAnyKeyPressed() {
    bool enabled = interruptsEnabled();
    disableInterrupts();
    uint8_t pressed = anyKeyPressed ? 1 : 0;
    anyKeyPressed = 0;
    restoreInterruptFlag(enabled);
    if (!pressed) hardwarePoll();
    return pressed;
}

uint8_t lastKeyPressed() {
    return lastKey;
}

void pressKey(uint16_t code) {
    uint8_t key = codeOf(code);
    bool enabled = interruptsEnabled();
    disableInterrupts();
    KeyStateTable[key] = static_cast<uint8_t>((KeyStateTable[key] + counterStep) | heldBit);
    anyKeyPressed = 1;
    restoreInterruptFlag(enabled);
}

uint8_t takePressCount(uint16_t code) {
    uint8_t key = codeOf(code);
    bool enabled = interruptsEnabled();
    disableInterrupts();
    uint8_t count = static_cast<uint8_t>(KeyStateTable[key] >> 1);
    KeyStateTable[key] = static_cast<uint8_t>(KeyStateTable[key] & heldBit);
    restoreInterruptFlag(enabled);
    if (count == 0) hardwarePoll();
    return count;
}

bool keyHandlerInstalled() {
    return keyHandlerIsInstalled != 0;
}

void keyboardModuleReset() {
    for (volatile uint8_t& state : KeyStateTable)
        state = 0;
    extendedPrefix = 0;
    anyKeyPressed = 0;
    lastKey = 0;
    keyHandlerIsInstalled = 0;
    savedKeyVector = nullptr;
}
