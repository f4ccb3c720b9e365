// kor_golden, the picture comparer of scripts/golden.sh: every kind of difference is caught and told
// apart, and the gallery copies are sharp blocks of the frame.
#include "support/test_support.h"
#include "tools/kortool/kortool.h"

#include <cstdio>

namespace {

using kortool::Image;
using kortool::Palette;

// The tests name their pictures by bare relative paths, and the tool started by runTool inherits
// the working directory, so both sides meet in the same folder.
class GoldenToolTest : public GameDirTest {};

struct ToolResult {
    // Stays -1 when the tool could not be started, which matches none of the expected 0, 1 and 2.
    int status = -1;
    std::string output;
};

// Goes through the shell: the arguments are split at spaces, and 2>&1 folds error text into the
// output that the tests compare.
ToolResult runTool(const std::string& arguments) {
    ToolResult result;
    std::FILE* pipe = popen((std::string(KOR_GOLDEN) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        result.output += buffer;
    // The pipe is read to its end before it is closed, so the tool can finish writing. pclose
    // gives a wait status, which still has to be turned into the exit status.
    int status = pclose(pipe);
    result.status = exitStatusOf(status);
    return result;
}

// A 3x2 picture of the indices 1 2 3 / 3 2 1 on a palette where entry i is (i, 2i, 3i).
Image smallImage() {
    return {3, 2, {1, 2, 3, 3, 2, 1}};
}
// The products are cut to a byte: entry 3 is (3, 6, 9), but the blue of entry 100 is 300 - 256 =
// 44.
Palette smallPalette() {
    Palette palette{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            palette[static_cast<size_t>(3 * i + c)] = static_cast<uint8_t>(i * (c + 1));
    return palette;
}

TEST_F(GoldenToolTest, CompareCountsPixelsAndPaletteEntriesAndDrawsTheDifference) {
    // Entry 3 is used at pixels 2 and 3, so changing its green from 6 to 200 marks those two as
    // 255 and turns #030609 into #03C809. Entry 200 is used by no pixel: nothing is marked, yet
    // the status is 1 and a difference picture of six zeros is expected.
    struct Case {
        const char* what;
        void (*change)(Image&, Palette&);
        int status;
        const char* message; // the start of the one line printed ("" when nothing is printed)
        Bytes difference;    // the difference picture's pixels: 254 another index, 255 another colour
    } cases[] = {
        {"the same", [](Image&, Palette&) {}, 0, "", {}},
        {"one pixel",
         [](Image& image, Palette&) { image.pixels[4] = 7; },
         1,
         "1 of 6 pixels differ (1 by palette index",
         {0, 0, 0, 0, 254, 0}},
        {"a used entry's colour",
         [](Image&, Palette& palette) { palette[3 * 3 + 1] = 200; },
         1,
         "2 of 6 pixels differ (0 by palette index, red; 2 by colour alone, yellow); 1 palette entry "
         "changed, "
         "the first 3: #03C809, was #030609",
         {0, 0, 255, 255, 0, 0}},
        {"an unused entry's colour",
         [](Image&, Palette& palette) { palette[3 * 200] = 1; },
         1,
         "0 of 6 pixels differ (0 by palette index, red; 0 by colour alone, yellow); 1 palette entry changed",
         {0, 0, 0, 0, 0, 0}},
        {"the size",
         [](Image& image, Palette&) {
             // The same six pixels in another shape, so nothing but the size can be reported.
             image = {2, 3, {1, 2, 3, 3, 2, 1}};
         },
         1,
         "the size changed: 2x3, the golden frame is 3x2",
         {}},
    };
    kortool::writePicturePng("golden.png", smallImage(), smallPalette());
    for (const Case& c : cases) {
        Image image = smallImage();
        Palette palette = smallPalette();
        c.change(image, palette);
        kortool::writePicturePng("fresh.png", image, palette);
        // A difference picture left by the case before would upset the check that none was
        // written.
        std::remove("diff.png");
        ToolResult result = runTool("compare golden.png fresh.png diff.png");
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.output;
        EXPECT_EQ(result.output.substr(0, std::string(c.message).size()), c.message) << c.what;
        if (c.difference.empty()) {
            EXPECT_FALSE(fileExists("diff.png")) << c.what;
            continue;
        }
        ASSERT_TRUE(fileExists("diff.png")) << c.what;
        // Read without a palette and with indices kept, so the marks 254 and 255 arrive as stored.
        Bytes marks = kortool::readPicturePng("diff.png", nullptr, true).image.pixels;
        for (uint8_t& mark : marks)
            if (mark < 254) mark = 0; // the golden frame in dim greys
        EXPECT_EQ(marks, c.difference) << c.what;
    }
    // A file that cannot be read gives 2, apart from the 1 that means a difference.
    EXPECT_EQ(runTool("compare golden.png missing.png diff.png").status, 2);
}

TEST_F(GoldenToolTest, ScaleMakesBlocksAndCheckTellsAStaleCopy) {
    kortool::writePicturePng("frame.png", smallImage(), smallPalette());
    // With --check a missing copy counts as stale, and the next line makes sure that the check did
    // not write one.
    EXPECT_EQ(runTool("scale frame.png copy.png 6 6 --check").status, 1) << "no copy yet";
    EXPECT_FALSE(fileExists("copy.png"));
    ASSERT_EQ(runTool("scale frame.png copy.png 6 6").status, 0);
    const Image copy = kortool::readPicturePng("copy.png", nullptr, true).image;
    EXPECT_EQ(copy.width, 6);
    EXPECT_EQ(copy.height, 6);
    // From 3x2 to 6x6 each pixel becomes a block 2 wide and 3 high: the first source row fills
    // rows 0 to 2, the second rows 3 to 5.
    const Bytes row0 = {1, 1, 2, 2, 3, 3}, row1 = {3, 3, 2, 2, 1, 1};
    for (int y = 0; y < 6; ++y) {
        Bytes row(copy.pixels.begin() + 6 * y, copy.pixels.begin() + 6 * y + 6);
        EXPECT_EQ(row, y < 3 ? row0 : row1) << "row " << y;
    }
    EXPECT_EQ(kortool::readPngPalette("copy.png"), smallPalette());
    EXPECT_EQ(runTool("scale frame.png copy.png 6 6 --check").status, 0);
    Palette changed = smallPalette();
    // Byte 3 is the red of entry 1. The indices stay equal, so the check has to compare palettes
    // as well.
    changed[3] = 99;
    kortool::writePicturePng("frame.png", smallImage(), changed);
    EXPECT_EQ(runTool("scale frame.png copy.png 6 6 --check").status, 1) << "a palette change makes it stale";
}

} // namespace
