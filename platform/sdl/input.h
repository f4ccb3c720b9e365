// The window's events (input.cpp): keys to the keyboard controller, the window's close as an orderly end,
// exposure and size changes to the video, sticks to the game port.
#pragma once

#include <SDL.h>

// Takes every window event waiting; first is one already taken by a wait, or null. While the window's
// menu is open its events go to the menu (menu.h), and once the events are taken an opened menu runs.
void inputPumpEvents(const SDL_Event* first);
// Opens the window's menu: the program is first given the release of every key and pad button it holds,
// so that none sticks while it is paused, and their own later releases are not passed on.
void inputOpenMenu();
// The menu closed: keys still held from it reach the program neither with their repeats nor their
// release, and the game port reads the buttons held from it as released until they are let go.
void inputMenuClosed();
