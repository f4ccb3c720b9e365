// The PC keyboard: set-1 make codes by name, the byte sequences a key sends (PrintScreen and Pause
// included), and which key of the US layout types which character. The machine core's BIOS translation,
// the simulator's scripts and the key maps of the backends all take these facts from here.
#pragma once

#include "platform/hardware.h" // keyBreakBit

#include <cstdint>

// Gray keys send extendedPrefix before their make or break code.
constexpr uint8_t extendedPrefix = 0xE0;
// Pause sends its sequence behind this prefix.
constexpr uint8_t pausePrefix = 0xE1;

// A physical key of the PC keyboard: its name (the simulator's scripts and the key tables of the backends
// use it), its set-1 make code, and whether it sends extendedPrefix first (the gray keys).
struct PcKey {
    const char* name;
    uint8_t make;
    bool extended;
};

// Every key of the 101/102/104-key keyboard but PrintScreen and Pause, whose sequences are their own
// (printScreenBytes, pauseBytes). Each make code is written here and nowhere else.
inline constexpr PcKey PcKeys[] = {
    // The main block, in code order.
    {"esc", 0x01, false},
    {"1", 0x02, false},
    {"2", 0x03, false},
    {"3", 0x04, false},
    {"4", 0x05, false},
    {"5", 0x06, false},
    {"6", 0x07, false},
    {"7", 0x08, false},
    {"8", 0x09, false},
    {"9", 0x0A, false},
    {"0", 0x0B, false},
    {"minus", 0x0C, false},
    {"equals", 0x0D, false},
    {"backspace", 0x0E, false},
    {"tab", 0x0F, false},
    {"q", 0x10, false},
    {"w", 0x11, false},
    {"e", 0x12, false},
    {"r", 0x13, false},
    {"t", 0x14, false},
    {"y", 0x15, false},
    {"u", 0x16, false},
    {"i", 0x17, false},
    {"o", 0x18, false},
    {"p", 0x19, false},
    {"lbracket", 0x1A, false},
    {"rbracket", 0x1B, false},
    {"enter", 0x1C, false},
    {"lctrl", 0x1D, false},
    {"a", 0x1E, false},
    {"s", 0x1F, false},
    {"d", 0x20, false},
    {"f", 0x21, false},
    {"g", 0x22, false},
    {"h", 0x23, false},
    {"j", 0x24, false},
    {"k", 0x25, false},
    {"l", 0x26, false},
    {"semicolon", 0x27, false},
    {"quote", 0x28, false},
    {"backquote", 0x29, false},
    {"lshift", 0x2A, false},
    {"backslash", 0x2B, false},
    {"z", 0x2C, false},
    {"x", 0x2D, false},
    {"c", 0x2E, false},
    {"v", 0x2F, false},
    {"b", 0x30, false},
    {"n", 0x31, false},
    {"m", 0x32, false},
    {"comma", 0x33, false},
    {"period", 0x34, false},
    {"slash", 0x35, false},
    {"rshift", 0x36, false},
    {"kpstar", 0x37, false},
    {"lalt", 0x38, false},
    {"space", 0x39, false},
    {"capslock", 0x3A, false},
    {"f1", 0x3B, false},
    {"f2", 0x3C, false},
    {"f3", 0x3D, false},
    {"f4", 0x3E, false},
    {"f5", 0x3F, false},
    {"f6", 0x40, false},
    {"f7", 0x41, false},
    {"f8", 0x42, false},
    {"f9", 0x43, false},
    {"f10", 0x44, false},
    {"numlock", 0x45, false},
    {"scrolllock", 0x46, false},
    // The keypad; the gray cursor block below sends the same codes after E0.
    {"kp7", 0x47, false},
    {"kp8", 0x48, false},
    {"kp9", 0x49, false},
    {"kpminus", 0x4A, false},
    {"kp4", 0x4B, false},
    {"kp5", 0x4C, false},
    {"kp6", 0x4D, false},
    {"kpplus", 0x4E, false},
    {"kp1", 0x4F, false},
    {"kp2", 0x50, false},
    {"kp3", 0x51, false},
    {"kp0", 0x52, false},
    {"kpperiod", 0x53, false},
    {"sysreq", 0x54, false}, // Alt+PrintScreen
    {"iso", 0x56, false},    // the ISO key left of Z
    {"f11", 0x57, false},
    {"f12", 0x58, false},
    // The gray keys, after E0.
    {"kpenter", 0x1C, true},
    {"rctrl", 0x1D, true},
    {"kpslash", 0x35, true},
    {"ralt", 0x38, true},
    {"home", 0x47, true},
    {"up", 0x48, true},
    {"pgup", 0x49, true},
    {"left", 0x4B, true},
    {"right", 0x4D, true},
    {"end", 0x4F, true},
    {"down", 0x50, true},
    {"pgdn", 0x51, true},
    {"ins", 0x52, true},
    {"del", 0x53, true},
    // The three keys of 104-key keyboards.
    {"lwin", 0x5B, true},
    {"rwin", 0x5C, true},
    {"menu", 0x5D, true},
};

