// The control redefinition: the six game controls get new keys, pressed one after the other with the
// keyboard module installed, then tried out and accepted or cancelled.
#pragma once

#include <cstdint>

// The control names in control order: up, down, left, right, left action, right action.
extern const char* const ControlNameTable[6];
// The key codes the game keeps for its own commands; never given to a control.
extern const uint8_t ReservedKeyList[15];

// Runs in the options panel; replaces controlKeys of Settings only when the player accepts. The keyboard
// module is removed on every way out.
void redefineControls();
