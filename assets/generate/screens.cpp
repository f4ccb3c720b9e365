// The full-screen pictures: the high-score hall, the briefing map and the options background.
#include "assets/generate/art.h"
#include "platform/display.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace demoart {

namespace {

// The full-screen pictures fill the screen.
constexpr int width = screenWidth;
// Many positions below are literals that suit a 320 by 200 screen, such as the torch at x 301 that
// mirrors the one at 18, so a new screen size means moving those as well.
constexpr int height = screenHeight;

// A torch on a wall bracket; its light is added to the wall by torchLight.
void drawTorch(Image& image, int x, int y) {
    fillRect(image, x - 1, y, x + 1, y + 14, stoneRamp.first + 3);
    fillRect(image, x - 3, y - 1, x + 3, y + 1, stoneRamp.first + 6);
    for (int dy = -12; dy < 0; ++dy) {
        // The flame is widest, seven pixels, at dy -6 to -4 and narrows to one pixel at dy -12 and
        // -11.
        const int half = std::max(0, 3 - std::abs(dy + 5) / 2);
        for (int dx = -half; dx <= half; ++dx) {
            // Brightness falls with height and towards the sides: 0.95 in the middle of the lowest
            // row, 0.4 at the tip.
            const double v = 1.0 - std::abs(dx) * 0.2 - (-dy) * 0.05;
            put(image, x + dx, y + dy, shade(fireRamp, v, x + dx, y + dy));
        }
    }
}

// Light to add at (x, y) from a torch at (tx, ty): 0.42 at the torch, falling evenly to 0 at a
// distance of 46.2. Vertical distance counts 1.2 times, so the glow reaches about 46 pixels
// sideways but only 38 up or down.
double torchLight(int x, int y, int tx, int ty) {
    const double d = std::hypot(x - tx, (y - ty) * 1.2);
    return std::max(0.0, 0.42 - d / 110.0);
}

// The gold line runs three pixels outside the given rectangle, so callers must leave that margin
// free. The sides are drawn last and decide the corner pixels: the top right corner takes the
// darker step, the bottom left the lighter one.
void drawSunkPanel(Image& image, int left, int top, int right, int bottom) {
    fillRect(image, left, top, right, bottom, panelDark);
    drawBevelFrame(image, left, top, right, bottom, 2, false);
    for (int x = left - 3; x <= right + 3; ++x) {
        put(image, x, top - 3, goldRamp.first + 18);
        put(image, x, bottom + 3, goldRamp.first + 10);
    }
    for (int y = top - 3; y <= bottom + 3; ++y) {
        put(image, left - 3, y, goldRamp.first + 18);
        put(image, right + 3, y, goldRamp.first + 10);
    }
}

} // namespace

// Each line holds a file, x, y and a name, separated by white space; "a.txt 120 80 Grey Keep"
// gives the name "Grey Keep". Blank lines and lines whose first field starts with # are skipped,
// and the order of the list is that of the text.
std::vector<Stronghold> parseStrongholds(const std::string& text) {
    std::vector<Stronghold> list;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Stronghold stronghold;
        if (!(fields >> stronghold.file) || stronghold.file[0] == '#') continue;
        // Missing or unreadable coordinates stop the whole run, with the line quoted in the
        // message.
        if (!(fields >> stronghold.x >> stronghold.y)) throw kortool::ToolError{"stronghold line: " + line};
        // The name is the rest of the line, so it may contain spaces. A line that ends after y is
        // accepted with an empty name.
        std::getline(fields >> std::ws, stronghold.name);
        list.push_back(stronghold);
    }
    return list;
}

