// Game controllers' buttons and triggers as keys of the PC keyboard (gamepad.cpp, with the pad map of the
// window settings).
#pragma once

#include <SDL.h>

#include <cstdint>

// A game controller's button (or trigger, as padLeftTrigger / padRightTrigger) went down or up: it types
// what the pad map of the settings gives it.
void padControl(SDL_JoystickID id, int control, bool pressed);
// A trigger moved: past half its travel it is pressed, back under a quarter released.
void padTrigger(SDL_JoystickID id, int axis, int16_t value);
// A controller went away: the keys it held are released.
void padStickRemoved(SDL_JoystickID id);
// A key was typed on the keyboard: the letter dial's next letter is a new one.
void padDialEnd();
// The window's menu opens: every key a control holds is released, and the controls held type nothing
// more (their release included). While the menu is open the controls go to it and type nothing.
void padMenuOpened();
