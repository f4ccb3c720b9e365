// The 320x400 title picture: the name over a night sky in the top half; the mountains and the fortress of
// Korvanthelm in the bottom half, which the title scroll reveals.
#include "assets/generate/art.h"
#include "platform/display.h"

#include <algorithm>
#include <cmath>

namespace demoart {

namespace {

// The title is a TallPicture: two screens, one above the other.
constexpr int width = screenWidth;
constexpr int height = 2 * screenHeight;
constexpr int horizon = 336;

void drawSky(Image& image) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double t = std::clamp(static_cast<double>(y) / horizon, 0.0, 1.0);
            // A faint band of cloud across the lower sky.
            const double cloud = 0.05 * (fractalNoise(x / 40.0, y / 9.0, 5, 3) - 0.5) * (t > 0.5 ? 1 : 0);
            put(image, x, y, shade(skyRamp, std::pow(t, 2.2) + cloud, x, y));
        }
    scatterStars(image, 0, 290, 900, 11, skyRamp.first);
}

void drawMoon(Image& image, int cx, int cy, int radius) {
    for (int y = -radius - 6; y <= radius + 6; ++y)
        for (int x = -radius - 6; x <= radius + 6; ++x) {
            const double d = std::sqrt(x * x + y * y);
            if (d <= radius) {
                double v = 0.75 + 0.25 * (1 - d / radius) -
                           0.35 * fractalNoise((x + 50) / 7.0, (y + 50) / 7.0, 3, 3);
                if (x + y > radius * 0.9) v -= 0.25; // the shadowed rim
                put(image, cx + x, cy + y, shade(starRamp, v, cx + x, cy + y));
            } else if (d <= radius + 6) {
                // A soft halo lifting the sky a little.
                const int here = get(image, cx + x, cy + y);
                if (here >= skyRamp.first && here < skyRamp.first + skyRamp.count &&
                    (hash(x, y, 4) & 3) == 0 && d < radius + 6 - static_cast<int>(hash(x, y, 9) % 4))
                    put(image, cx + x, cy + y, std::min(here + 3, skyRamp.first + skyRamp.count - 1));
            }
        }
}

// A mountain range with sharp ridged peaks, lit from the moon on the right: faces that fall to the right
// are bright, the others in shadow, and each face runs diagonally down from the ridge.
void drawRange(Image& image, int base, double amplitude, double scale, int seed, double bright, double dark,
               int snowLine) {
    std::vector<double> ridge(width + 80);
    for (int x = -40; x < width + 40; ++x) {
        const double n = fractalNoise(x / scale, 0.5, seed, 5);
        const double ridged = 1.0 - std::abs(2.0 * fractalNoise(x / (scale * 1.7), 1.5, seed + 9, 3) - 1.0);
        ridge[static_cast<size_t>(x + 40)] = base - amplitude * (0.55 * n + 0.45 * ridged * ridged);
    }
    auto ridgeAt = [&](int x) { return ridge[static_cast<size_t>(std::clamp(x, -40, width + 39) + 40)]; };
    for (int x = 0; x < width; ++x) {
        const int top = static_cast<int>(ridgeAt(x));
        for (int y = top; y < height; ++y) {
            const int depth = y - top;
            // The face under this point starts on the ridge up and to the left.
            const int source = x - depth / 2;
            const double slope = ridgeAt(source + 2) - ridgeAt(source - 2);
            double v = slope > 0.5 ? bright : slope < -0.5 ? dark + 0.05 : (bright + dark) / 2;
            v -= std::min(depth / 90.0, 1.0) * (bright - dark) * 0.6;
            v += 0.10 * (fractalNoise((x + y * 0.5) / 5.0, y / 14.0, seed + 3, 3) - 0.5);
            if (y < snowLine && depth < 7 - static_cast<int>(hash(x, y, seed) % 3))
                v = slope > 0 ? 0.98 : 0.62;
            put(image, x, y, shade(rockRamp, v, x, y));
        }
    }
}

// A tower: a stone shaft lit from the right, crenellations or a pointed roof, lit windows.
void drawTower(Image& image, int left, int right, int top, int bottom, bool roof, int seed) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const double across = static_cast<double>(x - left) / std::max(1, right - left);
            double v = 0.18 + 0.38 * across + 0.08 * (valueNoise(x * 0.5, y * 0.5, seed) - 0.5);
            if ((y - top) % 6 == 5) v -= 0.07; // stone courses
            put(image, x, y, shade(stoneRamp, v, x, y));
        }
    if (roof) {
        const int middle = (left + right) / 2, half = (right - left) / 2 + 3, peak = top - (right - left) - 8;
        for (int y = peak; y < top; ++y) {
            const int span = half * (y - peak) / (top - peak);
            for (int x = middle - span; x <= middle + span; ++x) {
                const double v = 0.15 + 0.5 * (x - (middle - span)) / std::max(1, 2 * span);
                put(image, x, y, shade(Ramp{fireRamp.first, 8}, v, x, y));
            }
        }
        drawLine(image, middle, peak - 8, middle, peak, stoneRamp.first + 4);
        for (int y = peak - 8; y < peak - 4; ++y)
            for (int x = middle + 1; x <= middle + 5 - (y - (peak - 8)) / 2; ++x)
                put(image, x, y, 12);
    } else {
        for (int x = left - 1; x <= right + 1; ++x) {
            const bool merlon = ((x - left + 1) / 3) % 2 == 0;
            for (int y = top - (merlon ? 4 : 1); y < top; ++y)
                put(image, x, y, shade(stoneRamp, 0.2 + 0.35 * (x - left) / std::max(1, right - left), x, y));
        }
    }
    for (int y = top + 6; y + 4 < bottom - 4; y += 11)
        for (int x = left + 3; x + 1 < right - 1; x += 7) {
            if (hash(x, y, seed) % 5 == 0) continue;
            fillRect(image, x, y, x + 1, y + 3, fireRamp.first + 12);
            put(image, x, y + 3, fireRamp.first + 17);
            put(image, x + 1, y, fireRamp.first + 8);
        }
}

