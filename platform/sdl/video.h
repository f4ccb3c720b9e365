// The window's video, as the backend calls it: SDL video brought up once, the one window that shows the
// frame buffer or the in-window text console (window.cpp: the window, its renderer, fullscreen, its place,
// the notice over the picture), and the presentation of both with screenshots (picture.cpp). Where the
// picture goes in the window for each scaling mode is platform/pc/picture_rect.h.
#pragma once

#include "platform/machine/present.h"
#include "platform/pc/textscreen.h"
#include "platform/sdl/settings.h"

#include <SDL.h>

#include <cstdint>

// Brings SDL video up once; false when no display can show a window.
bool videoEnsure();
bool windowOpen();
Shows windowShows();
// Graphics mode: opens the window (if needed) for the frame buffer and shows it at the next frame start.
bool videoOpenGraphics();
// Back to text mode: closes the window; the text screen starts blank.
void videoCloseGraphics();
// Closes the window and SDL itself (before an exec and at the end).
void videoShutDown();
// True once the display went away (the X server ended): the window is forgotten, no SDL video call is
// made again, and the program is to end in order.
bool videoDisplayLost();
// Repaints the window from what it shows (after exposure or a size change).
void videoRedraw();
// True when the frame buffer or the DAC differs from what was shown last, or a present is forced.
bool videoFramePending();
void videoPresentFrame();
// The in-window text console: true when console text goes to the window.
bool consoleInWindow();
void videoTextClear();
void videoTextWrite(int colour, const char* text);
// Shows the text screen if it changed since it was last shown.
void videoPresentTextIfChanged();
// Makes sure the text screen is on show when the program waits for a key with nothing in the window.
void videoShowTextForKeyWait();
// The watch mode: shows screen as the window's text screen, in the window of the graphics screen if that
// is open (the window stays); false when no window can be made.
bool videoShowTextScreen(const TextScreen& screen);
// Reads the trace switches from the environment.
void videoStart();
// When the text screen next needs drawing by itself (the cursor's next blink).
int64_t videoNextTextChangeUs(int64_t nowUs);
// Desktop fullscreen on or off; the settings file remembers it.
void videoToggleFullscreen();
// After a size change: repaints, and remembers the window's size.
void videoWindowResized();
// The pointer moved to (x, y) in the window.
void videoMouseMoved(int x, int y);
// Saves the picture on show as a PNG, says where on standard error and shows a short notice over the
// picture (never in the frame buffer).
void videoScreenshot();
// When the notice on show is to go (-1: none); taking it away once that time has come.
int64_t videoNoticeEndUs();
void videoEndNoticeIfDue(int64_t nowUs);
bool videoAccelerated();
// Frames of the frame buffer shown so far.
int64_t videoFramesPresented();
// The size the picture is drawn into (the window's, in pixels).
void videoOutputSize(int* width, int* height);
const WindowSettings& videoSettings();
