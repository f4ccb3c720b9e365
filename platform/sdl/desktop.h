// The desktop under the window, one file per host (desktop_posix.cpp with x11.cpp, desktop_win32.cpp):
// the video drivers to try, what SDL's video start-up needs set around it, the connection the wait sleeps
// on, and sleeps that an end request ends early.
#pragma once

#include <SDL.h>

#include <cstdint>

// The video drivers SDL tries when the player named none (SDL_VIDEODRIVER), and whether a desktop session
// is there whose display may take a moment to answer (the start then tries again for a while).
const char* desktopVideoDrivers(bool* session);
// Around SDL's video start-up: what the host's desktop needs set first (X11's error handlers and compose
// cache, the application's class, no D-Bus session bus searched for where none is known; Windows' DPI
// awareness), and the environment as it was afterwards, for the programs started later.
void desktopBeforeVideo();
void desktopAfterVideo();
// SDL's video is up, before the first window: the desktop's raw window events are switched on (X11's tell
// which keys were down as the window got the focus).
void desktopVideoUp();
// A window was made / SDL's video is about to close: the connection to the desktop is watched or
// forgotten (X11).
void desktopWatchWindow(SDL_Window* window);
void desktopForgetWindow();
// True once the connection to the desktop broke (the X server ended): from then on nothing may call into
// SDL's video.
bool desktopLost();
// A software renderer of the desktop's own, for a window that SDL's software renderer cannot draw to: SDL's
// Wayland driver gives a window no framebuffer, so there SDL's software renderer draws into pictures shown
// through the compositor's shared memory (wayland.cpp). Null where SDL's own software renderer draws to the
// window (X11, Windows, the console's display) or the desktop's could not be made.
SDL_Renderer* desktopSoftwareRenderer(SDL_Window* window);
// Around each picture drawn, with any renderer: before it, the desktop's renderer draws into a picture of
// the window's size at that moment; after SDL_RenderPresent, it shows that picture. Nothing for another
// renderer.
void desktopDrawBegin(SDL_Renderer* renderer);
void desktopDrawEnd(SDL_Renderer* renderer);
// After a renderer was destroyed: what the desktop held for it is let go.
void desktopRendererDestroyed(SDL_Renderer* renderer);
// True when the desktop's driver lets a program place its windows (not Wayland).
bool desktopPlacesWindows();
// Takes a raw event of the desktop (SDL's window-manager event) as it is polled: true when it is the
// press of a key that was already down as the window last got the focus (the SDL key press that follows
// is that key's); false for any other and where the desktop reads none.
bool desktopTakeRawEvent(const SDL_SysWMmsg* message);
// True when the desktop has a connection of its own that the wait sleeps on for the window's events (the
// X connection's socket, Windows' message queue) rather than through SDL.
bool desktopHasEventWait();
// How a sleep on that connection ended: events came; the time ran out (or an end request ended it
// early, or the connection is gone); or it could not sleep there, and the caller waits through SDL.
enum class DesktopWake { events, timeOut, unable };
// Sleeps up to timeUs for the window's events on that connection; takes none of them.
DesktopWake desktopWaitForEvents(int64_t timeUs);
// Sleeps timeUs, or less when an end request arrives.
void desktopSleepUs(int64_t timeUs);