void drawFortress(Image& image) {
    // The crag it stands on.
    for (int x = 70; x < 250; ++x) {
        const double d = std::abs(x - 160) / 90.0;
        const int top = 322 + static_cast<int>(40 * d * d) + static_cast<int>(4 * valueNoise(x / 5.0, 0, 21));
        for (int y = top; y < height; ++y) {
            double v = 0.32 - 0.2 * std::min(1.0, (y - top) / 50.0) + (x > 160 ? 0.08 : -0.04);
            v += 0.14 * (fractalNoise(x / 5.0, y / 3.0, 23, 3) - 0.5);
            put(image, x, y, shade(rockRamp, v, x, y));
        }
    }
    // Curtain walls between the towers.
    drawTower(image, 104, 216, 300, 326, false, 31);
    drawTower(image, 96, 112, 276, 326, true, 32);
    drawTower(image, 208, 224, 276, 326, true, 33);
    drawTower(image, 126, 142, 262, 304, false, 34);
    drawTower(image, 178, 194, 262, 304, false, 35);
    drawTower(image, 146, 174, 238, 304, true, 36);
    // The gate, lit from inside.
    for (int y = 310; y <= 326; ++y)
        for (int x = 153; x <= 167; ++x) {
            const int dx = x - 160, dy = y - 314;
            if (y < 314 && dx * dx + dy * dy > 49) continue;
            put(image, x, y, shade(fireRamp, 0.35 + 0.4 * (y - 310) / 16.0, x, y));
        }
    for (int x = 154; x <= 166; x += 3)
        drawLine(image, x, 309, x, 317, stoneRamp.first + 2); // portcullis
}

void drawForeground(Image& image) {
    for (int x = 0; x < width; ++x) {
        const int top = 362 + static_cast<int>(14 * (fractalNoise(x / 30.0, 3.5, 41, 4) - 0.5));
        for (int y = top; y < height; ++y) {
            double v = 0.16 + 0.12 * (fractalNoise(x / 4.0, y / 3.0, 43, 3) - 0.5) - 0.08 * (y - top) / 40.0;
            put(image, x, y, shade(landRamp, v, x, y));
        }
    }
    // The road winding up to the gate.
    for (int y = 327; y < height; ++y) {
        const double t = (y - 327) / static_cast<double>(height - 327);
        const int centre = 160 + static_cast<int>(70 * std::sin(t * 3.4) * t);
        const int half = 5 + static_cast<int>(22 * t);
        for (int x = centre - half; x <= centre + half; ++x) {
            double v = 0.3 + 0.25 * t + 0.12 * (valueNoise(x / 2.0, y / 2.0, 47) - 0.5);
            if (x <= centre - half + 1 || x >= centre + half - 1) v -= 0.15;
            put(image, x, y, shade(parchRamp, v * 0.8, x, y));
        }
    }
}

void drawLettering(Image& image) {
    const std::string presents = "TALVERO SOFTWARE ENTERPRISES PRESENTS";
    drawShadowText(image, (width - textWidth(presents)) / 2, 18, presents, stoneRamp.first + 20, panelDeep);
    const std::string name = "KORVANTHELM";
    // Letters a font pixel apart, enlarged four times and narrowed to fit the screen.
    const int nameWidth = 300;
    drawBigText(image, (width - nameWidth) / 2, 40, name, 2, 8, goldRamp, panelDeep, skyRamp.first + 2, 3,
                nameWidth);
    // An ornament under the name.
    for (int x = 48; x < 272; ++x) {
        const int distance = std::abs(x - 160);
        put(image, x, 80, shade(goldRamp, 0.95 - distance / 140.0, x, 80));
        put(image, x, 81, shade(goldRamp, 0.55 - distance / 160.0, x, 81));
    }
    for (int d = 0; d <= 4; ++d) {
        drawLine(image, 160 - d, 80 - (4 - d), 160 + d, 80 - (4 - d), goldRamp.first + 28);
        drawLine(image, 160 - d, 81 + (4 - d), 160 + d, 81 + (4 - d), goldRamp.first + 14);
    }
    const std::string subtitle = "THE SIEGE OF THE NORTHERN HOLDS";
    drawShadowText(image, (width - textWidth(subtitle)) / 2, 92, subtitle, starRamp.first + 10, panelDeep);
    const std::string copyright = "(C) 1994 TALVERO SOFTWARE ENTERPRISES";
    drawShadowText(image, (width - textWidth(copyright)) / 2, 386, copyright, stoneRamp.first + 14,
                   panelDeep);
}

} // namespace

Image titlePicture() {
    Image image = blank(width, height);
    drawSky(image);
    drawMoon(image, 258, 150, 15);
    drawRange(image, 305, 95, 60, 51, 0.62, 0.34, 250);
    drawRange(image, 345, 70, 40, 61, 0.42, 0.14, 292);
    drawFortress(image);
    drawForeground(image);
    drawLettering(image);
    return image;
}

} // namespace demoart
