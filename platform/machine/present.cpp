#include "platform/machine/present.h"
#include "platform/machine/machine.h"

#include <algorithm>
#include <cstring>

bool shownFrameStale(const ShownFrame& shown, const uint8_t* frame, const uint8_t* dac) {
    return shown.forced || std::memcmp(frame, shown.frame, screenBytes) != 0 ||
           std::memcmp(dac, shown.dac, sizeof shown.dac) != 0;
}

void shownFrameTake(ShownFrame* shown, const uint8_t* frame, const uint8_t* dac, uint32_t colours[256]) {
    std::memcpy(shown->frame, frame, screenBytes);
    std::memcpy(shown->dac, dac, sizeof shown->dac);
    shown->forced = false;
    if (colours == nullptr) return;
    for (int i = 0; i < 256; ++i)
        colours[i] = dacColour(shown->dac + 3 * i);
}

bool frameLookDue(int64_t nowUs, int64_t nextFrameLookUs, int64_t deadlineUs, WaitKind kind) {
    // A wait for the retrace that has reached it returns without looking: what the program draws or
    // uploads now, in the retrace, is what the VGA scans out in the frame that follows, and the program's
    // next wait shows it.
    const bool retraceReached = kind == WaitKind::frame && nowUs >= deadlineUs;
    return !retraceReached && nowUs >= nextFrameLookUs;
}

int64_t frameLookNext(int64_t nowUs) {
    return displayNextFrameStartUs(nowUs);
}

int64_t frameLookWithin(int64_t beginUs, int64_t endUs, int64_t nextFrameLookUs, int64_t deadlineUs,
                        WaitKind kind) {
    const int64_t at = std::max(beginUs, nextFrameLookUs);
    return at <= endUs && frameLookDue(at, nextFrameLookUs, deadlineUs, kind) ? at : -1;
}

bool textShowsAtOnce(const ShownText& shown, int64_t nowUs) {
    return nowUs - shown.lastPresentUs >= textPresentSpacingUs;
}

bool shownTextStale(const ShownText& shown, int64_t nowUs) {
    return shown.dirty || shown.cursorShown != textCursorOn(displayFrameAt(nowUs));
}

void shownTextTaken(ShownText* shown, int64_t nowUs) {
    shown->dirty = false;
    shown->lastPresentUs = nowUs;
    shown->cursorShown = textCursorOn(displayFrameAt(nowUs));
}

void presentingWait(const WaitHost& host, int64_t deadlineUs, WaitKind kind) {
    *host.inputDelivered = false;
    const bool takesInput = waitTakesInput(kind);
    if (kind == WaitKind::poll) deadlineUs = std::min(deadlineUs, host.nowUs() + pollWaitLongestUs);
    // One look at the frame buffer per wait (frameLookDue), and a present only if something is there to
    // show; the session hears of each present, so that a recording holds what the screen showed.
    bool frameLooked = false;
    bool inputLooked = false;
    const bool framePending = host.framePending();
    for (;;) {
        host.takeArrived();
        int64_t now = host.nowUs();
        const bool graphics = host.showsGraphics();
        if (graphics && !frameLooked && frameLookDue(now, *host.nextFrameLookUs, deadlineUs, kind)) {
            if (framePending) {
                host.presentFrame();
                machineFrameShown(now);
            }
            *host.nextFrameLookUs = frameLookNext(now);
            frameLooked = true;
            // A present takes time: the sleep below is measured from now, not from before it.
            now = host.nowUs();
        }
        host.presentText(now);
        if (orderlyEndRequested()) return;
        if (takesInput && *host.inputDelivered) return;
        if (kind == WaitKind::peek || (now >= deadlineUs && takesInput && !inputLooked)) {
            // A peek only looks (its deadline is now), and so does an input wait whose time is up.
            host.look();
            return;
        }
        if (now >= deadlineUs) return;
        if (host.inputImpossible != nullptr && host.inputImpossible(kind)) return;
        int64_t until = std::min(deadlineUs, host.wakeByUs(now));
        if (graphics && !frameLooked && framePending) until = std::min(until, *host.nextFrameLookUs);
        host.sleep(now, until);
        inputLooked = true;
    }
}
