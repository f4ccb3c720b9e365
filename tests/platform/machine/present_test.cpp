// The presentation policy of the real window and of the web page (presentingWait), driven through a host
// of its own on a clock that only its sleeps move: when a wait looks at the frame buffer, when it sleeps
// and how it ends; and what was shown of the graphics screen.
#include "platform/display.h"
#include "platform/machine/machine.h"
#include "platform/machine/present.h"
#include "support/test_support.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// The host's world: its clock, what the wait is to find, and what the wait did.
struct FakeHost {
    int64_t nowUs = 0;
    bool graphics = true;
    // presentFrame leaves this set, so a wait that looked twice would record two presents. Showing
    // a frame only once therefore rests on nextFrameLookUs.
    bool pending = true;
    bool inputImpossible = false;
    int64_t inputAtUs = -1; // a key arrives then (-1: never)
    bool inputDelivered = false;
    // At 0 a look is already due when the wait begins.
    int64_t nextFrameLookUs = 0;
    std::vector<int64_t> presentsAtUs;
    // The end each sleep asked for, not the time it really ended: a key at 5000 leaves the full f1
    // here.
    std::vector<int64_t> sleepsUntilUs;
    int looks = 0;
};

// The callbacks below capture nothing and reach their host through this one object, so a test must
// assign it before each wait.
FakeHost fake;

// The last two members point into fake. Assigning a whole new FakeHost to it keeps those addresses
// valid, so the table can stay constant across all cases.
const WaitHost fakeHost = {
    .nowUs = [] { return fake.nowUs; },
    .takeArrived = [] {},
    .showsGraphics = [] { return fake.graphics; },
    .framePending = [] { return fake.pending; },
    .presentFrame = [] { fake.presentsAtUs.push_back(fake.nowUs); },
    .presentText = [](int64_t) {},
    .inputImpossible = [](WaitKind) { return fake.inputImpossible; },
    .wakeByUs = [](int64_t) { return waitForever; },
    .sleep =
        [](int64_t, int64_t untilUs) {
            fake.sleepsUntilUs.push_back(untilUs);
            // A key due exactly when the sleep ends still counts as delivered.
            if (fake.inputAtUs >= 0 && fake.inputAtUs <= untilUs) {
                // The key's time may already have passed; the maximum keeps the clock from running
                // backwards.
                fake.nowUs = std::max(fake.nowUs, fake.inputAtUs);
                // Spent, so that the next sleep runs its full length instead of ending at the same
                // key again.
                fake.inputAtUs = -1;
                fake.inputDelivered = true;
                return;
            }
            // Fails the test instead of moving the clock to waitForever.
            if (untilUs == waitForever) throw std::runtime_error("a sleep that nothing ends");
            fake.nowUs = untilUs;
        },
    .look = [] { ++fake.looks; },
    .inputDelivered = &fake.inputDelivered,
    .nextFrameLookUs = &fake.nextFrameLookUs,
};

// The start state is copied into fake; the members from presentsAtUs on are what must be found
// there afterwards.
struct WaitCase {
    const char* what;
    FakeHost start;
    WaitKind kind;
    int64_t deadlineUs;
    std::vector<int64_t> presentsAtUs;
    std::vector<int64_t> sleepsUntilUs;
    int looks;
    int64_t endsAtUs;
};

class PresentTest : public GameDirTest {};

