// The title sequence: its pauses and scrolls on the virtual clock, the keys that end it, and the ways it
// draws nothing.
#include "app/app.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/run.h"
#include "platform/sim/sim.h"
#include "screens/title.h"
#include "support/test_support.h"

#include <cmath>

namespace {

// A 320x400 title whose rows can all be told apart: even columns hold 1 + row % 200, odd columns
// 201 + row / 200.
TestImage titleImage() {
    TestImage image{320, 400, Bytes(320 * 400)};
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x)
            image.pixels[static_cast<size_t>(y * 320 + x)] =
                static_cast<uint8_t>(x % 2 == 0 ? 1 + y % 200 : 201 + y / 200);
    return image;
}

// The start row of the view the frame shows, or -1 when it is not exactly 200 rows of the title.
int viewStart(const Bytes& frame) {
    if (frame.size() != 64000u) return -1;
    int start = (frame[0] - 1) + 200 * (frame[1] - 201);
    if (start < 0 || start > 200) return -1;
    Bytes title = titleImage().pixels;
    auto from = title.begin() + start * 320;
    return std::equal(frame.begin(), frame.end(), from) ? start : -1;
}

int64_t frameTimeUs(uint64_t frame) {
    return static_cast<int64_t>(std::ceil(static_cast<double>(frame) * 1e6 / frameRateHz - 1e-6));
}

// Runs of frame waits on consecutive frames: the fades and scrolls; the gaps between them are the pauses.
struct FrameRun {
    uint64_t first;
    uint64_t last;
    size_t count() const { return last - first + 1; }
};

std::vector<FrameRun> frameRuns() {
    std::vector<FrameRun> runs;
    for (uint64_t frame : simFrameWaits()) {
        if (!runs.empty() && frame == runs.back().last + 1)
            runs.back().last = frame;
        else
            runs.push_back({frame, frame});
    }
    return runs;
}

// The time the first frame of a run began when it was the first frame to begin at or after a pause of
// ms milliseconds that started at the end of the run before.
::testing::AssertionResult followsPause(const FrameRun& before, const FrameRun& after, int64_t ms) {
    int64_t pauseEnd = frameTimeUs(before.last) + ms * 1000;
    if (frameTimeUs(after.first - 1) < pauseEnd && frameTimeUs(after.first) >= pauseEnd)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frame " << after.first << " does not begin first after " << pauseEnd << " us";
}

void titleOnly(int, char**) {
    initGraphics();
    showTitle();
    bool keyLeft = peekWord(biosDataSegment, bdaKeyBufferHead) != peekWord(biosDataSegment, bdaKeyBufferTail);
    printOut("key left %d, files %d, buffer %u", keyLeft ? 1 : 0, dosOpenCount(), titlePictureSegment());
}

const char* const endedCleanly = "key left 0, files 0, buffer 0";

// Whether the program still holds any DOS memory block.
bool anyMemoryBlockHeld() {
    for (uint32_t segment = 1; segment <= 0xFFFF; ++segment)
        if (dosMemPointer(static_cast<uint16_t>(segment)) != nullptr) return true;
    return false;
}

bool lastUploadIsBlack() {
    const SimDacWrite& last = simDacWrites().back();
    return std::all_of(last.rgb, last.rgb + 768, [](uint8_t c) { return c == 0; });
}

class TitleTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        TestPictures pictures;
        pictures.title = titleImage();
        writeStandardData(pictures);
    }
    // The end of the introduction (the last upload of the fade-in before the first pause), from a run
    // without a key; the machine is fresh again afterwards.
    int64_t introEndUs() {
        EXPECT_EQ(runOnSim(titleOnly, {}, ""), 0);
        int64_t end = frameTimeUs(frameRuns().front().last);
        simReset();
        return end;
    }
    // The frame the first scroll draws first, after the 4 s pause that follows the introduction.
    static uint64_t firstScrollFrame(int64_t introEnd) {
        return static_cast<uint64_t>(
                   std::floor(static_cast<double>(introEnd + 4'000'000) * frameRateHz / 1e6)) +
               1;
    }
};

