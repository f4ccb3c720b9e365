// The keyboard interrupt module: while installed, its handler on interrupt 9 keeps the state of every key
// (held, and how often it went down), the last key that went down and whether any key went down, and the
// name of every key code.
//
// Key codes: 0x01..0x7C the set-1 make code of a key sent without prefix; 0x80 plus the make code for keys
// sent after an E0 prefix (gray cursor block, right Ctrl and Alt, keypad Enter and '/', PrintScreen);
// 0x7D, 0x7E, 0x7F the pseudo-keys for either Shift, either Alt and either Ctrl.
#pragma once

#include <cstdint>

// Per key code: bit 0 held, bits 1..7 the press counter (modulo 128).
extern volatile uint8_t KeyStateTable[256];
// The printable name of every key code; "" for codes without a name.
extern const char* const KeyNameTable[256];

constexpr uint8_t keyEsc = 0x01;
constexpr uint8_t keyEitherShift = 0x7D;
constexpr uint8_t keyEitherAlt = 0x7E;
constexpr uint8_t keyEitherCtrl = 0x7F;

// The handler in interrupt 9 while the module is installed: passes the byte on to the previous handler,
// then records it and empties the BIOS keyboard buffer.
void keyInterruptHandler();
// Takes over interrupt 9 and clears KeyStateTable; nothing happens when already installed.
void installKeyHandler();
// Gives interrupt 9 back to the previous handler (if installed) and clears the installed flag.
void removeKeyHandler();
// The Ctrl-Break handler: removes the module and answers that the program is to end.
int breakHandler();

// 1 while the key is held, else 0.
uint8_t isKeyHeld(uint16_t code);
// Forgets that the key is held (its counter stays); for the last key pressed, also the "any key" flag.
void releaseKey(uint16_t code);
// 1 when a key went down since the last call, else 0; the flag is cleared.
uint8_t takeAnyKeyPressed();
// The key code of the last key that went down.
uint8_t lastKeyPressed();
// Acts as if the key went down (the last key stays as it was).
void pressKey(uint16_t code);
// The key's press counter (0..127); the counter is set to 0, the held bit stays.
uint8_t takePressCount(uint16_t code);

// True while the handler is in interrupt 9.
bool keyHandlerInstalled();
