// How a backend with a real clock presents the machine's display while the program waits: the one policy
// of the real window and of the web page. The backend brings its own primitives (its clock, its sleep, its
// way of showing a frame); the rule of when to look at the frame buffer and when a wait ends is here.
#pragma once

#include "platform/display.h"
#include "platform/machine/backend.h"

#include <cstdint>

// Text written within this long of the last text shown waits for the next wait to be shown.
constexpr int64_t textPresentSpacingUs = 14'000;
// A poll wait (the program reading state that interrupts change) sleeps at most this long.
constexpr int64_t pollWaitLongestUs = 1'000;

// What was shown of the graphics screen last: the frame buffer and the DAC it was shown with.
struct ShownFrame {
    uint8_t frame[screenBytes] = {};
    uint8_t dac[768] = {};
    bool forced = false; // show the frame at the next frame start even if unchanged
};

// True when the frame buffer or the DAC differs from what was shown, or a present is forced.
bool shownFrameStale(const ShownFrame& shown);
// Takes the frame buffer and the DAC as shown now. colours receives the DAC as 0xFFRRGGBB words, one per
// palette index, as the VGA turns the indices into colours while it scans the picture out.
void shownFrameTake(ShownFrame* shown, uint32_t colours[256]);

// A backend's primitives for presentingWait. Those marked optional may be null.
struct WaitHost {
    int64_t (*nowUs)();
    // Takes what arrived without waiting (signals, keys, sticks).
    void (*takeArrived)();
    bool (*showsGraphics)();
    // Called once at the start of a wait: whether the graphics screen has something new to show.
    bool (*framePending)();
    // Shows the frame buffer; called at most once per wait, at a frame start, and only when pending.
    void (*presentFrame)();
    // Each turn after the frame start's look: shows the text screen if it changed (and any upkeep of its
    // own at nowUs).
    void (*presentText)(int64_t nowUs);
    // Optional: true when no input can ever come for this wait (the backend has then asked for the orderly
    // end).
    bool (*inputImpossible)(WaitKind kind);
    // The latest the backend's own business lets a sleep from nowUs last (a cursor's blink, a notice's end,
    // a stick to read), or waitForever.
    int64_t (*wakeByUs)(int64_t nowUs);
    // Sleeps from nowUs until untilUs (waitForever: until input only) at the latest, or until input came.
    void (*sleep)(int64_t nowUs, int64_t untilUs);
    // Gives the outside one turn to hand over what came meanwhile, without sleeping, and takes it.
    void (*look)();
    bool* inputDelivered;     // set by whatever handed input to the machine
    int64_t* nextFrameLookUs; // the start of the frame after the last look at the frame buffer
};

// backendWait for a backend with a real clock: lets time pass until deadlineUs, showing the frame buffer at
// the first frame start within the wait if it changed, and the text screen when it changed.
void presentingWait(const WaitHost& host, int64_t deadlineUs, WaitKind kind);