TEST_F(PresentTest, AWaitLooksAtTheFrameBufferOnceAtItsFirstFrameStart) {
    FakeHost dueNow;
    dueNow.nowUs = 1000;
    FakeHost dueLater;
    dueLater.nextFrameLookUs = displayFrameStartUs(1);
    // The variants are copies that differ from their base in a field or two, so changing dueLater
    // or dueNow changes the cases built on them as well.
    FakeHost unchanged = dueLater;
    unchanged.pending = false;
    FakeHost text = dueNow;
    text.graphics = false;
    FakeHost keyComes = dueLater;
    keyComes.inputAtUs = 5000;
    FakeHost noKeyCanCome = dueLater;
    noKeyCanCome.pending = false;
    noKeyCanCome.inputImpossible = true;
    FakeHost retraceReached;
    retraceReached.nowUs = displayFrameStartUs(1);
    // Times are of the fake clock: f1 and f2 are the starts of frames 1 and 2.
    const int64_t f1 = displayFrameStartUs(1);
    const int64_t f2 = displayFrameStartUs(2);
    // With the key at 5000, the time wait to f2 asks for f1, is woken at 5000, asks for f1 again,
    // shows the frame there and then sleeps to f2: three sleeps, one present. A key read with the
    // same start ends at 5000 and shows nothing. With no frame pending there is no stop at f1,
    // just one sleep to the deadline.
    const WaitCase cases[] = {
        {"due at once: shown, then slept out", dueNow, WaitKind::frame, f1, {1000}, {f1}, 0, f1},
        {"shown at a frame start, once", dueLater, WaitKind::time, f2, {f1}, {f1, f2}, 0, f2},
        {"unchanged: one sleep", unchanged, WaitKind::time, f2, {}, {f2}, 0, f2},
        {"text on show: no frame", text, WaitKind::time, f1, {}, {f1}, 0, f1},
        {"retrace reached: no look", retraceReached, WaitKind::frame, f1, {}, {}, 0, f1},
        {"a peek only looks", dueLater, WaitKind::peek, 0, {}, {}, 1, 0},
        {"key read, time up: looks once", dueLater, WaitKind::keyRead, 0, {}, {}, 1, 0},
        {"key read slept: no look", unchanged, WaitKind::keyRead, 3000, {}, {3000}, 0, 3000},
        {"key read ends at the key", keyComes, WaitKind::keyRead, waitForever, {}, {f1}, 0, 5000},
        {"a key: time wait goes on", keyComes, WaitKind::time, f2, {f1}, {f1, f1, f2}, 0, f2},
        {"a poll sleeps 1 ms at most", unchanged, WaitKind::poll, waitForever, {}, {1000}, 0, 1000},
        {"no key can come: at once", noKeyCanCome, WaitKind::keyRead, waitForever, {}, {}, 0, 0},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Also empties the logs and the look count of the case before.
        fake = c.start;
        presentingWait(fakeHost, c.deadlineUs, c.kind);
        EXPECT_EQ(fake.presentsAtUs, c.presentsAtUs);
        EXPECT_EQ(fake.sleepsUntilUs, c.sleepsUntilUs);
        EXPECT_EQ(fake.looks, c.looks);
        EXPECT_EQ(fake.nowUs, c.endsAtUs);
    }
}

TEST_F(PresentTest, TheNextWaitLooksAtTheFrameStartAfterTheLastLook) {
    const int64_t f1 = displayFrameStartUs(1);
    const int64_t f2 = displayFrameStartUs(2);
    fake = FakeHost{};
    fake.nowUs = 1000;
    // The look is overdue at 1000, so the frame is shown at once, and the wait ends short of f1.
    presentingWait(fakeHost, f1 - 100, WaitKind::time);
    EXPECT_EQ(fake.presentsAtUs, std::vector<int64_t>{1000});
    EXPECT_EQ(fake.nextFrameLookUs, f1);
    // Later in the same frame, nothing is looked at; the wait that reaches the next frame start shows it.
    fake.presentsAtUs.clear();
    // fake is not reset: the clock still stands at f1 - 100 and the next look at f1, and carrying
    // that over is what is tested. The wait passes f1 by 10, yet the following look is due at f2,
    // a true frame start, not one frame after the wait's end.
    presentingWait(fakeHost, f1 + 10, WaitKind::time);
    EXPECT_EQ(fake.presentsAtUs, std::vector<int64_t>{f1});
    EXPECT_EQ(fake.nextFrameLookUs, f2);
}

