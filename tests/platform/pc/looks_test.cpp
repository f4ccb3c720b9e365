// The window's looks as pure functions: sharp's nearest neighbour, the scan lines' two lines a row and
// their area at any height, the CRT's grille and glow, and checksums of each look of a known frame.
#include "platform/display.h"
#include "platform/pc/looks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A test picture of our own: bands of every channel's ramp, a checkerboard and lone bright pixels, so
// that columns, rows, the mask's phases and the glow all show.
std::vector<uint32_t> testPicture(int width, int height) {
    std::vector<uint32_t> picture(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t level = static_cast<uint32_t>((x * 255) / (width - 1));
            uint32_t colour = 0;
            switch (y * 5 / height) {
            case 0:
                colour = level << 16 | (255 - level) << 8 | (y * 7 & 0xFF);
                break;
            case 1:
                colour = ((x / 3 + y / 3) % 2) != 0 ? 0xFFFFFFu : 0x000000u;
                break;
            case 2:
                colour = level * 0x010101u;
                break;
            case 3:
                colour = (x % 17 == 0 && y % 13 == 0) ? 0xFFFFFFu : 0x102030u;
                break;
            default:
                colour = static_cast<uint32_t>(x * 13 + y * 29) * 0x9E3779B9u & 0xFFFFFFu;
            }
            picture[static_cast<size_t>(y) * width + x] = colour;
        }
    return picture;
}

std::vector<uint32_t> drawn(Look look, const std::vector<uint32_t>& source, int sourceWidth, int sourceHeight,
                            int width, int height) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    lookDraw(look, source.data(), sourceWidth, sourceHeight, width, height, out.data(), width);
    return out;
}

uint32_t channelTimes(uint32_t colour, int weight) {
    uint32_t result = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        result |= ((((colour >> shift) & 0xFF) * weight + 128) >> 8) << shift;
    return result;
}

struct Size {
    int sourceWidth, sourceHeight, width, height;
};

// At whole multiples on each axis sharp is blocks of the source's pixels (at other sizes it is SDL's own
// scaler, which the window's tests hold it to).
TEST(Looks, SharpAtWholeMultiplesIsBlocks) {
    const Size sizes[] = {{320, 200, 320, 200},   {320, 200, 640, 400},  {320, 200, 960, 600},
                          {320, 200, 1600, 1200}, {720, 400, 1440, 800}, {720, 400, 2160, 1600}};
    for (const Size& s : sizes) {
        std::vector<uint32_t> source = testPicture(s.sourceWidth, s.sourceHeight);
        std::vector<uint32_t> out =
            drawn(Look::sharp, source, s.sourceWidth, s.sourceHeight, s.width, s.height);
        int across = s.width / s.sourceWidth;
        int down = s.height / s.sourceHeight;
        int wrong = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                uint32_t expected =
                    0xFF000000u | source[static_cast<size_t>(y / down) * s.sourceWidth + x / across];
                wrong += out[static_cast<size_t>(y) * s.width + x] != expected;
            }
        EXPECT_EQ(wrong, 0) << s.sourceWidth << "x" << s.sourceHeight << " at " << s.width << "x" << s.height;
    }
}

// At a height of k times the lines, every source row is k bright rows, sharp's row, and then k rows of
// it at darkLineWeight.
TEST(Looks, ScanlinesAtWholeMultiplesOfTheLines) {
    const Size sizes[] = {{320, 200, 640, 400},
                          {320, 200, 960, 800},
                          {320, 200, 1600, 1200},
                          {720, 400, 1440, 800},
                          {720, 400, 720, 1600}};
    for (const Size& s : sizes) {
        std::vector<uint32_t> source = testPicture(s.sourceWidth, s.sourceHeight);
        std::vector<uint32_t> lines =
            drawn(Look::scanlines, source, s.sourceWidth, s.sourceHeight, s.width, s.height);
        std::vector<uint32_t> sharp =
            drawn(Look::sharp, source, s.sourceWidth, s.sourceHeight, s.width, s.height);
        int k = s.height / (2 * s.sourceHeight);
        int wrong = 0;
        for (int y = 0; y < s.height; ++y) {
            int sourceRowStart = y / (2 * k) * 2 * k; // where sharp's rows of this source row begin
            bool dark = y % (2 * k) >= k;
            for (int x = 0; x < s.width; ++x) {
                uint32_t bright = sharp[static_cast<size_t>(sourceRowStart) * s.width + x];
                uint32_t expected = dark ? channelTimes(bright, darkLineWeight) : bright;
                wrong += lines[static_cast<size_t>(y) * s.width + x] != expected;
            }
        }
        EXPECT_EQ(wrong, 0) << s.sourceWidth << "x" << s.sourceHeight << " at " << s.width << "x" << s.height;
    }
}

// At any height each output row is the scan lines it covers, each by the part of the row it covers: a
// reference in floating point, on a picture whose rows each have one colour, within 1 a channel.
TEST(Looks, ScanlinesAreTheLinesAveragedByArea) {
    const int heights[] = {240, 399, 400, 599, 720, 750, 1000, 1080, 1200};
    const int sourceHeight = 200;
    std::vector<uint32_t> source(static_cast<size_t>(7) * sourceHeight);
    for (int y = 0; y < sourceHeight; ++y)
        for (int x = 0; x < 7; ++x)
            source[static_cast<size_t>(y) * 7 + x] = static_cast<uint32_t>(y * 37 % 256) << 16 |
                                                     static_cast<uint32_t>(255 - y) << 8 |
                                                     static_cast<uint32_t>(y % 3 == 0 ? 255 : 0);
    for (int height : heights) {
        std::vector<uint32_t> out = drawn(Look::scanlines, source, 7, sourceHeight, 7, height);
        const double lines = 2.0 * sourceHeight;
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int shift = 0; shift <= 16; shift += 8) {
                double top = y * lines / height;
                double bottom = (y + 1) * lines / height;
                double sum = 0;
                for (int line = static_cast<int>(top); line < bottom && line < lines; ++line) {
                    double part = std::min<double>(bottom, line + 1) - std::max<double>(top, line);
                    double value = source[static_cast<size_t>(line / 2) * 7] >> shift & 0xFF;
                    if (line % 2 != 0) value = static_cast<int>(value * darkLineWeight + 128) >> 8;
                    sum += part * value;
                }
                double expected = sum / (bottom - top);
                int got = out[static_cast<size_t>(y) * 7 + 3] >> shift & 0xFF;
                wrong += std::abs(got - expected) > 1.0;
            }
        EXPECT_EQ(wrong, 0) << "at height " << height;
    }
}