// The index in PcKeys of the key of that name, or -1. (An index, not a pointer, so that the sanitizer
// builds can still evaluate it at compile time.)
constexpr int pcKeyIndex(const char* name) {
    int index = 0;
    for (const PcKey& key : PcKeys) {
        const char* a = key.name;
        const char* b = name;
        while (*a != 0 && *a == *b)
            ++a, ++b;
        if (*a == *b) return index;
        ++index;
    }
    return -1;
}

// The key of that name in PcKeys, or nullptr.
inline const PcKey* findPcKey(const char* name) {
    int index = pcKeyIndex(name);
    return index < 0 ? nullptr : &PcKeys[index];
}

// The key of that name; for the tables written in names, where a name PcKeys lacks stops the build.
constexpr const PcKey& pcKey(const char* name) {
    int index = pcKeyIndex(name);
    if (index < 0) throw "no PC key of that name";
    return PcKeys[index];
}

// Make codes of the keys the code names.
constexpr uint8_t scanEsc = pcKey("esc").make;
constexpr uint8_t scanDigit1 = pcKey("1").make; // 1..9, 0 follow in order
constexpr uint8_t scanMinus = pcKey("minus").make;
constexpr uint8_t scanEquals = pcKey("equals").make;
constexpr uint8_t scanBackspace = pcKey("backspace").make;
constexpr uint8_t scanTab = pcKey("tab").make;
constexpr uint8_t scanLeftBracket = pcKey("lbracket").make;
constexpr uint8_t scanRightBracket = pcKey("rbracket").make;
constexpr uint8_t scanEnter = pcKey("enter").make; // also keypad Enter, after E0
constexpr uint8_t scanCtrl = pcKey("lctrl").make;  // the right one after E0
constexpr uint8_t scanLeftShift = pcKey("lshift").make;
constexpr uint8_t scanBackslash = pcKey("backslash").make;
constexpr uint8_t scanSlash = pcKey("slash").make; // also keypad '/', after E0
constexpr uint8_t scanRightShift = pcKey("rshift").make;
constexpr uint8_t scanKeypadStar = pcKey("kpstar").make;
constexpr uint8_t scanAlt = pcKey("lalt").make; // the right one after E0
constexpr uint8_t scanSpace = pcKey("space").make;
constexpr uint8_t scanCapsLock = pcKey("capslock").make;
constexpr uint8_t scanF1 = pcKey("f1").make; // F1..F10 follow in order
constexpr uint8_t scanF6 = pcKey("f6").make;
constexpr uint8_t scanF10 = pcKey("f10").make;
constexpr uint8_t scanNumLock = pcKey("numlock").make;
constexpr uint8_t scanScrollLock = pcKey("scrolllock").make;
// The keypad; the gray cursor block sends the same codes after E0.
constexpr uint8_t scanHome = pcKey("home").make;
constexpr uint8_t scanUp = pcKey("up").make;
constexpr uint8_t scanPageUp = pcKey("pgup").make;
constexpr uint8_t scanKeypadMinus = pcKey("kpminus").make;
constexpr uint8_t scanLeft = pcKey("left").make;
constexpr uint8_t scanKeypadCentre = pcKey("kp5").make;
constexpr uint8_t scanRight = pcKey("right").make;
constexpr uint8_t scanKeypadPlus = pcKey("kpplus").make;
constexpr uint8_t scanEnd = pcKey("end").make;
constexpr uint8_t scanDown = pcKey("down").make;
constexpr uint8_t scanPageDown = pcKey("pgdn").make;
constexpr uint8_t scanInsert = pcKey("ins").make;
constexpr uint8_t scanDelete = pcKey("del").make;
constexpr uint8_t scanF11 = pcKey("f11").make;
constexpr uint8_t scanF12 = pcKey("f12").make;

// The bytes one key sends when it goes down or up: at most six (Pause).
struct KeyBytes {
    int count;
    uint8_t bytes[6];
};

// What a key sends when pressed (make) or released (break); extended keys send E0 first.
KeyBytes pcKeyBytes(uint8_t make, bool extended, bool pressed);
KeyBytes pcKeyBytes(const PcKey& key, bool pressed);

// True for the keys whose typed text the BIOS must not take from the player's layout: Enter (either),
// Esc, Backspace, Tab and the gray arrows keep the PC's own codes whatever character the host reports.
bool pcKeyTakesNoText(const PcKey& key);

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
