// The picture's part (picture.cpp), as the window (window.cpp) uses it: the frame and text textures and the
// drawing of the window from them. What the backend calls is in video.h.
#pragma once

#include <SDL.h>

// Makes the frame and text textures for a new renderer, in the pixel layout format; false when one cannot
// be made (the window then closes, which destroys what was made).
bool pictureCreate(SDL_Renderer* renderer, Uint32 format);
// Destroys the textures (before their renderer goes); the window shows nothing.
void pictureDestroy();
// Forgets the textures without destroying them (the display went away under them).
void pictureForget();
// Draws the whole window: black borders, the picture on show by the scaling mode, the notice, and presents.
void pictureDraw();
// Where the picture on show goes in a window (or screen) of width x height.
SDL_Rect pictureRectNow(int width, int height);
