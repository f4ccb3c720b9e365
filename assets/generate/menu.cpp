// The main-menu picture: a carved stone tablet with the name, two round windows onto the stars and the seven
// commands, each with its key on a gold stud. Colour 0 (the corners, the windows) lets the stars through.
#include "assets/generate/art.h"

#include <cmath>

namespace demoart {

namespace {

constexpr int width = 240;
constexpr int height = 170;
constexpr int cornerRadius = 14;

bool insideRoundedRect(int x, int y, int left, int top, int right, int bottom, int radius) {
    const int cx = x < left + radius ? left + radius : x > right - radius ? right - radius : x;
    const int cy = y < top + radius ? top + radius : y > bottom - radius ? bottom - radius : y;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// A round window: a stone ring around a hole of colour 0.
void drawWindow(Image& image, int cx, int cy, int radius) {
    for (int y = -radius - 4; y <= radius + 4; ++y)
        for (int x = -radius - 4; x <= radius + 4; ++x) {
            const double d = std::sqrt(x * x + y * y);
            if (d <= radius)
                put(image, cx + x, cy + y, 0);
            else if (d <= radius + 4) {
                // Lit on the lower right inside edge, as a hole in the stone.
                const double v = 0.55 + 0.35 * (x + y) / (1.5 * (radius + 4)) * (d < radius + 2 ? 1 : -1);
                put(image, cx + x, cy + y, shade(stoneRamp, v, cx + x, cy + y));
            }
        }
    // Window bars: a cross of iron.
    for (int i = -radius; i <= radius; ++i) {
        put(image, cx + i, cy, stoneRamp.first + 3);
        put(image, cx, cy + i, stoneRamp.first + 3);
    }
}

// A gold stud with the command's key.
void drawKey(Image& image, int x, int y, char key) {
    for (int dy = 0; dy < 12; ++dy)
        for (int dx = 0; dx < 14; ++dx) {
            double v = 0.72 - 0.25 * dy / 12.0;
            if (dx == 0 || dy == 0) v = 0.98;
            if (dx == 13 || dy == 11) v = 0.3;
            put(image, x + dx, y + dy, shade(goldRamp, v, x + dx, y + dy));
        }
    drawText(image, x + 4, y + 2, std::string(1, key), goldRamp.first + 2);
}

} // namespace

Image menuPicture() {
    Image image = blank(width, height);
    Image stone = blank(width, height);
    drawStoneBlock(stone, 0, 0, width - 1, height - 1, 71);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (insideRoundedRect(x, y, 0, 0, width - 1, height - 1, cornerRadius)) {
                int colour = get(stone, x, y);
                // The tablet's outer rim: lit at the top left, shaded at the bottom right.
                if (!insideRoundedRect(x, y, 2, 2, width - 3, height - 3, cornerRadius - 2))
                    colour = shade(stoneRamp, x + y < (width + height) / 2 ? 0.85 : 0.18, x, y);
                put(image, x, y, colour);
            }

    // The header plate with the name.
    fillRect(image, 40, 8, 199, 37, panelDark);
    drawBevelFrame(image, 40, 8, 199, 37, 2, false);
    const std::string name = "KORVANTHELM";
    drawBigText(image, (width - 150) / 2, 14, name, 1, 8, goldRamp, panelDeep, panelDeep, 1, 150);
    drawWindow(image, 22, 23, 12);
    drawWindow(image, width - 23, 23, 12);

    // The command list, sunk into the stone.
    fillRect(image, 14, 46, width - 15, 160, panelDark);
    drawBevelFrame(image, 14, 46, width - 15, 160, 2, false);
    const struct {
        char key;
        const char* label;
    } commands[] = {{'S', "Start game"},  {'P', "Practice"},     {'L', "Load game"},
                    {'H', "High scores"}, {'I', "Instructions"}, {'C', "Options (Configure)"},
                    {'Q', "Quit"}};
    for (int i = 0; i < 7; ++i) {
        const int y = 51 + 15 * i;
        drawKey(image, 28, y, commands[i].key);
        drawShadowText(image, 54, y + 2, commands[i].label, stoneRamp.first + 22, panelDeep);
        // A faint rule under every command but the last.
        if (i < 6)
            for (int x = 30; x < width - 30; x += 2)
                put(image, x, y + 13, stoneRamp.first + 5);
    }
    return image;
}

} // namespace demoart
