// Where a picture goes in a window for each scaling mode: the 4:3 rectangle and the whole-multiple search.
#include "platform/pc/picture_rect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

PictureRect centred(int width, int height, int w, int h) {
    return PictureRect{(width - w) / 2, (height - h) / 2, w, h};
}

PictureRect aspectRect(int width, int height) {
    int w = width;
    int h = height;
    if (static_cast<int64_t>(width) * 3 > static_cast<int64_t>(height) * 4) {
        w = height * 4 / 3;
    } else {
        h = width * 3 / 4;
    }
    return centred(width, height, w, h);
}

PictureRect pictureRect(Scaling scaling, int sourceWidth, int sourceHeight, int width, int height,
                        IntegerFallback fallback) {
    if (scaling != Scaling::integer) return aspectRect(width, height);
    // The 4:3 shape in whole multiples: sourceWidth * across : sourceHeight * down = 4 : 3 (5x6 for
    // 320x200, so 1600x1200 is the smallest such picture).
    int across = 4 * sourceHeight;
    int down = 3 * sourceWidth;
    int common = std::gcd(across, down);
    across /= common;
    down /= common;
    int times = std::min(width / (sourceWidth * across), height / (sourceHeight * down));
    if (times >= 1) return centred(width, height, sourceWidth * across * times, sourceHeight * down * times);
    int mostAcross = width / sourceWidth;
    int mostDown = height / sourceHeight;
    if (fallback == IntegerFallback::wholeRows) {
        // Too small for that: every row the same whole number of rows high, as many as fit, and the width
        // nearest 4:3 for that height (the columns then differ by one pixel at most).
        for (int d = mostDown; d >= 1; --d) {
            int h = sourceHeight * d;
            int w = (8 * h + 3) / 6; // 4h/3 rounded to the nearest
            if (w <= width) return centred(width, height, w, h);
        }
        return aspectRect(width, height);
    }
    if (mostAcross < 1 || mostDown < 1) return aspectRect(width, height);
    // Or whole multiples on each axis, the shape nearest 4:3 (the larger picture among equals).
    int bestAcross = 1;
    int bestDown = 1;
    double bestError = 1e9;
    for (int a = 1; a <= mostAcross; ++a) {
        for (int d = 1; d <= mostDown; ++d) {
            double shape = static_cast<double>(sourceWidth * a) / (sourceHeight * d);
            double error = std::abs(std::log(shape * 3 / 4));
            if (error < bestError - 1e-9 || (error < bestError + 1e-9 && a * d > bestAcross * bestDown)) {
                bestError = error;
                bestAcross = a;
                bestDown = d;
            }
        }
    }
    return centred(width, height, sourceWidth * bestAcross, sourceHeight * bestDown);
}
