// Where a picture goes in a window: the 4:3 shape of a VGA monitor and the whole-multiple rules of integer
// scaling, as pure geometry (no video library), for the window, its tests and the tools.
#pragma once

// How the picture fills the window: the largest 4:3 rectangle (aspect, and smooth, which filters it), or
// whole multiples of the source's pixels (integer).
enum class Scaling { aspect, integer, smooth };

// A rectangle in the window, in its pixels.
struct PictureRect {
    int x;
    int y;
    int w;
    int h;
    bool operator==(const PictureRect&) const = default;
};

// A w x h rectangle in the middle of a width x height window (the odd pixel to the right and below).
PictureRect centred(int width, int height, int w, int h);
// The largest 4:3 rectangle that fits width x height, centred.
PictureRect aspectRect(int width, int height);

// Where the picture goes in a width x height window for a source picture shown at 4:3. In integer mode,
// when the 4:3 shape in whole multiples does not fit, fallback says what is shown instead: wholeRows,
// every source row the same whole number of rows high (as many as fit) and the width nearest 4:3 for that
// height; nearestShape, whole multiples on each axis, the shape nearest 4:3. A window too small for one
// source pixel each way gets the aspect rectangle.
enum class IntegerFallback { wholeRows, nearestShape };
PictureRect pictureRect(Scaling scaling, int sourceWidth, int sourceHeight, int width, int height,
                        IntegerFallback fallback);
