// The master palette of the demo set.
#include "assets/generate/art.h"

#include <cmath>
#include <initializer_list>

namespace demoart {

namespace {

struct Rgb {
    double r, g, b;
};

void set(Palette& palette, int index, Rgb colour) {
    palette[static_cast<size_t>(3 * index)] = static_cast<uint8_t>(std::lround(colour.r));
    palette[static_cast<size_t>(3 * index + 1)] = static_cast<uint8_t>(std::lround(colour.g));
    palette[static_cast<size_t>(3 * index + 2)] = static_cast<uint8_t>(std::lround(colour.b));
}

// Fills the ramp by linear steps between evenly spaced colour stops, darkest first.
void ramp(Palette& palette, Ramp range, std::initializer_list<Rgb> stops) {
    const std::vector<Rgb> points(stops);
    for (int i = 0; i < range.count; ++i) {
        const double t =
            range.count == 1 ? 0 : static_cast<double>(i) / (range.count - 1) * (points.size() - 1);
        const size_t k = std::min(static_cast<size_t>(t), points.size() - 2);
        const double f = t - static_cast<double>(k);
        const Rgb a = points[k], b = points[k + 1];
        set(palette, range.first + i, {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f});
    }
}

} // namespace

Palette masterPalette() {
    Palette palette{};
    // The 16 colours of the PC text modes, four of them moved so that every text the screens draw reads
    // at a contrast of 4.5:1 or more (tests/assets/demo_art_test.cpp): green 2, the fill of the Load and
    // Practice dialogs, is dark under their red and yellow text; red 4 (the briefing's stronghold name,
    // option values), brown 6 and grey 8 (instruction lines) are lighter on black.
    constexpr uint8_t text[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0x30, 0x00}, {0x00, 0xAA, 0xAA},
        {0xE0, 0x30, 0x30}, {0xAA, 0x00, 0xAA}, {0xB4, 0x60, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x78, 0x78, 0x78}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
    for (int i = 0; i < 16; ++i)
        set(palette, i, {double(text[i][0]), double(text[i][1]), double(text[i][2])});
    ramp(palette, starRamp, {{44, 44, 56}, {150, 150, 168}, {255, 255, 255}});
    set(palette, 29, {24, 24, 32});
    set(palette, 30, {200, 210, 255}); // blue-white star
    set(palette, 31, {255, 230, 190}); // warm star
    ramp(palette, skyRamp,
         {{2, 2, 14},
          {8, 10, 40},
          {26, 20, 72},
          {70, 32, 96},
          {150, 52, 84},
          {236, 120, 70},
          {255, 196, 110}});
    ramp(palette, rockRamp, {{6, 8, 18}, {30, 36, 64}, {78, 88, 120}, {150, 160, 186}, {236, 240, 255}});
    ramp(palette, landRamp, {{8, 30, 12}, {34, 84, 30}, {92, 132, 48}, {164, 160, 84}, {206, 190, 130}});
    ramp(palette, nameRamp, {{130, 255, 255}, {70, 170, 230}}); // 96 brightest (row 0)
    ramp(palette, stoneRamp, {{12, 10, 10}, {52, 44, 40}, {112, 98, 84}, {176, 160, 136}, {240, 228, 200}});
    ramp(palette, levelRamp, {{150, 255, 150}, {70, 180, 96}});
    ramp(palette, fireRamp, {{36, 4, 0}, {150, 24, 0}, {230, 90, 0}, {255, 180, 30}, {255, 250, 210}});
    ramp(palette, goldRamp, {{36, 16, 0}, {120, 60, 6}, {200, 130, 24}, {250, 206, 80}, {255, 255, 224}});
    ramp(palette, parchRamp, {{50, 32, 16}, {130, 100, 60}, {206, 178, 120}, {246, 234, 190}});
    ramp(palette, waterRamp, {{0, 8, 30}, {10, 36, 86}, {24, 84, 140}, {90, 160, 200}});
    ramp(palette, scoreRamp,
         {{255, 255, 170}, {255, 210, 60}, {255, 140, 40}, {240, 90, 50}}); // 224 brightest
    set(palette, panelDark, {10, 12, 30});
    set(palette, panelDeep, {4, 4, 12});
    set(palette, targetColour, {255, 255, 255});
    return palette;
}

} // namespace demoart
