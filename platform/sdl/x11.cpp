// What the window needs of Xlib itself, below SDL's X11 driver: its handling of protocol errors and of a
// lost connection, the cache of the parsed compose table, and the raw key events that tell which keys were
// held as the window got the focus.
#include "platform/sdl/x11.h"

#include "platform/sdl/settings.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// Errors reported in full; after that only a count, so that a repeated error cannot flood the log.
constexpr int reportedErrors = 10;
int errorsSeen = 0;
bool composeCacheSet = false;
// The connection to the X server is gone (the server ended or was killed). Set by Xlib's handler for it,
// which runs inside whatever Xlib call found the connection broken.
bool connectionLost = false;
// SDL's connection, once its first window showed which it is, and the socket its events come in on.
Display* watchedDisplay = nullptr;
int watchedSocket = -1;
// X keycodes down when the window last got the focus, each until its release.
uint8_t heldAtFocus[32] = {};

int reportXError(Display* display, XErrorEvent* event) {
    ++errorsSeen;
    if (errorsSeen > reportedErrors) return 0;
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "kor: X error, ignored: %s (request %d, resource 0x%lx)%s\n", text,
                 event->request_code, event->resourceid,
                 errorsSeen == reportedErrors ? "; further X errors are not reported" : "");
    return 0;
}

// Xlib's handler for a broken connection. Xlib's own prints and ends the process at once (status 1), which
// would lose what the player has not saved yet; this one notes the loss, and the wait loop turns it into
// the orderly end that a signal gives. Nothing calls into Xlib afterwards: the window is forgotten, never
// destroyed. A connection not watched yet (SDL's start-up, before its first window: nothing of the
// player's is held then) still ends the process when this returns.
int noteLostConnection(Display* display) {
    if (display != watchedDisplay) {
        std::fputs("kor: the connection to the X server is lost\n", stderr);
        return 0;
    }
    if (!connectionLost) std::fputs("kor: the connection to the X server is lost; ending in order\n", stderr);
    connectionLost = true;
    return 0;
}

// After its handler returns, Xlib calls the connection's exit handler, which by default ends the process;
// this one returns, and the Xlib call that found the connection broken returns to SDL and then to the
// program. Xlib answers every later call on that connection at once without using it.
void goOnAfterLostConnection(Display*, void*) {}

} // namespace

// Xlib's own handler prints a protocol error and ends the process. Such an error means that a request
// named a window or another resource that is already gone (SDL wakes its event wait by sending an event
// to the window, which a window closed at the same moment no longer takes); ending the program there
// would lose what the player has not saved yet, and the request's loss changes nothing. A lost
// connection is another matter: Xlib's handler for that still ends the program.
void x11ReportErrors() {
    XSetErrorHandler(reportXError);
    XSetIOErrorHandler(noteLostConnection);
}

void x11WatchConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (connectionLost || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (info.info.x11.display == watchedDisplay) return;
    watchedDisplay = info.info.x11.display;
    XSetIOErrorExitHandler(watchedDisplay, goOnAfterLostConnection, nullptr);
    watchedSocket = ConnectionNumber(watchedDisplay);
}

void x11ForgetConnection() {
    watchedDisplay = nullptr;
    watchedSocket = -1;
}

bool x11ConnectionLost() {
    return connectionLost;
}

int x11ConnectionSocket() {
    return connectionLost ? -1 : watchedSocket;
}

// Every X client that takes typed text parses the desktop's compose table (dead keys and the Compose key:
// half a megabyte of text for a UTF-8 locale) when it connects, which is most of SDL's video start-up.
// Xlib keeps the parsed table, for users other than root, in the folder XCOMPOSECACHE names; unless the
// player chose one, the program names a folder of its own, so that every start after the first reads the
// parsed table. Xlib checks a cached table against the file it came from and the user it belongs to, so
// the keys type the same characters either way.
void x11UseComposeCache() {
    if (std::getenv("XCOMPOSECACHE") != nullptr || geteuid() == 0) return;
    std::string folder = composeCacheFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) return;
    composeCacheSet = setenv("XCOMPOSECACHE", folder.c_str(), 0) == 0;
}

void x11ForgetComposeCache() {
    // Programs started later (the game) find the environment as it was.
    if (composeCacheSet) unsetenv("XCOMPOSECACHE");
    composeCacheSet = false;
}

// The X server says which keys are down as the window gets the focus (KeymapNotify, sent together with the
// FocusIn, so no later press is mistaken for one); each key press is then looked up there.
bool x11TakeRawEvent(const SDL_SysWMmsg* message) {
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message->msg.x11.event;
    auto bit = [](unsigned keycode) { return static_cast<uint8_t>(1u << (keycode % 8)); };
    switch (event.type) {
    case KeymapNotify:
        std::memcpy(heldAtFocus, event.xkeymap.key_vector, sizeof heldAtFocus);
        heldAtFocus[0] = 0; // keycodes start at 8; Xlib leaves this byte undefined
        return false;
    case KeyPress:
        return event.xkey.keycode < 256 &&
               (heldAtFocus[event.xkey.keycode / 8] & bit(event.xkey.keycode)) != 0;
    case KeyRelease:
        if (event.xkey.keycode < 256)
            heldAtFocus[event.xkey.keycode / 8] &= static_cast<uint8_t>(~bit(event.xkey.keycode));
        return false;
    default:
        return false;
    }
}
