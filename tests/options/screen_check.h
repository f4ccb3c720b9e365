// Checks of what a screen shows: text drawn in the 8x8 font over black, and plain areas.
#pragma once

#include "platform/graphics.h"
#include "support/test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

// Every pixel of the text's cells at (x, y) is the colour where the glyph has a pixel and black elsewhere,
// as outtextxy draws it over a cleared area.
inline ::testing::AssertionResult showsText(const Bytes& frame, int x, int y, const char* text, int colour) {
    const std::string mismatch = textMismatch(frame, x, y, text, static_cast<uint8_t>(colour), 0);
    if (mismatch.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" at (" << x << ", " << y << "): " << mismatch;
}

// Every pixel of the rectangle (both corners included) has the colour.
inline ::testing::AssertionResult areaIs(const Bytes& frame, int left, int top, int right, int bottom,
                                         int colour) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (frame[static_cast<size_t>(y * 320 + x)] != colour)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is "
                       << int(frame[static_cast<size_t>(y * 320 + x)]) << ", expected " << colour;
    return ::testing::AssertionSuccess();
}
