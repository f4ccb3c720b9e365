// How a backend with a real clock presents the machine's display while the program waits: the one policy
// of the real window and of the web page. The backend brings its own primitives (its clock, its sleep, its
// way of showing a frame); the rule of when to look at the frame buffer and when a wait ends is here.
#pragma once

#include "platform/display.h"
#include "platform/machine/backend.h"
#include "platform/pc/textscreen.h"

#include <cstdint>

// Text written within this long of the last text shown waits for the next wait to be shown.
constexpr int64_t textPresentSpacingUs = 14'000;
// A poll wait (the program reading state that interrupts change) sleeps at most this long.
constexpr int64_t pollWaitLongestUs = 1'000;

// What a backend's display shows: nothing yet (no window), the text screen or the graphics screen.
enum class Shows { nothing, text, graphics };

// What was shown of the graphics screen last: the frame buffer and the DAC it was shown with.
struct ShownFrame {
    uint8_t frame[screenBytes] = {};
    uint8_t dac[768] = {};
    bool forced = false; // show the frame at the next frame start even if unchanged
};

// True when frame (screenBytes palette indices) or dac (768 6-bit components) differs from what was shown,
// or a present is forced.
bool shownFrameStale(const ShownFrame& shown, const uint8_t* frame, const uint8_t* dac);
// Takes frame and dac as shown now. colours, unless null, receives the DAC as 0xFFRRGGBB words, one per
// palette index, as the VGA turns the indices into colours while it scans the picture out.
void shownFrameTake(ShownFrame* shown, const uint8_t* frame, const uint8_t* dac, uint32_t colours[256]);

// The one look a wait gives the frame buffer. The program does not run while it waits, so one look per
// wait is enough, and one per display frame: at the first moment of a wait at which a frame start has come
// since the last look (nextFrameLookUs, the start of the frame after it), unless it is a wait for the
// retrace that has reached it. True when a wait looks at the frame buffer at nowUs, given that it has not
// looked yet.
bool frameLookDue(int64_t nowUs, int64_t nextFrameLookUs, int64_t deadlineUs, WaitKind kind);
// Where the next look may come after a look at nowUs: the start of the frame after nowUs's.
int64_t frameLookNext(int64_t nowUs);
// For a clock that jumps through a wait at once (the simulator's): the moment a wait that began at beginUs
// and ended at endUs looks at the frame buffer, the first moment within it at which frameLookDue holds, or
// -1 when it does not look. A window that has nothing new to show sleeps past the frame start and counts
// its look where it wakes; here the look is always at the first frame start, so that a wait cut in two
// (the simulator's snaps end a wait) looks where the whole wait would have.
int64_t frameLookWithin(int64_t beginUs, int64_t endUs, int64_t nextFrameLookUs, int64_t deadlineUs,
                        WaitKind kind);

// What the text screen shows: the cells, whether text came since they were shown, when they were shown
// last and the blink phase of the cursor they were shown in.
struct ShownText {
    TextScreen screen{};
    bool dirty = false;
    int64_t lastPresentUs = -1'000'000;
    bool cursorShown = false;
};

// Text written at nowUs is shown at once, unless text was shown within textPresentSpacingUs: then the
// next wait shows it, so that a program printing line after line is not drawn line by line.
bool textShowsAtOnce(const ShownText& shown, int64_t nowUs);
// At a turn of a wait: the text screen is to be drawn again (text came, or the cursor blinked).
bool shownTextStale(const ShownText& shown, int64_t nowUs);
// The text screen was drawn at nowUs, its cursor as textCursorOn says for that frame.
void shownTextTaken(ShownText* shown, int64_t nowUs);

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
