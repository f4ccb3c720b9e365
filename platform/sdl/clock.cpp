// The SDL backend's clock, the input and key-press reports of its parts, and the end request (see clock.h).
#include "platform/sdl/clock.h"

#include "platform/host/host.h"
#include "platform/machine/machine.h"

#include <chrono>
#include <csignal>

bool inputDelivered = false;
int keyPresses = 0;

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point startTime = Clock::now();
bool held = false;
Clock::time_point heldSince;
// The handler only sets this flag, of the type a signal handler may write; sdlTakeEndRequest does
// the rest outside the handler.
volatile std::sig_atomic_t endRequested = 0;

void onEndRequest() {
    endRequested = 1;
}

} // namespace

int64_t sdlNowUs() {
    // While held, the reading stays at the moment the hold began.
    const Clock::time_point now = held ? heldSince : Clock::now();
    return std::chrono::duration_cast<std::chrono::microseconds>(now - startTime).count();
}

void sdlClockStart() {
    startTime = Clock::now();
    held = false;
    endRequested = 0;
}

void sdlClockHold() {
    if (held) return;
    heldSince = Clock::now();
    held = true;
}

void sdlClockRelease() {
    if (!held) return;
    // Held at a reading of 5 s and released 3 s later, the start moves 3 s on and the clock
    // resumes from 5 s.
    startTime += Clock::now() - heldSince;
    held = false;
}

void sdlClockSkip(int64_t timeUs) {
    startTime -= std::chrono::microseconds(timeUs);
}

void endAsInput() {
    requestOrderlyEnd();
    inputDelivered = true;
}

void sdlCatchEndRequests() {
    hostCatchEndRequests(onEndRequest, false);
}

void sdlReleaseEndRequests() {
    hostReleaseEndRequests();
}

bool sdlTakeEndRequest() {
    if (endRequested != 0) {
        // Cleared before the request is acted on, so one arriving meanwhile stays set for the next
        // look.
        endRequested = 0;
        endAsInput();
    }
    return orderlyEndRequested();
}
