// The window's events (input.cpp): keys to the keyboard controller, the window's close as an orderly end,
// exposure and size changes to the video, sticks to the game port.
#pragma once

#include <SDL.h>

// Takes every window event waiting; first is one already taken by a wait, or null.
void inputPumpEvents(const SDL_Event* first);
