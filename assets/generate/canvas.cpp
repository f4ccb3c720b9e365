// Drawing helpers of the demo art: pixels, shapes, dithered shading, noise and text.
#include "assets/generate/art.h"
#include "platform/graphics.h"
#include "platform/pc/line_steps.h"

#include <algorithm>
#include <cmath>

namespace demoart {

namespace {

// Draws shapes, dithered shading, noise, stone and lettering into palette-index images. Drawing
// goes through put, which clips, so shapes may run over an image's edge. Brightness between 0 and
// 1 goes through shade, which picks a ramp colour using the threshold table below. hash supplies
// the variation for noise, stone and stars, so the same arguments repeat the same picture. Large
// lettering is first built as a mask of 0 and 1, enlarged, optionally narrowed, and only then
// painted in layers. Nothing is kept between calls.
constexpr int bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A mask of the text in the 8x8 font, letters `advance` pixels apart.
std::vector<uint8_t> textMask(const std::string& text, int advance, int& width, int& height) {
    // The last letter keeps its full 8 columns whatever the spacing: two letters at advance 7 give
    // 14 + 1 = 15. At advance 7 neighbouring cells share a column, which works because the loop
    // only sets pixels and never clears them.
    width = advance * static_cast<int>(text.size()) + (8 - advance);
    height = 8;
    std::vector<uint8_t> mask(static_cast<size_t>(width * height), 0);
    // The font's V is nearly a U; large lettering takes a sharper one.
    static constexpr uint8_t sharpV[8] = {0xC6, 0xC6, 0xC6, 0x6C, 0x6C, 0x38, 0x10, 0x00};
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = text[i] == 'V' ? sharpV : FontGlyphs[static_cast<unsigned char>(text[i])];
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (glyph[row] & (0x80 >> col))
                    mask[static_cast<size_t>(row * width + static_cast<int>(i) * advance + col)] = 1;
    }
    return mask;
}

// One pass of the EPX pixel-art enlargement: doubles the mask and rounds its diagonal steps.
std::vector<uint8_t> scale2x(const std::vector<uint8_t>& mask, int& width, int& height) {
    // Neighbours outside the mask read as 0, so letters touching the border are rounded as if
    // surrounded by background. The lambda sees width and height by reference, so both must keep
    // their old values until the loops are done.
    auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : mask[static_cast<size_t>(y * width + x)];
    };
    std::vector<uint8_t> out(static_cast<size_t>(4 * width * height), 0);
    const int w2 = 2 * width;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y), d = at(x, y + 1);
            int e0 = p, e1 = p, e2 = p, e3 = p;
            // Each quarter of the doubled pixel takes the colour of its two adjoining neighbours
            // when they agree and the opposite ones differ. With p = 0, above and left 1, right
            // and below 0, only the top-left quarter becomes 1, which fills the notch of a
            // diagonal step.
            if (c == a && c != d && a != b) e0 = a;
            if (a == b && a != c && b != d) e1 = b;
            if (d == c && d != b && c != a) e2 = c;
            if (b == d && b != a && d != c) e3 = d;
            out[static_cast<size_t>((2 * y) * w2 + 2 * x)] = static_cast<uint8_t>(e0);
            out[static_cast<size_t>((2 * y) * w2 + 2 * x + 1)] = static_cast<uint8_t>(e1);
            out[static_cast<size_t>((2 * y + 1) * w2 + 2 * x)] = static_cast<uint8_t>(e2);
            out[static_cast<size_t>((2 * y + 1) * w2 + 2 * x + 1)] = static_cast<uint8_t>(e3);
        }
    width *= 2;
    height *= 2;
    return out;
}

} // namespace

Image blank(int width, int height, int colour) {
    return Image{width, height,
                 kortool::Bytes(static_cast<size_t>(width * height), static_cast<uint8_t>(colour))};
}

void put(Image& image, int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    image.pixels[static_cast<size_t>(y * image.width + x)] = static_cast<uint8_t>(colour);
}

int get(const Image& image, int x, int y) {
    // -1 cannot be confused with a stored colour, which is 0 to 255.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return -1;
    return image.pixels[static_cast<size_t>(y * image.width + x)];
}

void fillRect(Image& image, int left, int top, int right, int bottom, int colour) {
    // Both ends are inclusive; a rectangle with right < left or bottom < top draws nothing.
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            put(image, x, y, colour);
}

void fillCircle(Image& image, int cx, int cy, int radius, int colour) {
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius + radius) put(image, cx + x, cy + y, colour);
}

void drawLine(Image& image, int x0, int y0, int x1, int y1, int colour) {
    lineSteps(x0, y0, x1, y1, [&](int x, int y) { put(image, x, y, colour); });
}

