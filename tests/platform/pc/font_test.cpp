// Checks on the code page 437 glyph tables: for both the 8x8 graphics font and the 8x16 text-screen font,
// blank cells, a glyph of its own for every other code, and every box-drawing piece joining its
// neighbours; for the 8x8 one also the block and shade characters, the letters and the mirrored pairs.

#include "platform/graphics.h"
#include "platform/pc/textscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

using Rows = std::array<uint8_t, 8>;

Rows glyph(unsigned code) {
    Rows rows{};
    std::memcpy(rows.data(), FontGlyphs[code], rows.size());
    return rows;
}

int ink(unsigned code) {
    int count = 0;
    for (const uint8_t row : glyph(code))
        count += std::popcount(row);
    return count;
}

uint8_t mirrored(uint8_t row) {
    uint8_t result = 0;
    for (int bit = 0; bit < 8; ++bit)
        if ((row & (1 << bit)) != 0) result |= static_cast<uint8_t>(0x80 >> bit);
    return result;
}

// The rows in which a glyph has ink in its leftmost (bit 7) or rightmost (bit 0) column, as a bit mask.
uint8_t column(unsigned code, uint8_t bit) {
    uint8_t rows = 0;
    const Rows g = glyph(code);
    for (int row = 0; row < 8; ++row)
        if ((g[row] & bit) != 0) rows |= static_cast<uint8_t>(1 << row);
    return rows;
}

TEST(FontGlyphs, BlockElements) {
    struct Case {
        unsigned code;
        Rows rows;
    };
    const Case cases[] = {
        {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, // full block
        {0xDC, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}}, // lower half
        {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}}, // upper half
        {0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}}, // left half
        {0xDE, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}}, // right half
    };
    for (const Case& c : cases)
        EXPECT_EQ(glyph(c.code), c.rows) << std::hex << c.code;
}

TEST(FontGlyphs, ShadesCoverAQuarterHalfAndThreeQuarters) {
    EXPECT_EQ(ink(0xB0), 16);
    EXPECT_EQ(ink(0xB1), 32);
    EXPECT_EQ(ink(0xB2), 48);
}

TEST(FontGlyphs, LettersAndDigitsLeaveTheRightColumnForSpacing) {
    for (unsigned code = 0x21; code < 0x7F; ++code) {
        if (std::isalnum(static_cast<int>(code)) == 0) continue;
        EXPECT_EQ(column(code, 0x01), 0) << static_cast<char>(code);
    }
}

TEST(FontGlyphs, OnlyDescendersReachTheBottomRow) {
    const std::vector<char> descenders = {'g', 'j', 'p', 'q', 'y', 'Q'};
    for (unsigned code = 0x21; code < 0x7F; ++code) {
        if (std::isalpha(static_cast<int>(code)) == 0) continue;
        const bool descends =
            std::find(descenders.begin(), descenders.end(), static_cast<char>(code)) != descenders.end();
        EXPECT_EQ(glyph(code)[7] != 0, descends) << static_cast<char>(code);
    }
}

TEST(FontGlyphs, MirroredPairs) {
    struct Case {
        unsigned left, right;
    };
    const Case cases[] = {
        {0xA9, 0xAA},                                           // reversed not sign, not sign
        {'(', ')'},   {'[', ']'},   {'<', '>'},   {0xAE, 0xAF}, // angle quotes
        {0xDD, 0xDE},                                           // half blocks
        {0xB4, 0xC3}, {0xBF, 0xDA}, {0xD9, 0xC0},               // single-line tee and corners
        {0xB5, 0xC6}, {0xB8, 0xD5}, {0xBE, 0xD4},               // single verticals meeting double horizontals
    };
    for (const Case& c : cases) {
        const Rows left = glyph(c.left);
        const Rows right = glyph(c.right);
        for (size_t row = 0; row < left.size(); ++row)
            EXPECT_EQ(mirrored(left[row]), right[row]) << std::hex << c.left << " row " << row;
    }
}

TEST(FontGlyphs, UpperAndLowerHalfBlocksAreFlipped) {
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(glyph(0xDC)[row], glyph(0xDF)[7 - row]);
}

