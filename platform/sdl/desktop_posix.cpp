// The desktop under the window on POSIX systems: X11 or Wayland (or the console's own display), what SDL's
// video start-up finds in the environment, the X connection the wait sleeps on, and sleeps that a signal
// ends early.
#include "platform/sdl/desktop.h"

#include "platform/sdl/wayland.h"
#include "platform/sdl/x11.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/stat.h>

namespace {

// The application's name to the desktop: the X11 window class and the Wayland app id, as the desktop
// entry (korvanthelm.desktop) gives it in StartupWMClass. SDL reads them from these variables as it starts.
constexpr const char* applicationId = "korvanthelm";
constexpr const char* windowClassVariables[] = {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"};

bool classSet[std::size(windowClassVariables)] = {};

// SDL connects to the D-Bus session bus as its video starts (for the screen saver and the input methods).
// Where no session bus is known (a bare X session, a kiosk), D-Bus would fork and exec dbus-launch to look
// for one on the X display and start a bus daemon that outlives the program: at each start and each
// hand-over, before the window. An address that D-Bus does not know makes the connection fail at once;
// SDL then keeps the screen awake through X itself and takes text through XIM.
constexpr const char* sessionBusVariable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* noSessionBus = "disabled:";
bool sessionBusSet = false;

// True when D-Bus finds a session bus without looking on the display: its address is in the environment,
// or the user's bus socket is in the runtime folder.
bool sessionBusKnown() {
    if (std::getenv(sessionBusVariable) != nullptr) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == 0) return false;
    struct stat bus {};
    return stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
}

} // namespace

const char* desktopVideoDrivers(bool* session) {
    bool x11 = std::getenv("DISPLAY") != nullptr;
    bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    *session = x11 || wayland;
    // Without a desktop session only the console's own display can show a window.
    return x11 && wayland ? "x11,wayland" : x11 ? "x11" : wayland ? "wayland" : "kmsdrm";
}

void desktopBeforeVideo() {
    if (std::getenv("DISPLAY") != nullptr) {
        x11ReportErrors();
        x11UseComposeCache();
    }
    // START and the game show the desktop one application, the one its desktop entry names
    // (StartupWMClass): SDL would name each window's class after its program. A class the player set wins.
    for (size_t i = 0; i < std::size(windowClassVariables); ++i)
        classSet[i] = std::getenv(windowClassVariables[i]) == nullptr &&
                      setenv(windowClassVariables[i], applicationId, 0) == 0;
    sessionBusSet = !sessionBusKnown() && setenv(sessionBusVariable, noSessionBus, 0) == 0;
}

void desktopAfterVideo() {
    x11ForgetComposeCache();
    // SDL took the class while it started; programs started later find the environment as it was.
    for (size_t i = 0; i < std::size(windowClassVariables); ++i)
        if (classSet[i]) unsetenv(windowClassVariables[i]);
    if (sessionBusSet) unsetenv(sessionBusVariable);
    sessionBusSet = false;
}

void desktopVideoUp() {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool desktopTakeRawEvent(const SDL_SysWMmsg* message) {
    return x11TakeRawEvent(message);
}

void desktopWatchWindow(SDL_Window* window) {
    x11WatchConnection(window);
}

void desktopForgetWindow() {
    x11ForgetConnection();
}

bool desktopLost() {
    return x11ConnectionLost();
}

SDL_Renderer* desktopSoftwareRenderer(SDL_Window* window) {
    return waylandSoftwareRenderer(window);
}

void desktopDrawBegin(SDL_Renderer* renderer) {
    waylandDrawBegin(renderer);
}

void desktopDrawEnd(SDL_Renderer* renderer) {
    waylandDrawEnd(renderer);
}

void desktopRendererDestroyed(SDL_Renderer* renderer) {
    waylandRendererDestroyed(renderer);
}

bool desktopPlacesWindows() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

bool desktopHasEventWait() {
    return x11ConnectionSocket() >= 0;
}

// Under X11 the wait is on the connection's socket, after every event already there was taken. SDL's own
// wait would do the same, but it also lets events that arrive meanwhile wake it through a second
// connection of its own, which the program could not keep from ending the process were the server to go
// away; and it sleeps in whole milliseconds, where this meets a frame start within tens of microseconds.
// A signal ends the sleep early.
DesktopWake desktopWaitForEvents(int64_t timeUs) {
    int socket = x11ConnectionSocket();
    if (socket < 0) return DesktopWake::timeOut; // lost: nothing may call into SDL's video now
    pollfd connection{socket, POLLIN, 0};
    timespec rest{static_cast<time_t>(timeUs / 1'000'000), static_cast<long>(timeUs % 1'000'000 * 1000)};
    return ppoll(&connection, 1, &rest, nullptr) > 0 ? DesktopWake::events : DesktopWake::timeOut;
}

void desktopSleepUs(int64_t timeUs) {
    if (timeUs <= 0) return;
    if (timeUs < 1000) {
        timespec rest{0, static_cast<long>(timeUs * 1000)};
        nanosleep(&rest, nullptr); // a signal ends it early
        return;
    }
    poll(nullptr, 0, static_cast<int>((timeUs + 999) / 1000)); // a signal ends it early
}