Image scoresPicture() {
    Image image = blank(width, height);
    drawStoneBlock(image, 0, 0, width - 1, height - 1, 81, -0.3);
    // Torch light on the wall.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double light = torchLight(x, y, 18, 30) + torchLight(x, y, 301, 30);
            const int here = get(image, x, y);
            // Only stone colours are relit. The index is turned back into a brightness from 0 to
            // 1, the light is added, and shade picks the new stone colour.
            if (here >= stoneRamp.first && here < stoneRamp.first + stoneRamp.count && light > 0)
                put(image, x, y,
                    shade(stoneRamp, (here - stoneRamp.first) / double(stoneRamp.count - 1) + light, x, y));
        }
    // The torches come after the relighting, because their brackets use stone colours and would
    // otherwise be brightened too.
    drawTorch(image, 18, 30);
    drawTorch(image, 301, 30);

    const std::string title = "HALL OF HEROES";
    // The width is measured with the same 1 and 8 that the drawing call gets; changing them in one
    // place only would put the title off centre.
    drawBigText(image, (width - bigTextWidth(title, 1, 8)) / 2, 12, title, 1, 8, goldRamp, panelDeep,
                panelDeep, 2);
    const std::string subtitle = "THE BRAVEST OF THE NORTH";
    drawShadowText(image, (width - textWidth(subtitle)) / 2, 40, subtitle, stoneRamp.first + 22, panelDeep);
    // The table: score, level and name columns from x 10 to 266, rows from y 76 to 180.
    drawSunkPanel(image, 6, 66, 283, 187);
    for (int x = 8; x <= 281; ++x)
        put(image, x, 85, goldRamp.first + (x % 2 ? 12 : 8));
    // A shield with crossed swords to the right of the table.
    const int cx = 302, cy = 126;
    for (int y = -14; y <= 16; ++y) {
        // Full width down to y 3, then three pixels narrower on each side for every four rows,
        // which ends in a point: at y 16 half is 9 - 12 * 3 / 4 = 0.
        const int half = y < 4 ? 9 : 9 - (y - 4) * 3 / 4;
        for (int x = -half; x <= half; ++x) {
            const double v = 0.35 + 0.3 * (half - std::abs(x)) / 9.0 + (x < 0 ? 0.1 : -0.05);
            const bool stripe = std::abs(x) <= 2;
            // The field uses just the first ten steps of the fire ramp, its dark reds, while the
            // five-pixel stripe down the middle is gold and 0.3 brighter.
            put(image, cx + x, cy + y,
                stripe ? shade(goldRamp, v + 0.3, cx + x, cy + y)
                       : shade(Ramp{fireRamp.first, 10}, v, cx + x, cy + y));
        }
    }
    return image;
}

