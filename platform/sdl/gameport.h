// Joysticks and game controllers as the PC game port (gameport.cpp).
#pragma once

#include <SDL.h>

// Brings up the sticks once the window has shown its first frame: SDL's joystick start takes about a
// millisecond, which the first picture does not wait for. The window's text screen brings them up when it
// is first shown, for a controller's buttons at the first run's questions.
void gamePortStart();
bool gamePortAnyStick();
// Hands the sticks' state to the game port: always when force is set, otherwise only when it changed.
void gamePortUpdate(bool force);
void gamePortStickAdded(int deviceIndex);
void gamePortStickRemoved(SDL_JoystickID id);
// From the next update on, the buttons held then read as released until they are let go (they were
// pressed in the window's menu).
void gamePortHoldPressedButtons();
// Closes every stick; the port then reads as absent.
void gamePortCloseAll();
