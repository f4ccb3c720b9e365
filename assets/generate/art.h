// The demo data set's pictures, drawn procedurally in the style of an early-1990s VGA game: palette ramps,
// ordered dithering, shaded shapes and text in the 8x8 PC font. Everything is deterministic, so the same
// program always draws the same pictures.
#pragma once

#include "tools/kortool/kortool.h"
#include "video/palette.h"

#include <string>
#include <vector>

namespace demoart {

using kortool::Image;
using kortool::Palette;

// ---- The master palette ---------------------------------------------------------------------------------
// 0-15 the PC text colours, 16-28 grey stars dim to bright, then ramps for the art. The screens rely on
// the roles of video/palette.h: the stars, the names, levels and scores of the table, and the briefing
// target (255), which the art never draws since the map blinks it.
struct Ramp {
    int first;
    int count;
};
constexpr Ramp starRamp{starColourFirst, starColourCount};
constexpr Ramp skyRamp{32, 32};                       // night sky: deep navy to a warm horizon glow
constexpr Ramp rockRamp{64, 16};                      // blue-grey mountain rock
constexpr Ramp landRamp{80, 16};                      // green lowland to dry highland
constexpr Ramp nameRamp{scoreNameColourFirst, 8};     // high-score names
constexpr Ramp stoneRamp{104, 26};                    // warm castle stone
constexpr Ramp levelRamp{scoreLevelColourFirst, 8};   // high-score levels
constexpr Ramp fireRamp{138, 22};                     // embers to white flame
constexpr Ramp goldRamp{160, 32};                     // polished gold for lettering
constexpr Ramp parchRamp{192, 16};                    // parchment and sand
constexpr Ramp waterRamp{208, 16};                    // deep sea to shallows
constexpr Ramp scoreRamp{scoreNumberColourFirst, 29}; // high-score numbers at 224 + 4 i
constexpr int panelDark = 253;                        // the dark inside of panels
constexpr int panelDeep = 254;                        // the darkest shadow

Palette masterPalette();

// ---- The pictures ----------------------------------------------------------------------------------------
// A stronghold of the demo set: its level file, its name and its place on the briefing map.
struct Stronghold {
    std::string file;
    int x;
    int y;
    std::string name;
};
// Lines "FILE.LVL x y name..."; blank lines and '#' lines are skipped.
std::vector<Stronghold> parseStrongholds(const std::string& text);

Image titlePicture();                                         // 320x400
Image menuPicture();                                          // 240x170, colour 0 where the stars show
Image scoresPicture();                                        // 320x200, dark behind the table
Image mapPicture(const std::vector<Stronghold>& strongholds); // 320x200, land under every target, dark bottom
Image optionsPicture(); // 320x200, colour 0 in the panel and where the stars show

// ---- Drawing helpers (canvas.cpp) ------------------------------------------------------------------------
Image blank(int width, int height, int colour = 0);
void put(Image& image, int x, int y, int colour);
int get(const Image& image, int x, int y);
void fillRect(Image& image, int left, int top, int right, int bottom, int colour); // corners included
void fillCircle(Image& image, int cx, int cy, int radius, int colour);
void drawLine(Image& image, int x0, int y0, int x1, int y1, int colour);
// A colour of ramp for the shade v (0 dark to 1 bright), dithered with a 4x4 Bayer pattern at (x, y).
int shade(Ramp ramp, double v, int x, int y);
// Deterministic smooth noise in 0..1 and its fractal sum.
double valueNoise(double x, double y, int seed);
double fractalNoise(double x, double y, int seed, int octaves);
uint32_t hash(int x, int y, int seed);
// Text in the 8x8 PC font; only the glyph pixels are painted.
void drawText(Image& image, int x, int y, const std::string& text, int colour);
void drawShadowText(Image& image, int x, int y, const std::string& text, int colour, int shadow);
int textWidth(const std::string& text);
// Large lettering: the font scaled up by 2^passes with edge smoothing, filled with a vertical gold ramp,
// with a dark outline and a drop shadow. advance is the letter spacing before scaling (7 or 8); a
// squeezeTo above 0 narrows the lettering to that many pixels.
void drawBigText(Image& image, int x, int y, const std::string& text, int passes, int advance, Ramp fill,
                 int outline, int shadowColour, int shadowOffset, int squeezeTo = 0);
int bigTextWidth(const std::string& text, int passes, int advance);
// A bevelled block of dressed stone with mortar lines.
void drawStoneBlock(Image& image, int left, int top, int right, int bottom, int seed, double light = 0);
// A bevelled frame of thickness t around the rectangle (outside it): raised (lit top left) or sunk.
void drawBevelFrame(Image& image, int left, int top, int right, int bottom, int thickness,
                    bool raised = true);
// Stars of the grey ramp scattered where the picture still has colour `onlyOver`.
void scatterStars(Image& image, int top, int bottom, int count, int seed, int onlyOver);

} // namespace demoart
