// Drawing into the frame buffer, text in the PC font, and graphics set-up with and without a display.
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"

namespace {

class GraphicsTest : public GameDirTest {
  protected:
    // The base set-up runs first, then graphics start with automatic detection. Reading
    // graphresult here also clears it for the test that follows.
    void SetUp() override {
        GameDirTest::SetUp();
        int driver = detectDriver, mode = 0;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
    }
    // One byte per pixel and 320 pixels per row. The coordinates are not checked, so they must lie
    // on the screen.
    static uint8_t at(int x, int y) { return videoMemory()[y * 320 + x]; }
};

TEST_F(GraphicsTest, BarFillsBothCornersAndClipsAtTheScreen) {
    setfillstyle(solidFill, 7);
    bar(10, 20, 12, 21);
    int filled = 0;
    // Counts over the whole frame, so a stray pixel outside the bar is noticed too. Both corners
    // belong to it: 3 columns by 2 rows make 6.
    for (uint8_t p : currentFrame())
        filled += p == 7;
    EXPECT_EQ(filled, 6);
    EXPECT_EQ(at(10, 20), 7);
    EXPECT_EQ(at(12, 21), 7);
    setfillstyle(solidFill, 9);
    // These two bars reach past opposite corners of the screen. Only the part inside may be drawn,
    // up to pixel 319,199.
    bar(-8, -8, 3, 3);
    bar(316, 196, 330, 210);
    EXPECT_EQ(at(0, 0), 9);
    EXPECT_EQ(at(319, 199), 9);
}

TEST_F(GraphicsTest, LineIncludesBothEnds) {
    setcolor(7);
    line(175, 116, 175, 136);
    line(37, 136, 281, 136);
    EXPECT_EQ(at(175, 116), 7);
    EXPECT_EQ(at(175, 136), 7);
    EXPECT_EQ(at(37, 136), 7);
    EXPECT_EQ(at(281, 136), 7);
    EXPECT_EQ(at(282, 136), 0);
}

TEST_F(GraphicsTest, TextPaintsOnlyGlyphPixelsInEightPixelCells) {
    // A background other than 0 makes pixels the text leaves alone distinguishable from pixels
    // painted black.
    setfillstyle(solidFill, 3);
    bar(0, 0, 40, 20);
    setcolor(14);
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // escape.
    outtextxy(8, 4,
              "\xDB"
              "A"); // a full block, then a letter
    for (int y = 4; y < 12; ++y)
        for (int x = 8; x < 16; ++x)
            ASSERT_EQ(at(x, y), 14) << x << "," << y;
    int letter = 0, kept = 0;
    // Sorts the 64 pixels of the letter's cell into painted and untouched ones. Both groups must
    // be larger than 8, as a letter neither fills its cell nor leaves it empty.
    for (int y = 4; y < 12; ++y)
        for (int x = 16; x < 24; ++x)
            (at(x, y) == 14 ? letter : kept) += 1;
    EXPECT_GT(letter, 8);
    EXPECT_GT(kept, 8) << "the background shows between the strokes";
    // The two cells cover x 8 to 23, so the pixels on either side keep the bar's colour.
    EXPECT_EQ(at(7, 4), 3);
    EXPECT_EQ(at(24, 4), 3);
}

TEST_F(GraphicsTest, TextSizeTwoDoublesEveryGlyphPixel) {
    settextstyle(defaultFont, horizontalDirection, 2);
    setcolor(15);
    outtextxy(0, 0, "\xDB");
    // The block glyph fills its 8 by 8 cell, so at size 2 it must fill 16 by 16 pixels and stop
    // there.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(at(x, y), 15);
    EXPECT_EQ(at(16, 0), 0);
    EXPECT_EQ(at(0, 16), 0);
}

TEST_F(GraphicsTest, SetRgbPaletteChangesOneDacEntryAtOnce) {
    // Starting graphics may have written to the palette already, so only the increase is checked.
    size_t before = simDacWrites().size();
    setrgbpalette(255, 63, 62, 61);
    ASSERT_EQ(simDacWrites().size(), before + 1);
    const SimDacWrite& write = simDacWrites().back();
    EXPECT_EQ(write.first, 255);
    EXPECT_EQ(write.count, 1);
    // Each entry takes three bytes, red first: entry 255 starts at 765 and its blue value is at
    // 767.
    EXPECT_EQ(displayDac()[765], 63);
    EXPECT_EQ(displayDac()[767], 61);
}

class NoDisplayTest : public GameDirTest {};

TEST_F(NoDisplayTest, DetectionAndInitialisationReportMissingHardware) {
    simSetDisplayAvailable(false);
    int driver = 0, mode = 0;
    detectgraph(&driver, &mode);
    int result = graphresult();
    EXPECT_NE(result, grOk);
    EXPECT_NE(driver, vgaDriver);
    EXPECT_EQ(graphresult(), grOk) << "reading the result resets it";
    // The detect function returns mode 0 and reports no error, so the failure of initgraph below
    // has to come from the missing display.
    driver = installuserdriver("VGA256", [] { return 0; });
    EXPECT_GE(registerbgidriver(Vga256DriverImage), 0);
    mode = 0;
    initgraph(&driver, &mode, "");
    // Kept in a variable because the value is needed twice, for the comparison and for its
    // message.
    result = graphresult();
    EXPECT_EQ(result, grNotDetected);
    EXPECT_STRNE(grapherrormsg(result), "");
    EXPECT_FALSE(displayIsOpen());
    closegraph(); // harmless without graphics
}

} // namespace
