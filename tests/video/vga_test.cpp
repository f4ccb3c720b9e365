// Pixel access, the transparent row copy, the fades and the star background.
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"
#include "video/vga.h"

#include <cstring>
#include <set>

namespace {

// Calls the video routines on the simulator and judges them by the bytes in video memory, the
// recorded palette uploads and the simulated clock. The fade tests set the master palette, run a
// fade and read the uploads back in order. That record builds up within a test, so a test with
// several fades resets the simulator before the next one.
class VgaTest : public GameDirTest {
  protected:
    // Giving all bytes one value makes every colour fade in step, so rgb[0] can speak for a whole
    // upload.
    void setMaster(uint8_t value) { std::memset(MasterPalette, value, sizeof MasterPalette); }
    std::vector<SimDacWrite> uploads() const {
        std::vector<SimDacWrite> result;
        for (const SimDacWrite& w : simDacWrites())
            if (w.count == 256) result.push_back(w);
        return result;
    }
};

TEST_F(VgaTest, PixelsOffTheScreenAreIgnoredAndReadAsZero) {
    struct Case {
        int x, y;
        bool onScreen;
    } cases[] = {{320, 0, false}, {0, 200, false},  {-1, 5, false},
                 {5, -1, false},  {319, 199, true}, {0, 0, true}};
    for (const Case& c : cases) {
        std::memset(videoMemory(), 0, screenBytes);
        // The cast turns -1 into 65535. Without a bounds check, (320, 0) would land on the first
        // pixel of row 1, which is why the whole frame is searched for the colour.
        putPixel(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y), 9);
        int lit = 0;
        for (uint8_t p : currentFrame())
            lit += p == 9;
        EXPECT_EQ(lit, c.onScreen ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(getPixel(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y)), c.onScreen ? 9 : 0);
    }
    // Relies on (0, 0) being the last case, as its pixel is still there.
    EXPECT_EQ(videoMemory()[0], 9) << "(0, 0) is the first byte";
    putPixel(319, 199, 4);
    // 199 * 320 + 319 = 63999.
    EXPECT_EQ(videoMemory()[63999], 4);
}

TEST_F(VgaTest, TransparentCopySkipsColourZero) {
    // Two bytes longer than the copy, to show a write past its end.
    uint8_t destination[6] = {1, 1, 1, 1, 1, 1};
    const uint8_t zeros[4] = {};
    copyRowTransparent(zeros, destination, 4);
    EXPECT_EQ(destination[0], 1);
    const uint8_t mixed[4] = {5, 0, 6, 7};
    copyRowTransparent(mixed, destination, 4);
    const uint8_t expected[6] = {5, 1, 6, 7, 1, 1};
    EXPECT_EQ(std::memcmp(destination, expected, 6), 0);
}

TEST_F(VgaTest, FadeInRampsToTheMasterPaletteOneUploadPerFrame) {
    setMaster(63);
    fadeIn();
    std::vector<SimDacWrite> done = uploads();
    ASSERT_EQ(done.size(), 24u) << "20 steps of 3, 3 of 1 and the final unchanged pass";
    EXPECT_EQ(done.front().rgb[0], 3);
    EXPECT_EQ(done.back().rgb[0], 63);
    for (size_t i = 1; i < done.size(); ++i)
        EXPECT_EQ(done[i].frame, done[i - 1].frame + 1);
}

TEST_F(VgaTest, FadeOutRampsDownToBlack) {
    setMaster(62);
    fadeOut();
    std::vector<SimDacWrite> done = uploads();
    // From 62, 20 steps of 3 reach 2, two steps of 1 reach 0, and one unchanged pass ends the
    // fade: 23.
    ASSERT_EQ(done.size(), 23u);
    EXPECT_EQ(done.front().rgb[0], 59) << "the first upload is already one step down";
    for (uint8_t c : done.back().rgb)
        ASSERT_EQ(c, 0);
}

TEST_F(VgaTest, FadesUseOnlyTheLowSixBits) {
    setMaster(0xFF);
    fadeIn();
    EXPECT_EQ(uploads().back().rgb[0], 63);
    // Without the reset, front() would still be the first upload of the fade-in.
    simReset();
    setMaster(0xFF);
    fadeOut();
    EXPECT_EQ(uploads().front().rgb[0], 60);
}

TEST_F(VgaTest, EdgeCasesOfTheFades) {
    setMaster(0);
    fadeIn();
    EXPECT_EQ(uploads().size(), 1u) << "an all-black master palette: one unchanged pass";
    // 4 goes to 1, then 0, then an unchanged pass: three uploads. 3 reaches 0 in one step, so it
    // needs two, like 1.
    struct Case {
        uint8_t start;
        size_t uploads;
    } outs[] = {{1, 2}, {3, 2}, {4, 3}};
    for (const Case& c : outs) {
        simReset();
        setMaster(c.start);
        fadeOut();
        EXPECT_EQ(uploads().size(), c.uploads) << int(c.start);
        EXPECT_EQ(uploads().front().rgb[0], c.start > 2 ? c.start - 3 : c.start - 1);
    }
}

TEST_F(VgaTest, WaitRetraceAlwaysReturnsAtTheStartOfTheNextFrame) {
    // Lines up with a frame start, so the second wait spans one full frame, about 14268
    // microseconds.
    waitRetrace();
    uint64_t frame = displayFrameNumber();
    int64_t start = simNowUs();
    waitRetrace();
    EXPECT_EQ(displayFrameNumber(), frame + 1);
    EXPECT_NEAR(static_cast<double>(simNowUs() - start), 1e6 / 70.086, 1.0);
}

TEST_F(VgaTest, StarfieldPlotsThreeThousandStarsInSixGreys) {
    dosSrand(77);
    // 5 is not a star colour, so any pixel the routine failed to clear would fail the checks
    // below.
    std::memset(videoMemory(), 5, screenBytes);
    drawStarfield();
    std::set<int> colours;
    int stars = 0;
    for (uint8_t p : currentFrame())
        if (p != 0) {
            colours.insert(p);
            ++stars;
        }
    EXPECT_LE(stars, 3000);
    EXPECT_GT(stars, 2800) << "a few may fall on the same pixel";
    for (int c : colours)
        EXPECT_TRUE(c == 16 || c == 18 || c == 20 || c == 22 || c == 24 || c == 28) << c;
    // Four random numbers a star: the generator is exactly 12,000 draws further on.
    int next = dosRand();
    // The same seed replays the sequence, so after 12,000 draws the next number must match the one
    // drawn after the stars.
    dosSrand(77);
    for (int i = 0; i < 12000; ++i)
        dosRand();
    EXPECT_EQ(dosRand(), next);
}

} // namespace
