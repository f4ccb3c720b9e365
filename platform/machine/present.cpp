#include "platform/machine/present.h"
#include "platform/machine/machine.h"

#include <algorithm>
#include <cstring>

bool shownFrameStale(const ShownFrame& shown) {
    return shown.forced || std::memcmp(videoMemory(), shown.frame, screenBytes) != 0 ||
           std::memcmp(displayDac(), shown.dac, sizeof shown.dac) != 0;
}

void shownFrameTake(ShownFrame* shown, uint32_t colours[256]) {
    std::memcpy(shown->frame, videoMemory(), screenBytes);
    std::memcpy(shown->dac, displayDac(), sizeof shown->dac);
    shown->forced = false;
    for (int i = 0; i < 256; ++i)
        colours[i] = dacColour(shown->dac + 3 * i);
}

void presentingWait(const WaitHost& host, int64_t deadlineUs, WaitKind kind) {
    *host.inputDelivered = false;
    const bool takesInput = waitTakesInput(kind);
    if (kind == WaitKind::poll) deadlineUs = std::min(deadlineUs, host.nowUs() + pollWaitLongestUs);
    // The program does not run while it waits, so one look at the frame buffer per wait is enough: at the
    // first frame start within the wait, and only if something is there to show. A wait for the retrace
    // that has reached it returns without looking: what the program draws or uploads now, in the retrace,
    // is what the VGA scans out in the frame that follows, and the program's next wait shows it.
    bool frameLooked = false;
    bool inputLooked = false;
    const bool framePending = host.framePending();
    for (;;) {
        host.takeArrived();
        int64_t now = host.nowUs();
        const bool graphics = host.showsGraphics();
        const bool retraceReached = kind == WaitKind::frame && now >= deadlineUs;
        if (graphics && !frameLooked && !retraceReached && now >= *host.nextFrameLookUs) {
            if (framePending) host.presentFrame();
            *host.nextFrameLookUs = displayNextFrameStartUs(now);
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
