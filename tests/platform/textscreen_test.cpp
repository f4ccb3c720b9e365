// The text console: the 80x25 window screen and the terminal translation.
#include "platform/textscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the text console in two halves. One writes strings into an in-memory screen and inspects
// the cells, the cursor and the rendered pixels; the other feeds a table of strings to the
// terminal translation and compares the output. The screen tests read a row back as a string with
// its trailing spaces cut, so an untouched row reads as empty and spaces written at the end of a
// line go unseen.
std::string rowText(const TextScreen& screen, int row) {
    std::string text;
    for (const TextCell& cell : screen.cells[row])
        text.push_back(static_cast<char>(cell.character));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

struct TextScreenTest : testing::Test {
    TextScreen screen{};
    // Clearing first makes unwritten cells read as spaces, which the row comparisons rely on.
    void SetUp() override { textScreenClear(&screen); }
};

TEST_F(TextScreenTest, LineFeedMovesDownOnlyAndReturnGoesToTheFirstColumn) {
    // AB ends with the cursor in column 2, the line feed keeps that column, so CD lands in columns
    // 2 and 3 of row 1. The return then puts E in column 0 and leaves the cursor in column 1.
    textScreenWrite(&screen, 15, "AB\nCD\rE");
    EXPECT_EQ(rowText(screen, 0), "AB");
    EXPECT_EQ(rowText(screen, 1), "E CD");
    EXPECT_EQ(screen.row, 1);
    EXPECT_EQ(screen.column, 1);
    EXPECT_EQ(screen.cells[0][0].colour, 15);
    textScreenWrite(&screen, 4, "\n\rF");
    EXPECT_EQ(rowText(screen, 2), "F");
    EXPECT_EQ(screen.cells[2][0].colour, 4);
}

TEST_F(TextScreenTest, WritingPastTheLastColumnWrapsAndTheBottomScrolls) {
    // 80 characters fill row 0 and the 81st wraps to column 0 of row 1.
    textScreenWrite(&screen, 7, std::string(81, 'x').c_str());
    EXPECT_EQ(rowText(screen, 0), std::string(80, 'x'));
    EXPECT_EQ(rowText(screen, 1), "x");
    textScreenClear(&screen);
    for (int i = 0; i < textRows; ++i)
        textScreenWrite(&screen, 7, (std::to_string(i) + "\n\r").c_str());
    // 25 lines ended: the first went off the top and the cursor sits on a blank last row.
    EXPECT_EQ(rowText(screen, 0), "1");
    EXPECT_EQ(rowText(screen, textRows - 2), "24");
    EXPECT_EQ(rowText(screen, textRows - 1), "");
    EXPECT_EQ(screen.row, textRows - 1);
    EXPECT_EQ(screen.column, 0);
    textScreenWrite(&screen, 7, std::string(80, 'y').c_str()); // the 80th column of the last row scrolls too
    EXPECT_EQ(rowText(screen, textRows - 2), std::string(80, 'y'));
    EXPECT_EQ(screen.row, textRows - 1);
}

TEST_F(TextScreenTest, RenderPaintsGlyphPixelsInTheCellColour) {
    textScreenWrite(&screen, 12, "\xdb"); // full block
    // The buffer starts as 0, so finding 0xFF000000 in a blank cell proves that the background is
    // painted too, not skipped.
    std::vector<uint32_t> pixels(textPixelWidth * textPixelHeight, 0);
    textScreenRender(screen, pixels.data(), textPixelWidth, false);
    EXPECT_EQ(pixels[0], 0xFFFF5555u);
    EXPECT_EQ(pixels[7 * textPixelWidth + 7], 0xFFFF5555u);
    EXPECT_EQ(pixels[8], 0xFF000000u);                      // the next, blank cell
    EXPECT_EQ(pixels[7 * textPixelWidth + 9], 0xFF000000u); // no cursor drawn
    textScreenRender(screen, pixels.data(), textPixelWidth, true);
    EXPECT_EQ(pixels[7 * textPixelWidth + 9], 0xFFAAAAAAu); // cursor under the second cell
    EXPECT_EQ(pixels[5 * textPixelWidth + 9], 0xFF000000u);
}

struct TerminalTextCase {
    const char* name;
    int colour;
    const char* text;
    bool ansi;
    int shownColour;
    const char* expected;
};

// A shown colour of -1 stands for a terminal whose colour is not known, which forces a colour
// sequence. PC and ANSI numbers swap the red and blue bits: 4 becomes 31, and 14, which is bright
// 6, becomes 93. The split literal keeps D and b from being read as further hex digits of the
// escape.
const TerminalTextCase TerminalTextCases[] = {
    {"colour change first", 15, "Hi", true, -1, "\x1b[0;97mHi"},
    {"same colour sends none", 7, "x", true, 7, "x"},
    {"pc red is ansi red", 4, "x", true, -1, "\x1b[0;31mx"},
    {"pc light blue", 9, "x", true, -1, "\x1b[0;94mx"},
    {"pc brown", 6, "x", true, -1, "\x1b[0;33mx"},
    {"pc yellow", 14, "x", true, -1, "\x1b[0;93mx"},
    {"line end pair", 7, "a\n\rb", true, 7, "a\r\nb"},
    {"lone line feed keeps the column", 7, "a\nb", true, 7,
     "a\x1b"
     "Db"},
    {"lone return", 7, "ab\rc", true, 7, "ab\rc"},
    {"code page 437 as utf-8", 7, "\x84\xc4", true, 7, "\xc3\xa4\xe2\x94\x80"},
    {"plain text has no colours or returns", 12, "a\n\rb\rc\nd", false, -1, "a\nbc\nd"},
};

TEST(TerminalConsoleText, TranslatesColoursAndLineMoves) {
    for (const TerminalTextCase& c : TerminalTextCases) {
        SCOPED_TRACE(c.name);
        // A copy, because the call updates it to the colour the terminal now shows.
        int shown = c.shownColour;
        std::string out;
        terminalConsoleText(c.colour, c.text, c.ansi, &shown, &out);
        EXPECT_EQ(out, c.expected);
        if (c.ansi) {
            EXPECT_EQ(shown, c.colour);
        }
    }
}

} // namespace
