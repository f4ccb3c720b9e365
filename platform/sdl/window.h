// The window's own part (window.cpp), as the picture (picture.cpp) uses it: the one SDL window with its
// renderer, whether the display is still there, and the notice over the picture. What the backend calls is
// in video.h.
#pragma once

#include <SDL.h>

// Opens the window with its renderer and the picture's textures if it is not open; false when no window
// can be made (no display, or it went away).
bool windowEnsure();
// Closes the window (remembering its place), its notice and the picture's textures with it.
void windowDestroy();
// True once the display went away: the window is forgotten and no SDL video call is made again.
bool windowGone();
// The window and its renderer (null while none is open), and the pixel layout of the picture's textures.
SDL_Window* windowSdl();
SDL_Renderer* windowRenderer();
Uint32 windowTextureFormat();
// Puts text (8x8 characters, white on black) over the picture for a moment, and shows it at once.
void windowShowNotice(const char* text);
// Draws the notice, if one is on show, at the bottom left of the picture at picture (in the picture's own
// pixel size, whole multiples of it).
void windowDrawNotice(const SDL_Rect& picture);