TEST(FrameLook, AWaitOnAJumpingClockLooksAtItsFirstFrameStartWhereverItIsCut) {
    const int64_t f1 = displayFrameStartUs(1);
    const int64_t f2 = displayFrameStartUs(2);
    struct Case {
        const char* what;
        int64_t beginUs, endUs, nextFrameLookUs, deadlineUs;
        WaitKind kind;
        // The time of the look, or -1 when the wait has none.
        int64_t looksAtUs;
    } cases[] = {
        {"a frame start came since the last look: at once", 5000, f2, 0, f2, WaitKind::time, 5000},
        {"at the first frame start", 5000, f2 + 10, f1, f2 + 10, WaitKind::time, f1},
        {"ended before the frame start", 5000, f1 - 1, f1, f1 - 1, WaitKind::time, -1},
        {"a key at the frame start: looked first", 5000, f1, f1, waitForever, WaitKind::keyRead, f1},
        {"the retrace reached: no look", 5000, f1, f1, f1, WaitKind::frame, -1},
        {"a frame wait begun in the retrace looks", f1, f2, f1, f2, WaitKind::frame, f1},
        {"a peek looks only when due", 5000, 5000, f1, 5000, WaitKind::peek, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frameLookWithin(c.beginUs, c.endUs, c.nextFrameLookUs, c.deadlineUs, c.kind), c.looksAtUs);
        // Cut in two anywhere (the simulator's snaps end a wait), the two halves look where the whole did.
        for (int64_t cutUs = c.beginUs; cutUs <= c.endUs;
             cutUs += std::max<int64_t>(1, (c.endUs - c.beginUs) / 7)) {
            // The second half is asked only if the first did not look, with the same next look and
            // deadline, as the uncut wait had. The step is at least 1 because the peek begins and
            // ends at 5000: 0 / 7 would never move the cut on.
            int64_t looked = frameLookWithin(c.beginUs, cutUs, c.nextFrameLookUs, c.deadlineUs, c.kind);
            if (looked < 0) looked = frameLookWithin(cutUs, c.endUs, c.nextFrameLookUs, c.deadlineUs, c.kind);
            EXPECT_EQ(looked, c.looksAtUs) << "cut at " << cutUs;
        }
    }
}

TEST_F(PresentTest, TheShownFrameIsStaleOnceTheFrameBufferOrTheDacChanged) {
    ShownFrame shown;
    uint32_t colours[256];
    const uint8_t entry[3] = {63, 0, 32};
    displayWriteDac(5, entry, 1);
    shownFrameTake(&shown, videoMemory(), displayDac(), colours);
    // DAC levels run to 63 and are widened to 255: 63 gives 0xFF and 32 gives 130, or 0x82. Red is
    // the highest byte below the opaque 0xFF.
    EXPECT_EQ(colours[5], 0xFFFF0082u);
    EXPECT_EQ(colours[0], 0xFF000000u);
    EXPECT_FALSE(shownFrameStale(shown, videoMemory(), displayDac()));

    // The last byte of the screen shows that the comparison reaches the end, and the XOR changes
    // it whatever it held.
    videoMemory()[screenBytes - 1] ^= 1;
    EXPECT_TRUE(shownFrameStale(shown, videoMemory(), displayDac()));
    shownFrameTake(&shown, videoMemory(), displayDac(), colours);
    EXPECT_FALSE(shownFrameStale(shown, videoMemory(), displayDac()));

    // One step of blue in a single entry, with the frame buffer untouched, must be enough.
    const uint8_t other[3] = {63, 0, 31};
    displayWriteDac(5, other, 1);
    EXPECT_TRUE(shownFrameStale(shown, videoMemory(), displayDac()));
    shownFrameTake(&shown, videoMemory(), displayDac(), colours);

    // Marks the frame stale although nothing changed; the next take clears it, so one request
    // forces one redraw.
    shown.forced = true;
    EXPECT_TRUE(shownFrameStale(shown, videoMemory(), displayDac()));
    shownFrameTake(&shown, videoMemory(), displayDac(), colours);
    EXPECT_FALSE(shown.forced);
}

TEST(GamePortAxis, TheFullTravelSpans300To7800TimerCounts) {
    // The count is 300 + 7500 * position, so the middle gives 4050. Positions are held to 0 to 1
    // first: -0.5 would otherwise give -3450, which an unsigned count cannot hold, and 1.5 would
    // give 11550.
    EXPECT_EQ(gamePortAxisCount(0.0), 300u);
    EXPECT_EQ(gamePortAxisCount(0.5), 4050u);
    EXPECT_EQ(gamePortAxisCount(1.0), 7800u);
    EXPECT_EQ(gamePortAxisCount(-0.5), 300u);
    EXPECT_EQ(gamePortAxisCount(1.5), 7800u);
}

} // namespace