// crt: black stays black (no glow from nothing); on white each column's own channel is whole and the
// others dimmed by the grille, red, green, blue in turn from the left; a lone white pixel's glow reaches
// pixels around it that scanlines leave black.
TEST(Looks, CrtGrilleAndGlow) {
    std::vector<uint32_t> black(320 * 200, 0);
    for (uint32_t pixel : drawn(Look::crt, black, 320, 200, 960, 720))
        ASSERT_EQ(pixel, 0xFF000000u);
    std::vector<uint32_t> white(320 * 200, 0xFFFFFFu);
    std::vector<uint32_t> out = drawn(Look::crt, white, 320, 200, 960, 800);
    for (int x = 0; x < 6; ++x) {
        uint32_t pixel = out[static_cast<size_t>(x)]; // a bright line's row
        for (int c = 0; c < 3; ++c) {
            int value = pixel >> (16 - 8 * c) & 0xFF;
            if (c == x % 3) {
                EXPECT_EQ(value, 255) << "column " << x;
            } else {
                EXPECT_LT(value, 255) << "column " << x;
                EXPECT_GT(value, (255 * maskWeight) >> 8) << "column " << x << ": no glow";
            }
        }
    }
    std::vector<uint32_t> dot(320 * 200, 0);
    dot[100 * 320 + 160] = 0xFFFFFFu;
    std::vector<uint32_t> glow = drawn(Look::crt, dot, 320, 200, 640, 400);
    std::vector<uint32_t> lines = drawn(Look::scanlines, dot, 320, 200, 640, 400);
    // Two source pixels to the right of the dot, on its bright line.
    size_t beside = static_cast<size_t>(200) * 640 + 2 * 162;
    EXPECT_EQ(lines[beside], 0xFF000000u);
    EXPECT_NE(glow[beside], 0xFF000000u);
}

// Only the output's width x height is written, every word opaque, whatever the pitch.
TEST(Looks, WritesItsRectangleOnly) {
    std::vector<uint32_t> source = testPicture(320, 200);
    for (Look look : {Look::sharp, Look::scanlines, Look::crt}) {
        const int width = 500;
        const int height = 300;
        const int pitch = 512;
        std::vector<uint32_t> out(static_cast<size_t>(pitch) * height + 16, 0x12345678u);
        lookDraw(look, source.data(), 320, 200, width, height, out.data(), pitch);
        int wrong = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            bool inside = i < static_cast<size_t>(pitch) * height && static_cast<int>(i % pitch) < width;
            wrong += inside ? (out[i] >> 24) != 0xFF : out[i] != 0x12345678u;
        }
        EXPECT_EQ(wrong, 0) << static_cast<int>(look);
    }
}

uint64_t fnv1a(const std::vector<uint32_t>& pixels) {
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t pixel : pixels)
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= pixel >> shift & 0xFF;
            hash *= 1099511628211ull;
        }
    return hash;
}

// A frame of palette indices and a DAC of our own, through each look at the window's common sizes: the
// checksums hold the pictures as they are now, so that any change to a look is seen (and, when meant,
// written here from the failure's message).
TEST(Looks, ChecksumsOfAKnownFrame) {
    std::vector<uint8_t> frame(screenBytes);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            frame[static_cast<size_t>(y) * screenWidth + x] = static_cast<uint8_t>((x / 5) ^ (y * 3));
    uint8_t dac[768];
    for (int i = 0; i < 256; ++i) {
        dac[3 * i] = static_cast<uint8_t>(i % 64);
        dac[3 * i + 1] = static_cast<uint8_t>((i * 5) % 64);
        dac[3 * i + 2] = static_cast<uint8_t>(63 - i / 4);
    }
    struct Case {
        Look look;
        int width, height;
        uint64_t checksum;
    };
    const Case cases[] = {
        {Look::sharp, 960, 720, 0x3c6d4f216f4edecdull},
        {Look::scanlines, 960, 720, 0x7016286e4bee9fdfull},
        {Look::crt, 960, 720, 0xde5d0791108a0204ull},
        {Look::sharp, 1440, 1080, 0xc66eb0502a1e2065ull},
        {Look::scanlines, 1440, 1080, 0xdec2391149d4b4baull},
        {Look::crt, 1440, 1080, 0xe12db6243a2dfbb8ull},
        {Look::scanlines, 1333, 1000, 0x82c446edf785b32bull},
        {Look::crt, 1600, 1200, 0xb0ea948c1381bd46ull},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out(static_cast<size_t>(c.width) * c.height);
        lookDrawFrame(c.look, frame.data(), dac, c.width, c.height, out.data(), c.width);
        EXPECT_EQ(fnv1a(out), c.checksum) << "look " << static_cast<int>(c.look) << " at " << c.width << "x"
                                          << c.height << ": 0x" << std::hex << fnv1a(out);
    }
}

} // namespace
