// Pure key translations of the SDL backend: SDL scancodes (physical key positions) to the bytes a PC
// keyboard sends in scan-code set 1, and terminal input bytes to keys.
#pragma once

#include "platform/pc_keyboard.h"

#include <SDL_scancode.h>

#include <cstdint>

// What the key sends in scan-code set 1 when pressed (make) or released (break). Keys the PC keyboard
// does not have send nothing (count 0); Pause sends its whole sequence on press and nothing on release.
KeyBytes scancodeKeyBytes(SDL_Scancode scancode, bool pressed);

// One key typed on a terminal.
struct TerminalKey {
    uint8_t scanCode;  // set-1 make code, 0 when the bytes name no key of the PC keyboard
    bool extended;     // sent after an E0 prefix (the gray cursor block)
    uint8_t character; // the character for the BIOS to store, 0 to let its own table decide
};

// Decodes the key at the start of bytes[0..count). Returns how many bytes it took, or 0 when the bytes
// are only the beginning of a sequence that may still go on; with complete set no more bytes will come,
// so a lone ESC is the Esc key and an unfinished sequence is dropped. Bytes that form no known key are
// taken with a key of scan code 0.
int decodeTerminalKey(const uint8_t* bytes, int count, bool complete, TerminalKey* key);
