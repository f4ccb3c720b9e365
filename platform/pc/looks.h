// How the window draws its picture at the size it has in the window (sharp pixels, the VGA's scan lines,
// or a CRT monitor's picture): pure functions of the picture and the output size, for every backend and
// host (no video library in them).
#pragma once

#include <cstdint>

enum class Look { sharp, scanlines, crt };

// Weights are in 256ths: lookWeightOne is the colour as it is.
constexpr int lookWeightOne = 256;
// The second line of each source row in the scan-line looks: each channel times darkLineWeight / 256.
constexpr int darkLineWeight = 128;
// The aperture grille of crt: every output column lets through its own channel (red, green, blue in turn,
// from the picture's left edge) whole and the other two at maskWeight / 256.
constexpr int maskWeight = 176;
// The glow of crt: the picture blurred (a 5x5 binomial filter of the source) and added at glowWeight / 256.
constexpr int glowWeight = 64;

// Where an output column or row of a picture scaled from source to size pixels takes its source pixel
// under nearest neighbour: a 16.16 step of source/size, from half a step in (the window's software scaler
// picks its pixels so). size >= 1.
int lookNearest(int index, int source, int size);

// Draws the sourceWidth x sourceHeight picture in source (0xRRGGBB words, the top byte ignored) as look at
// width x height into out, whose rows are pitch words apart; every word written is 0xFFRRGGBB.
// - sharp: nearest neighbour on both axes (lookNearest), the window's own scaled picture.
// - scanlines: each source row as two lines, the second darker (darkLineWeight), as the VGA scans each of
//   its 200 rows twice; the 2 * sourceHeight lines are averaged by their area in each output row, so at a
//   height of 2 * sourceHeight * k every line is k rows. Columns as sharp.
// - crt: scanlines through an aperture grille (maskWeight) with a soft glow (glowWeight) added, each
//   channel at most 255.
// The sizes are at least 1 and at most 16384.
void lookDraw(Look look, const uint32_t* source, int sourceWidth, int sourceHeight, int width, int height,
              uint32_t* out, int pitch);
// The frame (screenWidth x screenHeight palette indices) through dac (768 bytes of 6-bit components), as
// the VGA colours it, drawn as look at width x height.
void lookDrawFrame(Look look, const uint8_t* frame, const uint8_t* dac, int width, int height, uint32_t* out,
                   int pitch);
