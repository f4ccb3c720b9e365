// The main menu: the picture over the stars, the command keys, and its failures.
#include "app/app.h"
#include "app/menu.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"
#include "video/rle.h"
#include "video/vga.h"

#include <algorithm>
#include <cstring>

namespace {

class MenuTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        writeDefaultConfig();
    }
};

// Runs only the menu once, printing the command it returned.
void menuOnce(int, char**) {
    initGraphics();
    printOut("%c", mainMenu());
}

TEST_F(MenuTest, PictureIsCentredAndStarsShowOnlyThroughColourZero) {
    TestPictures pictures;
    pictures.menu = patternImage(201, 100, 60);
    // a transparent window in the picture
    for (int y = 40; y < 60; ++y)
        for (int x = 80; x < 120; ++x)
            pictures.menu.pixels[static_cast<size_t>(y * 201 + x)] = 0;
    writeStandardData(pictures);
    ASSERT_EQ(runOnSim(menuOnce, {}, "key s\n"), 0);
    Bytes frame = currentFrame();
    const int x0 = 59, y0 = 50;
    int starsInWindow = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t pixel = frame[static_cast<size_t>(y * 320 + x)];
            bool inPicture = x >= x0 && x < x0 + 201 && y >= y0 && y < y0 + 100;
            uint8_t source =
                inPicture ? pictures.menu.pixels[static_cast<size_t>((y - y0) * 201 + (x - x0))] : 0;
            if (source != 0) {
                ASSERT_EQ(pixel, source) << x << "," << y;
            } else {
                ASSERT_TRUE(pixel == 0 || (pixel >= 16 && pixel <= 28)) << x << "," << y;
                if (inPicture && pixel != 0) ++starsInWindow;
            }
        }
    EXPECT_GT(starsInWindow, 0) << "stars show through the transparent window";
    // faded in: the last upload is the master palette
    EXPECT_EQ(Bytes(simDacWrites().back().rgb, simDacWrites().back().rgb + 768), testMasterPalette());
}

TEST_F(MenuTest, OnlyCommandKeysAreTakenInEitherCase) {
    writeStandardData();
    ASSERT_EQ(runOnSim(menuOnce, {}, "key Enter\nkey Space\nkey 5\nkey Up\nkey F1\nkey x\nkey LShift+S\n"),
              0);
    EXPECT_EQ(simStdout(), "s");
    struct Case {
        const char* key;
        const char* letter;
    } cases[] = {{"p", "p"}, {"l", "l"}, {"h", "h"}, {"i", "i"}, {"c", "c"}, {"q", "q"}, {"Esc", "q"}};
    for (const Case& c : cases) {
        simReset();
        ASSERT_EQ(runOnSim(menuOnce, {}, std::string("key ") + c.key + "\n"), 0);
        EXPECT_EQ(simStdout(), c.letter) << c.key;
    }
}

TEST_F(MenuTest, AKeyPressedDuringTheFadeInIsNotLost) {
    writeStandardData();
    // The fade-in runs over the first ~24 frames after start-up; the key arrives in the middle of it.
    ASSERT_EQ(runOnSim(menuOnce, {}, "wait 150\nkey h\n"), 0);
    EXPECT_EQ(simStdout(), "h");
}

TEST_F(MenuTest, MissingPicsDatIsFatal) {
    writeStandardData();
    std::remove("PICS.DAT");
    EXPECT_EQ(runFrontEnd({"skip"}, ""), 1);
    EXPECT_EQ(simStdout(), "\nERROR: Unable to open PICS.DAT.\n");
    EXPECT_FALSE(displayIsOpen());
}

TEST_F(MenuTest, PicturesOutsideTheFormatStayOnTheScreen) {
    struct Case {
        int width, height;
    } cases[] = {{0, 50}, {50, 0}, {400, 250}, {321, 10}, {320, 200}};
    for (const Case& c : cases) {
        simReset();
        TestPictures pictures;
        pictures.menu =
            c.width && c.height ? patternImage(c.width, c.height, 3) : TestImage{c.width, c.height, {}};
        writeStandardData(pictures);
        ASSERT_EQ(runOnSim(menuOnce, {}, "key q\n"), 0) << c.width << "x" << c.height;
        Bytes frame = currentFrame();
        if (c.width == 320 && c.height == 200) {
            EXPECT_EQ(frame, pictures.menu.pixels) << "a full-screen picture covers everything at (0, 0)";
        } else if (c.width == 400) {
            // centred and cut: screen column 0 shows picture column 40, screen row 0 picture row 25
            EXPECT_EQ(frame[0], pictures.menu.pixels[25 * 400 + 40]);
            EXPECT_EQ(frame[199 * 320 + 319], pictures.menu.pixels[224 * 400 + 359]);
        }
    }
}

// A header far larger than the file: the rows above the screen are decoded only while the file has data,
// and once it has ended the screen is filled with colour 255 without reading on, so the cost follows the
// file's own bytes. A picture cut short shows its rows up to the cut and colour 255 below.
TEST_F(MenuTest, AHugeHeaderCostsOnlyTheFilesBytes) {
    TestPictures pictures;
    pictures.menu = patternImage(16, 16, 3);
    writeStandardData(pictures);
    Bytes pics = readFile("PICS.DAT");
    uint32_t menuOffset;
    std::memcpy(&menuOffset, pics.data() + 4, 4);
    const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xFF}; // 65535 x 65535
    std::memcpy(pics.data() + menuOffset, huge, 4);
    writeFile("PICS.DAT", pics);
    const uint64_t before = rleBytesTaken();
    ASSERT_EQ(runOnSim(menuOnce, {}, "key q\n"), 0);
    const uint64_t taken = rleBytesTaken() - before;
    // What follows the header, plus the reads past the end of the one row in which the file ended.
    EXPECT_LE(taken, pics.size() - menuOffset + 2 * (65535 / 63 + 1));
    EXPECT_EQ(currentFrame(), Bytes(320 * 200, 255));

    simReset();
    pictures.menu = patternImage(320, 200, 3);
    pictures.map = TestImage{0, 0, {}}; // the menu picture is the last in the file
    writeStandardData(pictures);
    pics = readFile("PICS.DAT");
    pics.resize(pics.size() - 3000);
    writeFile("PICS.DAT", pics);
    ASSERT_EQ(runOnSim(menuOnce, {}, "key q\n"), 0);
    const Bytes frame = currentFrame();
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 320, pictures.menu.pixels.begin()))
        << "row 0 intact";
    EXPECT_EQ(Bytes(frame.end() - 320, frame.end()), Bytes(320, 255)) << "the last row past the cut";
}

} // namespace