Image mapPicture(const std::vector<Stronghold>& strongholds) {
    constexpr int mapBottom = 181; // the bottom rows stay black for the target's name
    Image image = blank(width, height);
    // Height of the ground at a point, which picks the terrain: below 0.5 is sea, then come beach,
    // land from 0.515, rock from 0.74 and the bright peaks from 0.86. The relief and the forests
    // call it again, so they agree with the terrain drawn.
    auto elevation = [&](double x, double y) {
        double e = fractalNoise(x / 64.0, y / 64.0, 91, 5);
        // The land rises towards the middle, the sea takes the edges.
        const double dx = (x - 160) / 170.0, dy = (y - 92) / 110.0;
        // Adds 0.26 at the centre (160, 92) and takes away about 0.61 at the top left corner.
        e += 0.26 - 0.55 * (dx * dx + dy * dy);
        // Every stronghold stands on dry land.
        for (const Stronghold& s : strongholds) {
            const double d = std::hypot(x - s.x, y - s.y);
            // The floor sinks from 0.56 at the stronghold to just above 0.52 at ten pixels, which
            // stays over the 0.515 where land begins. It only raises the ground, so a stronghold
            // in the mountains keeps its height.
            if (d < 10) e = std::max(e, 0.56 - d * 0.004);
        }
        return e;
    };
    for (int y = 0; y <= mapBottom; ++y)
        for (int x = 0; x < width; ++x) {
            const double e = elevation(x, y);
            // Compares the neighbours at the upper left and lower right: ground that drops towards
            // the lower right comes out lighter, ground that rises that way darker.
            const double relief = (elevation(x - 1, y - 1) - elevation(x + 1, y + 1)) * 9;
            int colour;
            if (e < 0.5) {
                // The cube keeps deep water dark and brightens it quickly near the shore: e 0.25
                // gives 0.11, e 0.4 gives 0.46. A negative e gives a negative brightness, where a
                // fractional exponent would give NaN.
                double v = std::pow(e / 0.5, 3) * 0.9;
                if ((y + static_cast<int>(6 * valueNoise(x / 9.0, y / 3.0, 93))) % 7 == 0) v += 0.08; // waves
                colour = shade(waterRamp, v, x, y);
            } else if (e < 0.515) {
                colour = shade(parchRamp, 0.75 + relief, x, y);
            } else if (e < 0.74) {
                // Maps the band from 0.515 to 0.74 onto brightness 0.15 to 0.9 before the relief
                // is added.
                colour = shade(landRamp, (e - 0.515) / 0.24 * 0.8 + 0.15 + relief, x, y);
            } else if (e < 0.86) {
                colour = shade(rockRamp, 0.45 + (e - 0.74) * 2 + relief * 1.5, x, y);
            } else {
                colour = shade(rockRamp, 0.85 + relief, x, y);
            }
            put(image, x, y, colour);
        }
    // Forests: little trees on the lower slopes.
    for (int y = 4; y <= mapBottom - 4; y += 4)
        for (int x = 4 + (y / 4 % 2) * 2; x < width - 4; x += 4) {
            // Candidates lie four pixels apart, every other row shifted by two. The height limits
            // keep trees off the beaches and the high ground, and the noise gathers them into
            // woods.
            const double e = elevation(x, y);
            if (e < 0.56 || e > 0.70 || fractalNoise(x / 25.0, y / 25.0, 97, 3) < 0.52) continue;
            put(image, x, y - 1, landRamp.first + 6);
            put(image, x - 1, y, landRamp.first + 2);
            put(image, x, y, landRamp.first + 3);
            put(image, x + 1, y, landRamp.first + 1);
            put(image, x, y + 1, stoneRamp.first + 3);
        }
    // The grid of the cartographers.
    for (int y = 0; y <= mapBottom; ++y)
        for (int x = 0; x < width; ++x)
            if (((x % 40 == 20) && y % 3 == 0) || ((y % 40 == 20) && x % 3 == 0)) {
                // The dots pick their colour from what is already drawn, light on water and dark
                // elsewhere, so the grid must follow the terrain. It comes before the keeps so
                // that no dot crosses one.
                const int here = get(image, x, y);
                put(image, x, y,
                    here >= waterRamp.first && here < waterRamp.first + 16 ? waterRamp.first + 11
                                                                           : landRamp.first + 1);
            }
    // Every stronghold marked with a small keep.
    for (const Stronghold& s : strongholds) {
        fillRect(image, s.x - 2, s.y - 3, s.x + 2, s.y + 2, stoneRamp.first + 20);
        fillRect(image, s.x - 1, s.y - 2, s.x + 1, s.y + 1, stoneRamp.first + 10);
        put(image, s.x - 2, s.y - 4, stoneRamp.first + 20);
        put(image, s.x + 2, s.y - 4, stoneRamp.first + 20);
        put(image, s.x, s.y - 4, stoneRamp.first + 20);
    }
    // A compass rose in the sea.
    const int rx = 292, ry = 154;
    for (int i = -13; i <= 13; ++i) {
        // Half the width of a needle, 3 at the centre and 0 at the tips. Each step draws a slice
        // of the upright needle and one of the level needle.
        const int w = (13 - std::abs(i)) / 4;
        for (int j = -w; j <= w; ++j) {
            put(image, rx + j, ry + i, j < 0 ? parchRamp.first + 14 : parchRamp.first + 7);
            put(image, rx + i, ry + j, j < 0 ? parchRamp.first + 12 : parchRamp.first + 5);
        }
    }
    drawShadowText(image, rx - 3, ry - 24, "N", parchRamp.first + 15, panelDeep);
    // The cartouche.
    fillRect(image, 6, 6, 157, 21, parchRamp.first + 12);
    drawBevelFrame(image, 6, 6, 157, 21, 1, true);
    drawText(image, 10, 10, "THE NORTHERN REALM", parchRamp.first + 1);
    // The names of the seas.
    drawText(image, 14, 168, "THE GREY SEA", waterRamp.first + 12);
    drawText(image, 218, 12, "ICE STRAITS", waterRamp.first + 12);
    // The frame of the map; below it the screen stays black.
    for (int i = 0; i < 3; ++i) {
        // Three nested lines, the middle one brighter. They are drawn last, over the terrain, and
        // end at mapBottom.
        const int colour = goldRamp.first + (i == 1 ? 24 : 10);
        drawLine(image, i, i, width - 1 - i, i, colour);
        drawLine(image, i, mapBottom - i, width - 1 - i, mapBottom - i, colour);
        drawLine(image, i, i, i, mapBottom - i, colour);
        drawLine(image, width - 1 - i, i, width - 1 - i, mapBottom - i, colour);
    }
    return image;
}