TEST_F(TitleTest, WithoutAKeyPausesFourTimesAndScrollsDownUpDown) {
    ASSERT_EQ(runOnSim(titleOnly, {}, ""), 0);
    EXPECT_EQ(simStdout(), endedCleanly);
    std::vector<FrameRun> runs = frameRuns();
    // introduction (palette, fade-in, fade-out, first view, fade-in), three scrolls, the final fade-out
    ASSERT_EQ(runs.size(), 5u);
    for (int scroll = 1; scroll <= 3; ++scroll)
        EXPECT_EQ(runs[scroll].count(), 100u) << "scroll " << scroll;
    for (int pause = 0; pause < 4; ++pause)
        EXPECT_TRUE(followsPause(runs[pause], runs[pause + 1], 4000)) << "pause " << pause + 1;
    EXPECT_LE(runs[4].count(), 23u);
    EXPECT_TRUE(lastUploadIsBlack());
    EXPECT_EQ(viewStart(currentFrame()), 198);
    // the whole sequence: about 1 s of introduction, 4 x 4 s of pauses, 300 frames of scrolling
    EXPECT_EQ(simNowUs(), frameTimeUs(runs[4].last));

    // What the screen shows in the middle of each pause and of the first two scrolls.
    struct Moment {
        const char* name;
        int64_t atUs;
        int view;
    } moments[] = {
        {"pause1", frameTimeUs(runs[0].last) + 2'000'000, 0},
        {"down1", frameTimeUs(runs[1].first + 49) + 5000, 98},
        {"pause2", frameTimeUs(runs[1].last) + 2'000'000, 198},
        {"up", frameTimeUs(runs[2].first + 49) + 5000, 101},
        {"pause3", frameTimeUs(runs[2].last) + 2'000'000, 1},
        {"pause4", frameTimeUs(runs[3].last) + 2'000'000, 198},
    };
    std::string script;
    for (const Moment& m : moments)
        script += "at " + std::to_string(m.atUs / 1000) + "\nsnap " + m.name + "\n";
    simReset();
    ASSERT_EQ(runOnSim(titleOnly, {}, script), 0);
    for (const Moment& m : moments)
        EXPECT_EQ(viewStart(readFramePng(std::string(m.name) + ".png")), m.view) << m.name;
}

TEST_F(TitleTest, KeyInTheFirstPauseIsNoticedAtTheEndOfTheRunningWaitAndConsumed) {
    int64_t introEnd = introEndUs();
    int64_t keyMs = introEnd / 1000 + 1 + 1200; // during the third 500 ms wait
    ASSERT_EQ(runOnSim(titleOnly, {}, "at " + std::to_string(keyMs) + "\nkey Space\n"), 0);
    EXPECT_EQ(simStdout(), endedCleanly);
    std::vector<FrameRun> runs = frameRuns();
    ASSERT_EQ(runs.size(), 2u) << "no scroll: the introduction, then the fade-out";
    EXPECT_TRUE(followsPause(runs[0], runs[1], 1500));
    EXPECT_EQ(viewStart(currentFrame()), 0);
    EXPECT_TRUE(lastUploadIsBlack());
}

TEST_F(TitleTest, KeyDuringAScrollStopsItBeforeTheNextFrame) {
    int64_t introEnd = introEndUs();
    // the frame wait of the scroll's 42nd frame is running when the key arrives; that frame is still drawn
    uint64_t scrollStart = firstScrollFrame(introEnd);
    int64_t keyMs = frameTimeUs(scrollStart + 40) / 1000 + 3;
    ASSERT_EQ(runOnSim(titleOnly, {}, "at " + std::to_string(keyMs) + "\nkey Space\n"), 0);
    EXPECT_EQ(simStdout(), endedCleanly);
    std::vector<FrameRun> runs = frameRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].first, scrollStart);
    EXPECT_EQ(viewStart(currentFrame()), 82) << "frames 0-41 of the scroll drawn, no further one";
    // the frame after the last copy already belongs to the fade-out
    const auto& dac = simDacWrites();
    auto firstFade =
        std::find_if(dac.begin(), dac.end(), [&](const SimDacWrite& w) { return w.frame > scrollStart; });
    ASSERT_NE(firstFade, dac.end());
    EXPECT_EQ(firstFade->frame, scrollStart + 42);
}

