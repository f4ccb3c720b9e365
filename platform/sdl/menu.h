// The window's menu (menu.cpp, with its model in menu_model.h): opened by the menu key (Ctrl+F1 by
// default) or a game controller's menu button (the guide), drawn by the window over the picture at the
// window's own resolution, never into the frame buffer, a recording or a screenshot. While it is open the
// program is paused: its clock stands still, and no key, button or stick change reaches it.
#pragma once

#include <SDL.h>

bool menuIsOpen();
// Opens the menu. The caller has already given the program the release of every key and button it held
// (input.cpp and gamepad.cpp do); the menu runs once the events taken with the opening are handled.
void menuOpen();
// Runs the open menu until it closes: holds the program's clock, takes the window's events (which
// input.cpp hands to the menu while it is open) and draws; on closing, what was held in the menu is kept
// from the program until released, and the clock goes on from where it stood. A menu that the events it
// opened with closed again ends the same way at once. Does nothing when no menu was opened or one already
// runs (the events it takes come through here again).
void menuRunIfOpen();
// Closes the menu (its key or button pressed again); it ends its run at once.
void menuClose();
// A key went down in the menu (repeats included).
void menuKeyDown(const SDL_KeyboardEvent& key);
// A game controller's control went down in the menu; menuButton when the control is the pad's menu button.
void menuPadButton(int control, bool menuButton);
// The pointer moved to (x, y), or a mouse button went down there, in the window.
void menuMouseMoved(int x, int y);
void menuMouseButton(int x, int y, uint8_t button);
// Draws the open menu over what the renderer holds (a width x height output); nothing when closed.
void menuDrawOver(SDL_Renderer* renderer, int width, int height);