int shade(Ramp ramp, double v, int x, int y) {
    // Scales v to a position between ramp steps; the fraction decides how many pixels of each 4x4
    // tile take the next step. On a 16-colour ramp 0.5 gives 7.5, and 8 > threshold + 0.5 holds
    // for thresholds 0 to 7, so half the pixels get step 8 and half step 7.
    v = std::clamp(v, 0.0, 1.0) * (ramp.count - 1);
    int step = static_cast<int>(v);
    const double fraction = v - step;
    if (fraction * 16 > bayer4[y & 3][x & 3] + 0.5) ++step;
    return ramp.first + std::min(step, ramp.count - 1);
}

uint32_t hash(int x, int y, int seed) {
    // Unsigned arithmetic wraps by definition, so the result is the same on every platform. The
    // shifts below fold high bits into the low ones, which callers mask out.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double valueNoise(double x, double y, int seed) {
    // floor, not a plain cast, keeps cells equally wide below zero: -0.5 belongs to cell -1, where
    // truncation would put it in cell 0.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    auto corner = [&](int cx, int cy) { return (hash(cx, cy, seed) & 0xFFFF) / 65535.0; };
    // Smoothstep weights have zero slope at both ends, so neighbouring cells meet without visible
    // creases.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = corner(ix, iy) + (corner(ix + 1, iy) - corner(ix, iy)) * sx;
    const double bottom = corner(ix, iy + 1) + (corner(ix + 1, iy + 1) - corner(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

double fractalNoise(double x, double y, int seed, int octaves) {
    double sum = 0, amplitude = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed, so the layers do not repeat one pattern at different
        // scales.
        sum += valueNoise(x, y, seed + i * 101) * amplitude;
        total += amplitude;
        amplitude *= 0.5;
        x *= 2;
        y *= 2;
    }
    // Dividing by the summed amplitudes (1.75 for three octaves) keeps the result in 0..1; octaves
    // must be at least 1.
    return sum / total;
}

void drawText(Image& image, int x, int y, const std::string& text, int colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        // The unsigned cast keeps characters above 127 from becoming negative indexes.
        const uint8_t* glyph = FontGlyphs[static_cast<unsigned char>(text[i])];
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (glyph[row] & (0x80 >> col))
                    put(image, x + 8 * static_cast<int>(i) + col, y + row, colour);
    }
}

void drawShadowText(Image& image, int x, int y, const std::string& text, int colour, int shadow) {
    // The shadow goes first so that the text covers it where they overlap.
    drawText(image, x + 1, y + 1, text, shadow);
    drawText(image, x, y, text, colour);
}

int textWidth(const std::string& text) {
    return 8 * static_cast<int>(text.size());
}

int bigTextWidth(const std::string& text, int passes, int advance) {
    // Narrower than the mask drawBigText paints: three letters at advance 8 and two passes give 23
    // * 4 = 92, against a mask of 96. The text needs at least one character.
    return (advance * static_cast<int>(text.size()) - 1) << passes;
}

void drawBigText(Image& image, int x, int y, const std::string& text, int passes, int advance, Ramp fill,
                 int outline, int shadowColour, int shadowOffset, int squeezeTo) {
    int width = 0, height = 0;
    std::vector<uint8_t> mask = textMask(text, advance, width, height);
    for (int i = 0; i < passes; ++i)
        mask = scale2x(mask, width, height);
    // Only narrows; a squeezeTo at or above the enlarged width changes nothing. Going from 176 to
    // 132 columns, targets 0 to 3 read columns 0, 1, 2 and 4, so one in four is dropped.
    if (squeezeTo > 0 && squeezeTo < width) {
        // Narrower letters: columns picked evenly from the enlarged mask.
        std::vector<uint8_t> narrow(static_cast<size_t>(squeezeTo * height));
        for (int my = 0; my < height; ++my)
            for (int mx = 0; mx < squeezeTo; ++mx)
                narrow[static_cast<size_t>(my * squeezeTo + mx)] =
                    mask[static_cast<size_t>(my * width + mx * width / squeezeTo)];
        mask.swap(narrow);
        // Width is also the row stride used by the lookup below, so it must change together with
        // the mask.
        width = squeezeTo;
    }
    auto in = [&](int mx, int my) {
        return mx >= 0 && my >= 0 && mx < width && my < height && mask[static_cast<size_t>(my * width + mx)];
    };
    // The lettering's rows: the font's last row is empty, so the fill spans the first seven eighths.
    const int letterHeight = height * 7 / 8;
    // Shadow, outline and fill are painted in this order, each covering the one before. The
    // two-pixel margin shows shadow offsets of up to 2 in full.
    for (int my = -2; my < height + 2; ++my)
        for (int mx = -2; mx < width + 2; ++mx)
            if (in(mx - shadowOffset, my - shadowOffset)) put(image, x + mx, y + my, shadowColour);
    for (int my = -1; my <= height; ++my)
        for (int mx = -1; mx <= width; ++mx) {
            if (in(mx, my)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    near = near || in(mx + dx, my + dy);
            if (near) put(image, x + mx, y + my, outline);
        }
    for (int my = 0; my < height; ++my)
        for (int mx = 0; mx < width; ++mx) {
            if (!in(mx, my)) continue;
            // Polished metal: bright at the top, dark just above the middle, a bright horizon, darker below.
            const double t = static_cast<double>(my) / letterHeight;
            // With 32 rows, letterHeight is 28: row 12 gets about 0.44, row 13 jumps to 0.95 and
            // row 16 is back at about 0.83.
            double v = t < 0.45 ? 1.0 - t * 1.3 : t < 0.55 ? 0.95 : 0.85 - (t - 0.55) * 0.9;
            // The lit test comes first, so a stroke one pixel thick is bright rather than shaded.
            if (!in(mx, my - 1) || !in(mx - 1, my))
                v = 1.0; // lit edge
            else if (!in(mx, my + 1) || !in(mx + 1, my))
                v -= 0.35; // shaded edge
            // Dithering uses image coordinates, so the pattern lines up with the surrounding art
            // wherever the text stands.
            put(image, x + mx, y + my, shade(fill, v, x + mx, y + my));
        }
}

void drawStoneBlock(Image& image, int left, int top, int right, int bottom, int seed, double light) {
    for (int y = top; y <= bottom; ++y) {
        const int course = (y - top) / 8;
        const bool mortarRow = (y - top) % 8 == 7;
        for (int x = left; x <= right; ++x) {
            // Odd courses shift by half a block, so joints do not line up: the first vertical
            // joint is at column 17 in even courses and at column 8 in odd ones.
            const int offset = (course & 1) ? 9 : 0;
            const bool mortarColumn = (x - left + offset) % 18 == 17;
            const int block = (x - left + offset) / 18;
            // One hash per block gives each stone its own tone, 0.42 to 0.60; the noise adds grain
            // of up to 0.06 either way.
            double v = 0.42 + 0.18 * ((hash(block, course, seed) & 255) / 255.0) +
                       0.12 * (valueNoise(x * 0.4, y * 0.4, seed + 7) - 0.5);
            if (mortarRow || mortarColumn)
                v = 0.12;
            else if ((y - top) % 8 == 0 || (x - left + offset) % 18 == 0)
                v += 0.12; // chipped lit edge
            else if ((y - top) % 8 == 6)
                v -= 0.08;
            put(image, x, y, shade(stoneRamp, v + light, x, y));
        }
    }
}

void drawBevelFrame(Image& image, int left, int top, int right, int bottom, int thickness, bool raised) {
    for (int i = 1; i <= thickness; ++i) {
        // Ring 1 touches the rectangle and has the strongest light; outer rings darken. Thickness
        // 3 gives lit values of 0.9, 0.73 and 0.57.
        double lit = 0.9 - 0.5 * (i - 1) / thickness, dark = 0.25 - 0.1 * (i - 1) / thickness;
        if (!raised) std::swap(lit, dark);
        for (int x = left - i; x <= right + i; ++x) {
            put(image, x, top - i, shade(stoneRamp, lit, x, top - i));
            put(image, x, bottom + i, shade(stoneRamp, dark, x, bottom + i));
        }
        // The sides include the corners and are drawn after the top and bottom, so the left
        // corners take the left side's shade and the right corners the right side's.
        for (int y = top - i; y <= bottom + i; ++y) {
            put(image, left - i, y, shade(stoneRamp, lit, left - i, y));
            put(image, right + i, y, shade(stoneRamp, dark, right + i, y));
        }
    }
}

void scatterStars(Image& image, int top, int bottom, int count, int seed, int onlyOver) {
    for (int i = 0; i < count; ++i) {
        // Position and brightness come from different bits of one hash of the index, so a larger
        // count adds stars after the existing ones. The image must have a width above 0 and bottom
        // must not be above top.
        const uint32_t h = hash(i, 17, seed);
        const int x = static_cast<int>(h % static_cast<uint32_t>(image.width));
        const int y = top + static_cast<int>((h >> 12) % static_cast<uint32_t>(bottom - top + 1));
        const int brightness = static_cast<int>((h >> 24) % 100);
        // Accepts colours from onlyOver to onlyOver + 8; a negative onlyOver turns both tests off.
        if (onlyOver >= 0 && get(image, x, y) > onlyOver + 8) continue;
        if (onlyOver >= 0 && get(image, x, y) < onlyOver) continue;
        const int colour = brightness < 60   ? starRamp.first + 2
                           : brightness < 90 ? starRamp.first + 6
                                             : starRamp.first + 12;
        put(image, x, y, colour);
        if (brightness >= 97) { // a few bright stars with a small cross
            put(image, x - 1, y, starRamp.first + 4);
            put(image, x + 1, y, starRamp.first + 4);
            put(image, x, y - 1, starRamp.first + 4);
            put(image, x, y + 1, starRamp.first + 4);
        }
    }
}

} // namespace demoart