TEST_F(TitleTest, AnEndWhileThePictureIsHeldFreesItsMemoryBlock) {
    int64_t introEnd = introEndUs();
    struct Case {
        const char* during;
        int64_t quitMs;
    } cases[] = {
        {"the loading", 100},
        {"the first pause", introEnd / 1000 + 1 + 1200},
        {"the first scroll", frameTimeUs(firstScrollFrame(introEnd) + 40) / 1000 + 3},
    };
    for (const Case& c : cases) {
        simReset();
        ASSERT_EQ(runOnSim(titleOnly, {}, "at " + std::to_string(c.quitMs) + "\nquit\n"), orderlyEndStatus)
            << c.during;
        EXPECT_EQ(simStdout(), "") << c.during << ": the end came before the title had ended";
        EXPECT_EQ(titlePictureSegment(), 0u) << c.during;
        EXPECT_FALSE(anyMemoryBlockHeld()) << c.during;
    }
}

TEST_F(TitleTest, KeyWhileLoadingShowsTheTopForOneWait) {
    int64_t introEnd = introEndUs();
    ASSERT_EQ(runOnSim(titleOnly, {}, "at 100\nsnap loading\nat 150\nkey Space\n"), 0);
    EXPECT_EQ(simStdout(), endedCleanly);
    EXPECT_EQ(textMismatch(readFramePng("loading.png"), 84, 96, "Loading graphics...", 15, 0), "");
    std::vector<FrameRun> runs = frameRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(frameTimeUs(runs[0].last), introEnd);
    EXPECT_TRUE(followsPause(runs[0], runs[1], 500));
    EXPECT_EQ(viewStart(currentFrame()), 0);
}

TEST_F(TitleTest, TheKeyThatEndsTheTitleDoesNotReachTheMenu) {
    writeDefaultConfig();
    // 'h' would open the high-score table, which would take the 'q' and leave the menu waiting
    EXPECT_EQ(runFrontEnd({}, "at 1500\nkey h\nat 30000\nkey q\n"), 0);
    EXPECT_NE(simStdout().find("Type START SKIP"), std::string::npos);
}

TEST_F(TitleTest, WithoutPicsDatOrMemoryNothingIsDrawn) {
    struct Case {
        const char* what;
        bool removePics;
        bool memory;
    } cases[] = {{"PICS.DAT missing", true, true}, {"no memory block", false, false}};
    for (const Case& c : cases) {
        simReset();
        TestPictures pictures;
        pictures.title = titleImage();
        writeStandardData(pictures);
        if (c.removePics) std::remove("PICS.DAT");
        simSetMemoryAvailable(c.memory);
        ASSERT_EQ(runOnSim(titleOnly, {}, ""), 0) << c.what;
        EXPECT_EQ(simStdout(), endedCleanly) << c.what;
        EXPECT_EQ(countPaletteUploads(), 1) << c.what << ": only the black palette of start-up";
        EXPECT_EQ(simFrameWaits().size(), 1u) << c.what;
        EXPECT_EQ(currentFrame(), Bytes(64000, 0)) << c.what;
    }
}

TEST_F(TitleTest, PicsDatCutShortShowsTheRestInColour255) {
    Bytes pics = readFile("PICS.DAT");
    Bytes title = titleImage().pixels;
    Bytes firstHalf = encodeStreams(TestImage{320, 200, Bytes(title.begin(), title.begin() + 64000)}, 64000);
    // cut inside the second half
    pics.resize(12 + firstHalf.size() + 20000);
    writeFile("PICS.DAT", pics);
    ASSERT_EQ(runOnSim(titleOnly, {}, ""), 0);
    Bytes frame = currentFrame(); // start row 198: picture rows 198-397
    size_t good = 0;
    while (good < frame.size() && frame[good] == title[198 * 320 + good])
        ++good;
    EXPECT_GT(good, 2u * 320) << "rows 198 and 199 come from the first half";
    EXPECT_LT(good, frame.size());
    EXPECT_TRUE(std::all_of(frame.begin() + static_cast<long>(good), frame.end(),
                            [](uint8_t p) { return p == 255; }));
}

} // namespace
