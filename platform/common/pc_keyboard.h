// The PC keyboard: set-1 make codes by name, the byte sequences a key sends (PrintScreen and Pause
// included), and which key of the US layout types which character. The machine core's BIOS translation,
// the simulator's scripts and the key maps of the backends all take these facts from here.
#pragma once

#include "platform/hardware.h" // keyBreakBit

#include <cstdint>

// Gray keys send extendedPrefix before their make or break code.
constexpr uint8_t extendedPrefix = 0xE0;

// Make codes of the keys the code names (the letters, digits and punctuation come from the layout below).
constexpr uint8_t scanEsc = 0x01;
constexpr uint8_t scanDigit1 = 0x02; // 1..9, 0 follow in order
constexpr uint8_t scanMinus = 0x0C;
constexpr uint8_t scanEquals = 0x0D;
constexpr uint8_t scanBackspace = 0x0E;
constexpr uint8_t scanTab = 0x0F;
constexpr uint8_t scanLeftBracket = 0x1A;
constexpr uint8_t scanRightBracket = 0x1B;
constexpr uint8_t scanEnter = 0x1C; // also keypad Enter, after E0
constexpr uint8_t scanCtrl = 0x1D;  // the right one after E0
constexpr uint8_t scanLeftShift = 0x2A;
constexpr uint8_t scanBackslash = 0x2B;
constexpr uint8_t scanSlash = 0x35; // also keypad '/', after E0
constexpr uint8_t scanRightShift = 0x36;
constexpr uint8_t scanKeypadStar = 0x37;
constexpr uint8_t scanAlt = 0x38; // the right one after E0
constexpr uint8_t scanSpace = 0x39;
constexpr uint8_t scanCapsLock = 0x3A;
constexpr uint8_t scanF1 = 0x3B; // F1..F10 follow in order
constexpr uint8_t scanF6 = 0x40;
constexpr uint8_t scanF10 = 0x44;
constexpr uint8_t scanNumLock = 0x45;
constexpr uint8_t scanScrollLock = 0x46;
// The keypad; the gray cursor block sends the same codes after E0.
constexpr uint8_t scanHome = 0x47;
constexpr uint8_t scanUp = 0x48;
constexpr uint8_t scanPageUp = 0x49;
constexpr uint8_t scanKeypadMinus = 0x4A;
constexpr uint8_t scanLeft = 0x4B;
constexpr uint8_t scanKeypadCentre = 0x4C;
constexpr uint8_t scanRight = 0x4D;
constexpr uint8_t scanKeypadPlus = 0x4E;
constexpr uint8_t scanEnd = 0x4F;
constexpr uint8_t scanDown = 0x50;
constexpr uint8_t scanPageDown = 0x51;
constexpr uint8_t scanInsert = 0x52;
constexpr uint8_t scanDelete = 0x53;
constexpr uint8_t scanSysReq = 0x54;   // Alt+PrintScreen
constexpr uint8_t scanIsoExtra = 0x56; // the ISO key left of Z
constexpr uint8_t scanF11 = 0x57;
constexpr uint8_t scanF12 = 0x58;
// The three keys of 104-key keyboards, all after E0.
constexpr uint8_t scanLeftWindows = 0x5B;
constexpr uint8_t scanRightWindows = 0x5C;
constexpr uint8_t scanMenu = 0x5D;

// The bytes one key sends when it goes down or up: at most six (Pause).
struct KeyBytes {
    int count;
    uint8_t bytes[6];
};

// What a key sends when pressed (make) or released (break); extended keys send E0 first.
KeyBytes pcKeyBytes(uint8_t make, bool extended, bool pressed);

// PrintScreen sends E0 2A E0 37 on press and E0 B7 E0 AA on release.
KeyBytes printScreenBytes(bool pressed);

// Pause sends E1 1D 45 E1 9D C5 on press and nothing on release.
KeyBytes pauseBytes(bool pressed);

// The character the US layout gives for a make code 00h-39h, with or without Shift (Caps Lock aside);
// 0 where the key gives no character (Shift, Ctrl, Alt, Shift+Tab) or the code is out of that range.
uint8_t usLayoutCharacter(uint8_t make, bool shifted);

// The character of a keypad key 47h-53h with Num Lock on, 0 for other codes.
uint8_t usKeypadCharacter(uint8_t make);

// The key and Shift state that type a character on the US layout: the printable ASCII characters and
// Esc, Backspace, Tab and Enter. A character that two keys give (the keypad's '*') comes from the main
// block. Returns false for characters no key types.
bool usLayoutKey(uint8_t character, uint8_t* make, bool* shifted);

// The make code of the US-layout key that types an ASCII character (0x20-0x7E), 0 for others.
uint8_t asciiScanCode(uint8_t character);
