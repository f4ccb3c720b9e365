// The text console: the 80x25 window screen and the terminal translation.
#include "platform/pc/textscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Trailing spaces are cut and leading ones kept, so an untouched row reads as "". Only ' ' is cut:
// a cell holding character 0 would stay in the text.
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
    // The zero-initialised cells hold character 0, which rowText does not trim, so the screen has
    // to be cleared to spaces before a test reads it.
    void SetUp() override { textScreenClear(&screen); }
};

TEST_F(TextScreenTest, LineFeedMovesDownOnlyAndReturnGoesToTheFirstColumn) {
    // After "AB" the cursor is in column 2 and the line feed keeps it there, so C and D land in
    // columns 2 and 3. The return goes to column 0, where E is written, which leaves "E CD" and
    // the cursor in column 1.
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
    // Filling the last column moves the cursor on at once, without waiting for an 81st character,
    // so the full row has already scrolled up by one.
    EXPECT_EQ(rowText(screen, textRows - 2), std::string(80, 'y'));
    EXPECT_EQ(screen.row, textRows - 1);
}

TEST_F(TextScreenTest, RenderDrawsNineBySixteenCellsInTheCellColour) {
    static_assert(textPixelWidth == 720 && textPixelHeight == 400);
    // The space moves the block to column 1, pixels 9 to 17 across and 16 to 31 down, and the
    // cursor ends in column 2, which starts at pixel 18.
    textScreenWrite(&screen, 12, "\n\r \xdb"); // full block in row 1, column 1
    std::vector<uint32_t> pixels(textPixelWidth * textPixelHeight, 0);
    // The pixels are captured by reference, so the same lambda reads the second render too.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * textPixelWidth + x)]; };
    textScreenRender(screen, pixels.data(), textPixelWidth, false);
    for (int y = 16; y < 32; ++y) {
        EXPECT_EQ(at(9, y), 0xFFFF5555u) << y;
        EXPECT_EQ(at(17, y), 0xFFFF5555u) << y; // the ninth column of a line-drawing code
        EXPECT_EQ(at(18, y), 0xFF000000u) << y; // the next, blank cell
    }
    EXPECT_EQ(at(9, 15), 0xFF000000u);
    EXPECT_EQ(at(9, 32), 0xFF000000u);
    EXPECT_EQ(at(18, 31), 0xFF000000u); // no cursor drawn
    textScreenRender(screen, pixels.data(), textPixelWidth, true);
    // The cursor covers all nine pixels of its cell, 18 to 26, and is grey rather than the colour
    // 12 of the text just written.
    for (int x = 18; x < 27; ++x) {
        EXPECT_EQ(at(x, 16 + 13), 0xFF000000u) << x;
        EXPECT_EQ(at(x, 16 + 14), 0xFFAAAAAAu) << x; // the underline cursor, rows 14-15
        EXPECT_EQ(at(x, 16 + 15), 0xFFAAAAAAu) << x;
    }
}

// The ninth column repeats the eighth for the line-drawing codes C0h-DFh only, so boxes join up while the
// shades (and the letters) keep their gap.
TEST_F(TextScreenTest, OnlyLineDrawingCodesFillTheNinthColumn) {
    const struct {
        uint8_t code;
        bool ninthLikeEighth;
    } cases[] = {{0xC0, true},  {0xC4, true},  {0xCD, true}, {0xDF, true},
                 {0xB0, false}, {0xB1, false}, {0xB2, false}};
    std::vector<uint32_t> pixels(textPixelWidth * textPixelHeight, 0);
    for (const auto& c : cases) {
        textScreenClear(&screen);
        const char text[2] = {static_cast<char>(c.code), 0};
        textScreenWrite(&screen, 15, text);
        textScreenRender(screen, pixels.data(), textPixelWidth, false);
        bool eighthSomewhere = false;
        for (int y = 0; y < textCellHeight; ++y) {
            // Bit 0 of a glyph row is its rightmost pixel, the eighth column, drawn at x = 7; the
            // ninth column at x = 8 has no bit of its own in the font row.
            const bool eighth = (TextFontGlyphs[c.code][y] & 1) != 0;
            eighthSomewhere = eighthSomewhere || eighth;
            EXPECT_EQ(pixels[static_cast<size_t>(y * textPixelWidth + 7)] == 0xFFFFFFFFu, eighth);
            EXPECT_EQ(pixels[static_cast<size_t>(y * textPixelWidth + 8)] == 0xFFFFFFFFu,
                      c.ninthLikeEighth && eighth)
                << std::hex << int{c.code} << " row " << y;
        }
        EXPECT_TRUE(eighthSomewhere) << std::hex << int{c.code}; // each case has an eighth column to copy
    }
}

// shownColour is the colour the terminal is already in, with -1 for none yet, which differs from
// each PC colour and so forces a colour sequence.
struct TerminalTextCase {
    const char* name;
    int colour;
    const char* text;
    bool ansi;
    int shownColour;
    const char* expected;
};

// PC colours hold blue in bit 0 and red in bit 2, ANSI the other way round, and PC bit 3 picks the
// bright range from 90. So 4 becomes 31, and 9 = 8 + 1 becomes 90 + 4 = 94. ESC D moves down in
// the same column; its literal is split because "\x1bDb" would read D and b as more hex digits.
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
        // The call updates the shown colour through the pointer, so it gets a copy of the constant
        // row's value.
        int shown = c.shownColour;
        std::string out;
        terminalConsoleText(c.colour, c.text, c.ansi, &shown, &out);
        EXPECT_EQ(out, c.expected);
        // With ANSI on, the colour is remembered so that the next text in it sends no sequence;
        // plain output makes no such promise here.
        if (c.ansi) {
            EXPECT_EQ(shown, c.colour);
        }
    }
}

} // namespace
