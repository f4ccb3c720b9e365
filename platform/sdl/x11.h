// What the desktop on POSIX needs of Xlib itself, below SDL's X11 driver (x11.cpp): its handling of protocol
// errors and of a lost connection, the socket the wait sleeps on, the compose cache, and the raw key events
// that tell which keys were held as the window got the focus. Only desktop_posix.cpp uses it.
#pragma once

#include <SDL.h>

// X protocol errors (a request naming a window already gone) are reported on standard error instead of
// ending the program, as Xlib's own handler would; a lost connection is noted (x11ConnectionLost) rather
// than ending the process, once x11WatchConnection has seen SDL's connection. Called before SDL opens its X
// connections.
void x11ReportErrors();
// Takes SDL's X connection from its window (the first one made): a loss of it no longer ends the process,
// and its socket is what the wait loop sleeps on. Nothing for a window of another driver.
void x11WatchConnection(SDL_Window* window);
// Before SDL closes its connection.
void x11ForgetConnection();
// True once the connection to the X server broke: from then on nothing may call into Xlib (or SDL's video).
bool x11ConnectionLost();
// The socket of SDL's X connection, -1 when none is watched (another driver) or it is lost.
int x11ConnectionSocket();
// Around SDL's video start-up: Xlib keeps the parsed compose table in a cache folder of the program's
// (unless the player named one), and the environment is as it was afterwards.
void x11UseComposeCache();
void x11ForgetComposeCache();
// Takes a raw X event of SDL's (its window-manager event), as it is polled: true when it is the press of a
// key that was already down as the window last got the focus.
bool x11TakeRawEvent(const SDL_SysWMmsg* message);
