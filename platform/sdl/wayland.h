// What the window needs of Wayland itself, below SDL's Wayland driver (wayland.cpp): a software renderer
// whose pictures reach the compositor through shared memory (wl_shm), since SDL gives a Wayland window no
// framebuffer of its own for its software renderer. Only desktop_posix.cpp uses it.
#pragma once

#include <SDL.h>

// A software renderer for a window of SDL's Wayland driver: SDL's software renderer drawing into a
// picture of the window's size, which waylandDrawEnd hands to the compositor in a shared-memory buffer
// (no GL). Null for a window of another driver, or when the compositor's shared memory cannot be had
// (SDL's error then says why). One such renderer at a time: the one before must have been destroyed.
SDL_Renderer* waylandSoftwareRenderer(SDL_Window* window);
// Before drawing a picture with that renderer: it draws into a picture of the window's size in pixels at
// this moment (made anew after a resize: its old content is gone). Nothing for any other renderer.
void waylandDrawBegin(SDL_Renderer* renderer);
// After SDL_RenderPresent: the picture drawn is copied into a buffer the compositor holds no longer and
// shown with the window's surface. It never waits for the compositor: where it holds every buffer, a new
// one is made, up to three. Nothing for any other renderer.
void waylandDrawEnd(SDL_Renderer* renderer);
// After that renderer was destroyed (SDL_DestroyRenderer, before its window): the buffers, the
// connection's objects of its own and the renderer's surface are let go. Nothing for any other renderer.
void waylandRendererDestroyed(SDL_Renderer* renderer);
