// Where each scaling mode puts the picture in a window: window sizes by scaling mode, for the frame and the
// text screen.
#include "platform/pc/picture_rect.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

struct RectCase {
    Scaling scaling;
    int sourceWidth, sourceHeight, width, height;
    PictureRect expected;
};

const RectCase rectCases[] = {
    {Scaling::aspect, 320, 200, 960, 720, {0, 0, 960, 720}},
    {Scaling::aspect, 320, 200, 1920, 1080, {240, 0, 1440, 1080}},
    {Scaling::aspect, 320, 200, 1100, 600, {150, 0, 800, 600}},
    {Scaling::aspect, 320, 200, 800, 1000, {0, 200, 800, 600}},
    {Scaling::smooth, 320, 200, 1280, 1024, {0, 32, 1280, 960}},
    // Integer: the VGA's 4:3 shape in whole multiples (5x6) where it fits; otherwise whole rows, as many
    // as fit, and the width nearest 4:3 for them.
    {Scaling::integer, 320, 200, 1600, 1200, {0, 0, 1600, 1200}},
    {Scaling::integer, 320, 200, 3840, 2160, {1120, 480, 1600, 1200}},
    {Scaling::integer, 320, 200, 2560, 1440, {480, 120, 1600, 1200}},
    {Scaling::integer, 320, 200, 1920, 1080, {293, 40, 1333, 1000}}, // 5 rows each
    {Scaling::integer, 320, 200, 1280, 800, {106, 0, 1067, 800}},    // 4 rows each
    {Scaling::integer, 320, 200, 1280, 1024, {106, 112, 1067, 800}}, // 5 rows would need 1333 across
    {Scaling::integer, 320, 200, 960, 720, {80, 60, 800, 600}},
    {Scaling::integer, 320, 200, 800, 1000, {0, 200, 800, 600}}, // a tall window: as many rows as fit across
    {Scaling::integer, 320, 200, 500, 300, {116, 50, 267, 200}},
    {Scaling::integer, 320, 200, 319, 240, {26, 20, 267, 200}},
    {Scaling::integer, 320, 200, 260, 240, {0, 22, 260, 195}}, // not even one row each: as aspect
};

// The text screen has no small 4:3 multiple: whole multiples on each axis, the shape nearest 4:3.
const RectCase textRectCases[] = {
    {Scaling::integer, 720, 400, 1920, 1080, {240, 140, 1440, 800}},  // 2x2: 1.8, the larger of the nearest
                                                                      // shapes
    {Scaling::integer, 720, 400, 1280, 1024, {280, 312, 720, 400}},   // 1x1: 1.8, nearer than 1x2 (0.9)
    {Scaling::integer, 640, 200, 1920, 1080, {320, 40, 1280, 1000}},  // 2x5: 1.28
    {Scaling::integer, 720, 400, 3840, 2160, {840, 280, 2160, 1600}}, // 3x4: 1.35
};

template <size_t count> void expectRects(const RectCase (&cases)[count], IntegerFallback fallback) {
    for (const RectCase& c : cases) {
        PictureRect rect = pictureRect(c.scaling, c.sourceWidth, c.sourceHeight, c.width, c.height, fallback);
        EXPECT_TRUE(rect == c.expected) << static_cast<int>(c.scaling) << " " << c.sourceWidth << "x"
                                        << c.sourceHeight << " in " << c.width << "x" << c.height << ": got "
                                        << rect.x << "," << rect.y << " " << rect.w << "x" << rect.h;
    }
}

TEST(PictureRect, EachScalingMode) {
    expectRects(rectCases, IntegerFallback::wholeRows);
}

TEST(PictureRect, TextScreenInIntegerMode) {
    expectRects(textRectCases, IntegerFallback::nearestShape);
}

} // namespace
