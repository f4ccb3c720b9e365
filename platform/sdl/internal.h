// What the parts of the SDL backend share. Each part keeps its own state in one record in its own file:
//   backend.cpp   the clock, signals, backendWait's primitives for presentingWait, console and exec entry points
//   video.cpp     SDL video, the window, presentation of the frame and of the text screen
//   input.cpp     window events: keys, the window's close and exposure, stick events
//   gameport.cpp  joysticks and game controllers as the PC game port
//   gamepad.cpp   game controllers' buttons as keys (their map in padmap.cpp)
//   terminal.cpp  the terminal (terminal_win32.cpp the Windows console): raw mode, reading standard input;
//                 terminal_text.cpp, which both share: standard input's bytes as keys, console text as ANSI
//   watch.cpp     the watch mode: a session recording played in the window (START --watch)
#pragma once

#include "platform/pc/textscreen.h"
#include "platform/sdl/settings.h"

#include <SDL.h>

#include <cstdint>
#include <string>

// ---- backend.cpp -------------------------------------------------------------------------------------

// Microseconds since the program started.
int64_t sdlNowUs();
// Set by whatever handed input (a key, a stick change, an orderly end) to the machine during this wait;
// backendWait clears it on entry and returns early once it is set.
extern bool inputDelivered;
// Key presses taken from the window so far (releases and modifier keys not counted).
extern int keyPresses;
// Requests the orderly end and counts it as input, so that a wait returns at once.
void orderlyEnd();
// Takes a signal that arrived (as an orderly end); true when the program is to end.
bool sdlEndPending();
// Sleeps outside the wait loop (start-up retries); a signal ends the sleep early.
void sdlSleepMs(int ms);

// ---- watch.cpp ---------------------------------------------------------------------------------------

// True in the watch mode (platformWatch): the run shows a recording and is itself never recorded.
bool sdlWatching();

// ---- video.cpp ---------------------------------------------------------------------------------------

enum class Shows { nothing, text, graphics };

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
// Where the picture goes in a width x height window for a source picture shown at 4:3. In integer mode,
// when the 4:3 shape in whole multiples does not fit, fallback says what is shown instead: wholeRows,
// every source row the same whole number of rows high (as many as fit) and the width nearest 4:3 for that
// height; nearestShape, whole multiples on each axis, the shape nearest 4:3.
enum class IntegerFallback { wholeRows, nearestShape };
SDL_Rect pictureRect(Scaling scaling, int sourceWidth, int sourceHeight, int width, int height,
                     IntegerFallback fallback);

// ---- input.cpp ---------------------------------------------------------------------------------------

// Once SDL video is up, before the first window: the window events input.cpp needs are switched on.
void inputStart();
// Takes every window event waiting; first is one already taken by a wait, or null.
void inputPumpEvents(const SDL_Event* first);

// ---- desktop_posix.cpp, desktop_win32.cpp: the desktop under the window, one file per host ------------

// The video drivers SDL tries when the player named none (SDL_VIDEODRIVER), and whether a desktop session
// is there whose display may take a moment to answer (the start then tries again for a while).
const char* desktopVideoDrivers(bool* session);
// Around SDL's video start-up: what the host's desktop needs set first (X11's error handlers and compose
// cache, the application's class; Windows' DPI awareness), and the environment as it was afterwards.
void desktopBeforeVideo();
void desktopAfterVideo();
// A window was made / SDL's video is about to close: the connection to the desktop is watched or
// forgotten (X11).
void desktopWatchWindow(SDL_Window* window);
void desktopForgetWindow();
// True once the connection to the desktop broke (the X server ended): from then on nothing may call into
// SDL's video.
bool desktopLost();
// True when the desktop's driver lets a program place its windows (not Wayland).
bool desktopPlacesWindows();
// Sleeps up to timeUs for the window's events on the desktop's own connection, taking what came; false
// when the desktop has none to sleep on (the caller waits through SDL).
bool desktopWaitForEvents(int64_t timeUs);
// Sleeps timeUs, or less when an end request arrives.
void desktopSleepUs(int64_t timeUs);

// ---- x11.cpp (POSIX) ------------------------------------------------------------------------------------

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

// ---- gameport.cpp ------------------------------------------------------------------------------------

// Brings up the sticks once the window has shown its first frame: SDL's joystick start takes about a
// millisecond, which the first picture does not wait for. The window's text screen brings them up when it
// is first shown, for a controller's buttons at the first run's questions.
void gamePortStart();
bool gamePortAnyStick();
// Hands the sticks' state to the game port: always when force is set, otherwise only when it changed.
void gamePortUpdate(bool force);
void gamePortStickAdded(int deviceIndex);
void gamePortStickRemoved(SDL_JoystickID id);
// Closes every stick; the port then reads as absent.
void gamePortCloseAll();

// ---- gamepad.cpp -------------------------------------------------------------------------------------

// A game controller's button (or trigger, as padLeftTrigger / padRightTrigger) went down or up: it types
// what the pad map of the settings gives it.
void padControl(SDL_JoystickID id, int control, bool pressed);
// A trigger moved: past half its travel it is pressed, back under a quarter released.
void padTrigger(SDL_JoystickID id, int axis, int16_t value);
// A controller went away: the keys it held are released.
void padStickRemoved(SDL_JoystickID id);
// A key was typed on the keyboard: the letter dial's next letter is a new one.
void padDialEnd();

// ---- terminal.cpp or terminal_win32.cpp, with terminal_text.cpp ---------------------------------------

// Notes whether standard input and output are terminals and puts the terminal into raw mode.
void terminalStart();
bool stdinIsTerminal();
bool stdoutIsTerminal();
// Back to the terminal's own settings and colours.
void terminalRestore();
// Keys come from standard input when no window takes them: the terminal, or a pipe or file not at its end.
bool stdinIsInput();
// Waits up to timeoutMs for standard input and turns what came into keys.
void terminalTakeInput(int timeoutMs);
void terminalConsoleClear();
void terminalConsoleWrite(int colour, const char* text);