Image optionsPicture() {
    Image image = blank(width, height);
    // Stone pillars at both sides.
    drawStoneBlock(image, 0, 0, 11, height - 1, 101, -0.05);
    drawStoneBlock(image, width - 12, 0, width - 1, height - 1, 103, -0.05);
    for (int y = 0; y < height; ++y) {
        // A dark edge along the inner side of each pillar, at x 12 and x 307.
        put(image, 12, y, stoneRamp.first + 2);
        put(image, width - 13, y, stoneRamp.first + 2);
    }
    // The header with the screen's name.
    fillRect(image, 70, 6, 249, 31, panelDark);
    drawBevelFrame(image, 70, 6, 249, 31, 3, true);
    const std::string title = "OPTIONS";
    drawBigText(image, (width - bigTextWidth(title, 1, 8)) / 2, 11, title, 1, 8, goldRamp, panelDeep,
                panelDeep, 1);

    // The legend of the six command keys, above the panel.
    drawSunkPanel(image, 21, 42, 298, 92);
    const struct {
        int x;
        int y;
        const char* key;
        const char* label;
    } legend[] = {{32, 48, "1", " - Sound"},       {32, 59, "2", " - Game delay"},
                  {32, 70, "3", " - Controls"},    {164, 48, "4", " - Skill level"},
                  {164, 59, "5", " - Stronghold"}, {164, 70, "6", " - Input device"}};
    for (const auto& item : legend) {
        drawShadowText(image, item.x, item.y, item.key, 14, panelDeep);
        // The label starts eight pixels on, the width of the one-character key.
        drawShadowText(image, item.x + 8, item.y, item.label, stoneRamp.first + 22, panelDeep);
    }
    const std::string back = " - Back to menu";
    // Key and label are centred as one text but drawn in two colours; the label's offset of 24 is
    // three characters of eight pixels for "ESC".
    const int backX = (width - textWidth("ESC" + back)) / 2;
    drawShadowText(image, backX, 82, "ESC", 14, panelDeep);
    drawShadowText(image, backX + 24, 82, back, stoneRamp.first + 22, panelDeep);
    // The frame around the black panel; the panel itself stays colour 0.
    drawBevelFrame(image, 25, 105, 289, 188, 4, true);
    // Rows of gold dots, five pixels above and below the frame, the upper one lighter.
    for (int x = 21; x <= 293; x += 2) {
        put(image, x, 100, goldRamp.first + 20);
        put(image, x, 193, goldRamp.first + 8);
    }
    return image;
}

} // namespace demoart
