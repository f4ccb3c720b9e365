// The SDL backend's clock and what every part reports to the wait: whether input reached the machine
// during this wait, the key presses taken so far, and the end request (a signal, the window's close, a
// Ctrl-C byte) that counts as input so that a wait returns at once.
#pragma once

#include <cstdint>

// Microseconds since the clock started.
int64_t sdlNowUs();
// The backend starts (again): the clock from 0, and no end request pending.
void sdlClockStart();
// Moves the clock on by timeUs at once, as if that time had passed (the frame in which a window was made).
void sdlClockSkip(int64_t timeUs);
// Stops the clock where it is (the window's menu is open: the program is paused) until released; the time
// it stood is then taken out, so every wait, the retrace and the timer find that none passed. A hold while
// held, or a release while not held, does nothing.
void sdlClockHold();
void sdlClockRelease();

// Set by whatever handed input (a key, a stick change, an orderly end) to the machine during this wait;
// the wait clears it on entry and returns early once it is set.
extern bool inputDelivered;
// Key presses taken from the window so far (releases and modifier keys not counted).
extern int keyPresses;

// Requests the orderly end and counts it as input, so that a wait returns at once.
void endAsInput();

// The host's end requests (SIGINT, SIGTERM, SIGHUP; on Windows the console's) are caught, without
// restarted calls: a sleep in progress ends at once. Release puts back what the host did before.
void sdlCatchEndRequests();
void sdlReleaseEndRequests();
// Takes an end request that arrived since the last look as an orderly end (endAsInput); true when the
// program is to end in order (for that or any other reason).
bool sdlTakeEndRequest();
