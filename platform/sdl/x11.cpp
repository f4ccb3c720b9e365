// What the window needs of Xlib itself, below SDL's X11 driver: its handling of protocol errors, and the
// cache of the parsed compose table.
#include "platform/sdl/internal.h"
#include "platform/sdl/settings.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// Errors reported in full; after that only a count, so that a repeated error cannot flood the log.
constexpr int reportedErrors = 10;
int errorsSeen = 0;
bool composeCacheSet = false;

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

} // namespace

// Xlib's own handler prints a protocol error and ends the process. Such an error means that a request
// named a window or another resource that is already gone (SDL wakes its event wait by sending an event
// to the window, which a window closed at the same moment no longer takes); ending the program there
// would lose what the player has not saved yet, and the request's loss changes nothing. A lost
// connection is another matter: Xlib's handler for that still ends the program.
void x11ReportErrors() {
    XSetErrorHandler(reportXError);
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
