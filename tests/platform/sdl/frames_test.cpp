// When the real window shows frames: the frame in which a window was made, and what a frame shows.
// Runs on SDL's offscreen video driver, no display needed; the clock is the real one.
#include "platform/display.h"
#include "platform/host/host.h"
#include "platform/machine/backend.h"
#include "platform/machine/machine.h"
#include "platform/sdl/gameport.h"
#include "platform/sdl/video.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct SdlFramesTest : testing::Test {
    void SetUp() override {
        hostSetVariable("SDL_VIDEODRIVER", "offscreen");
        backendStart(0, nullptr);
        // The sticks come up once, after the first frame is shown; that takes a millisecond on Linux but
        // up to a tenth of a second on Windows (Wine): they are up before the frames are timed.
        ASSERT_TRUE(backendDisplayAvailable());
        gamePortStart();
    }
    void TearDown() override {
        backendCloseDisplay();
        backendStop(0);
        hostUnsetVariable("SDL_VIDEODRIVER");
    }
};

TEST_F(SdlFramesTest, TheFrameOfANewWindowEndsAtTheFirstWaitForTheRetrace) {
    // The window opens right after a frame start, so that much of the frame is left when the program
    // waits (a slow start, as under the sanitizers, tries again).
    int64_t restUs = 0;
    for (int attempt = 0; attempt < 5 && restUs < 2000; ++attempt) {
        backendCloseDisplay();
        displayWaitFrame();
        ASSERT_TRUE(backendOpenDisplay()) << SDL_GetError();
        restUs = displayFrameStartUs(displayFrameNumber() + 1) - backendNowUs();
    }
    ASSERT_GE(restUs, 2000);

    uint64_t frame = displayFrameNumber();
    int64_t clockBefore = backendNowUs();
    auto realBefore = std::chrono::steady_clock::now();
    displayWaitFrame();
    int64_t realTakenUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - realBefore)
            .count();
    EXPECT_EQ(displayFrameNumber(), frame + 1);
    // The clock moved on to the frame start at once: it went further than the time that passed.
    EXPECT_GT(backendNowUs() - clockBefore - realTakenUs, restUs / 2)
        << "the rest of the frame the window was made in was slept out";

    // Only that frame is cut short: the next wait for the retrace is slept until the next frame start. The
    // clock is the real one: a test process not run for a whole frame (a loaded machine) may wake a frame
    // later, and then only the clock's pace is checked.
    frame = displayFrameNumber();
    clockBefore = backendNowUs();
    realBefore = std::chrono::steady_clock::now();
    displayWaitFrame();
    realTakenUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - realBefore)
            .count();
    if (realTakenUs < displayFrameStartUs(1)) {
        EXPECT_EQ(displayFrameNumber(), frame + 1);
    }
    EXPECT_LT(backendNowUs() - clockBefore - realTakenUs, 1000);
}

TEST_F(SdlFramesTest, WhatTheProgramUploadsAtTheRetraceIsShownInTheFrameThatFollows) {
    ASSERT_TRUE(backendOpenDisplay()) << SDL_GetError();
    const uint8_t colours[2][3] = {{63, 63, 63}, {63, 0, 0}};
    for (const uint8_t* colour : colours) {
        // The clock is the real one: a test process that was not run for half a frame between the retrace
        // and its next wait (a loaded machine) did not wait in the same frame, and tries again.
        for (int attempt = 0;; ++attempt) {
            int64_t shown = videoFramesPresented();
            displayWaitFrame();
            auto reached = std::chrono::steady_clock::now();
            EXPECT_EQ(videoFramesPresented(), shown)
                << "the wait that reached the retrace showed the old frame";
            uint64_t frame = displayFrameNumber();
            // Each attempt uploads a colour of its own, so that it is a change.
            const uint8_t shade[3] = {colour[0], colour[1], static_cast<uint8_t>(colour[2] ^ attempt)};
            displayWriteDac(0, shade, 1);
            backendWait(backendNowUs(), WaitKind::peek); // the program's next wait, in the same frame
            bool sameFrame = std::chrono::steady_clock::now() - reached <
                             std::chrono::microseconds(displayFrameStartUs(1) / 2);
            if (!sameFrame && attempt < 5) continue;
            EXPECT_EQ(videoFramesPresented(), shown + 1) << "the upload waits a whole frame to be shown";
            EXPECT_EQ(displayFrameNumber(), frame);
            break;
        }
    }
}

} // namespace
