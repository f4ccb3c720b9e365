// Pure key translation of the SDL backend: SDL scancodes (physical key positions) to the bytes a PC
// keyboard sends in scan-code set 1.
#pragma once

#include "platform/pc/pc_keyboard.h"

#include <SDL_scancode.h>

#include <cstdint>

// The PC key at the scancode's place, nullptr for keys the PC keyboard lacks (and for PrintScreen and
// Pause, which send sequences of their own).
const PcKey* scancodePcKey(SDL_Scancode scancode);

// What the key sends in scan-code set 1 when pressed (make) or released (break). Keys the PC keyboard
// does not have send nothing (count 0); Pause sends its whole sequence on press and nothing on release.
KeyBytes scancodeKeyBytes(SDL_Scancode scancode, bool pressed);
