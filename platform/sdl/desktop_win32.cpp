// The desktop under the window on Windows: SDL's windows driver, sharp at any DPI scaling, and the sleeps
// of the wait.
#include "platform/sdl/desktop.h"

#include <SDL.h>

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// The sleeps' timer: a high-resolution one where Windows has it (Windows 10 1803 on), which meets a frame
// start within tens of microseconds rather than at the next tick of the system clock.
HANDLE sleepTimer() {
    static HANDLE timer = [] {
        HANDLE made =
            CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        return made != nullptr ? made : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    return timer;
}

} // namespace

const char* desktopVideoDrivers(bool* session) {
    // The desktop is always there; nothing to wait for when it refuses.
    *session = false;
    return "windows";
}

void desktopBeforeVideo() {
    // The window's pixels are the screen's: Windows does not stretch a blurred copy at 125 % or 150 %
    // scaling; the picture is scaled to the window by the program's own scaling mode.
    // (The programs' manifest says the same; the hint covers a program built without it.)
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
}

void desktopAfterVideo() {}

void desktopVideoUp() {
    // No raw events are read here.
}

bool desktopTakeRawEvent(const SDL_SysWMmsg* /*message*/) {
    return false;
}

void desktopWatchWindow(SDL_Window* /*window*/) {}

void desktopForgetWindow() {}

bool desktopLost() {
    // A Windows desktop does not go away under a running program.
    return false;
}

SDL_Renderer* desktopSoftwareRenderer(SDL_Window* /*window*/) {
    // SDL's software renderer draws to a Windows window (GDI) itself.
    return nullptr;
}

void desktopDrawBegin(SDL_Renderer* /*renderer*/) {}

void desktopDrawEnd(SDL_Renderer* /*renderer*/) {}

void desktopRendererDestroyed(SDL_Renderer* /*renderer*/) {}

bool desktopPlacesWindows() {
    return true;
}

bool desktopHasEventWait() {
    return true;
}

// The wait is on the thread's message queue (where the window's events arrive) and the sleeps' timer,
// after every event already there was taken: SDL's own wait would sleep in whole milliseconds of the
// system's timer, a frame start then met up to several milliseconds late.
DesktopWake desktopWaitForEvents(int64_t timeUs) {
    HANDLE timer = sleepTimer();
    LARGE_INTEGER due;
    due.QuadPart = -timeUs * 10; // relative, in 100 ns steps
    if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        return DesktopWake::unable;
    return MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
                   WAIT_OBJECT_0 + 1
               ? DesktopWake::events
               : DesktopWake::timeOut;
}

// An end request is seen at the latest when the sleep ends: the backend never sleeps longer than a tenth
// of a second at a time.
void desktopSleepUs(int64_t timeUs) {
    if (timeUs <= 0) return;
    HANDLE timer = sleepTimer();
    LARGE_INTEGER due;
    due.QuadPart = -timeUs * 10; // relative, in 100 ns steps
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(timer, INFINITE);
        return;
    }
    Sleep(static_cast<DWORD>((timeUs + 999) / 1000));
}