// One glyph table of either height, rows as 16-bit masks of the rows with ink.
struct GlyphTable {
    const char* name;
    const uint8_t* data;
    int height;
    std::vector<uint8_t> glyph(unsigned code) const {
        const uint8_t* first = data + static_cast<size_t>(code) * static_cast<size_t>(height);
        return {first, first + height};
    }
    bool isBlank(unsigned code) const {
        const std::vector<uint8_t> rows = glyph(code);
        return std::all_of(rows.begin(), rows.end(), [](uint8_t row) { return row == 0; });
    }
    // The rows in which a glyph has ink in the column given as a bit (bit 7 the leftmost), as a mask.
    unsigned column(unsigned code, uint8_t bit) const {
        unsigned rows = 0;
        const std::vector<uint8_t> g = glyph(code);
        for (int row = 0; row < height; ++row)
            if ((g[static_cast<size_t>(row)] & bit) != 0) rows |= 1u << row;
        return rows;
    }
};

// The table's name stands for it in test output.
void PrintTo(const GlyphTable& table, std::ostream* out) {
    *out << table.name;
}

struct BothFonts : testing::TestWithParam<GlyphTable> {};

INSTANTIATE_TEST_SUITE_P(FontGlyphs, BothFonts,
                         testing::Values(GlyphTable{"graphics8x8", &FontGlyphs[0][0], 8},
                                         GlyphTable{"text8x16", &TextFontGlyphs[0][0], 16}),
                         [](const testing::TestParamInfo<GlyphTable>& info) { return info.param.name; });

TEST_P(BothFonts, BlankCellsAreEmpty) {
    for (const unsigned code : {0x00u, 0x20u, 0xFFu})
        EXPECT_TRUE(GetParam().isBlank(code)) << std::hex << code;
}

TEST_P(BothFonts, EveryOtherCodeHasAGlyphOfItsOwn) {
    const GlyphTable& font = GetParam();
    for (unsigned code = 1; code < 0xFF; ++code) {
        if (code == 0x20) continue;
        EXPECT_FALSE(font.isBlank(code)) << std::hex << code;
        for (unsigned other = code + 1; other < 0xFF; ++other)
            EXPECT_NE(font.glyph(code), font.glyph(other)) << std::hex << code << " and " << other;
    }
}

// Each box piece must meet its neighbours: its top and bottom rows carry the columns of the single or
// double vertical line, its left and right columns the rows of the single or double horizontal line.
TEST_P(BothFonts, BoxPiecesJoinTheirNeighbours) {
    const GlyphTable& font = GetParam();
    constexpr unsigned singleVertical = 0xB3, doubleVertical = 0xBA, singleHorizontal = 0xC4,
                       doubleHorizontal = 0xCD;
    struct Case {
        unsigned code;
        int up, down, left, right; // 0 none, 1 single, 2 double
    };
    const Case cases[] = {
        {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0}, {0xB7, 0, 2, 1, 0},
        {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0}, {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0},
        {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0}, {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1},
        {0xC2, 0, 1, 1, 1}, {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
        {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2}, {0xCB, 0, 2, 2, 2},
        {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2}, {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1},
        {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1}, {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2},
        {0xD6, 0, 2, 0, 1}, {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
    };
    const uint8_t verticalColumns[] = {0, font.glyph(singleVertical)[0], font.glyph(doubleVertical)[0]};
    const unsigned horizontalRows[] = {0, font.column(singleHorizontal, 0x80),
                                       font.column(doubleHorizontal, 0x80)};
    // The plain lines themselves: straight through, one or two strokes.
    ASSERT_NE(verticalColumns[1], 0);
    ASSERT_EQ(std::popcount(horizontalRows[1]), 1);
    ASSERT_EQ(std::popcount(horizontalRows[2]), 2);
    for (const Case& c : cases) {
        const std::vector<uint8_t> g = font.glyph(c.code);
        EXPECT_EQ(g.front(), verticalColumns[c.up]) << std::hex << c.code << " top";
        EXPECT_EQ(g.back(), verticalColumns[c.down]) << std::hex << c.code << " bottom";
        EXPECT_EQ(font.column(c.code, 0x80), horizontalRows[c.left]) << std::hex << c.code << " left";
        EXPECT_EQ(font.column(c.code, 0x01), horizontalRows[c.right]) << std::hex << c.code << " right";
    }
    // The cross puts its horizontal stroke in the row of the plain horizontal line.
    EXPECT_EQ(font.glyph(0xC5)[static_cast<size_t>(std::countr_zero(horizontalRows[1]))], 0xFF);
}

} // namespace
