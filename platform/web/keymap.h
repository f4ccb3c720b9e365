// Pure key translation of the web backend: the physical key a browser names in KeyboardEvent.code to
// the bytes a PC keyboard sends in scan-code set 1. Kept free of Emscripten so that native tests can
// check the table.
#pragma once

#include "platform/pc/pc_keyboard.h"

#include <cstdint>

// What the key named code ("KeyA", "ArrowUp", "NumpadEnter", ...) sends when pressed (make) or released
// (break). Keys the PC keyboard does not have send nothing (count 0); Pause sends its whole sequence on
// press and nothing on release; PrintScreen sends its E0 2A E0 37 pair.
KeyBytes webKeyBytes(const char* code, bool pressed);

// True for keys whose typed character the BIOS must not take from the layout: Enter, Esc, Backspace,
// Tab and the cursor keys keep the PC's own codes whatever the browser reports as their key.
bool webIsControlKey(const char* code);
