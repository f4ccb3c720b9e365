// Mode-13h primitives, fades and the star background.
#include "video/vga.h"

#include "core/fatal.h"
#include "platform/bios.h"

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "video/palette.h"

#include <cstring>

// Draws straight into video memory for pixels, rows and whole screens, while text and screen
// clearing go through the graphics library. Both fades work on a local copy of this palette and
// leave it unchanged, so it must hold the picture's colours before either one runs. Each fade step
// goes out through uploadPalette, whose wait for the next frame sets the fade's speed.
uint8_t MasterPalette[768];

uint8_t* screenRow(int y) {
    return videoMemory() + screenWidth * y;
}

void copyRowTransparent(const uint8_t* source, uint8_t* destination, uint16_t count) {
    // Colour 0 counts as transparent: the destination keeps its pixel there.
    for (uint16_t i = 0; i < count; ++i)
        if (source[i] != 0) destination[i] = source[i];
}

void putPixel(uint16_t x, uint16_t y, uint8_t colour) {
    // The coordinates are unsigned, so a caller's -1 arrives as 65535 and this one test also
    // rejects negative positions.
    if (x >= screenWidth || y >= screenHeight) return;
    videoMemory()[screenWidth * y + x] = colour;
}

uint8_t getPixel(uint16_t x, uint16_t y) {
    if (x >= screenWidth || y >= screenHeight) return 0;
    return videoMemory()[screenWidth * y + x];
}

void copyScreen(const uint8_t* source) {
    std::memcpy(videoMemory(), source, screenBytes);
}

void waitRetrace() {
    displayWaitFrame();
}

void uploadPalette(const uint8_t* palette) {
    waitRetrace();
    displayWriteDac(0, palette, 256);
}

void fadeIn() {
    uint8_t working[768] = {};
    bool changed;
    do {
        changed = false;
        for (int i = 0; i < 768; ++i) {
            int target = MasterPalette[i] & 0x3F;
            int current = working[i];
            // Steps of 3 until at most 3 remain, then steps of 1, so no component overshoots: a
            // target of 42 goes 3, 6 ... 39, 40, 41, 42.
            if (current < target - 3)
                current += 3;
            else if (current < target)
                current += 1;
            if (current != working[i]) {
                working[i] = static_cast<uint8_t>(current);
                changed = true;
            }
        }
        uploadPalette(working);
    } while (changed);
}

void fadeOut() {
    uint8_t working[768];
    for (int i = 0; i < 768; ++i)
        working[i] = MasterPalette[i] & 0x3F;
    bool changed;
    do {
        changed = false;
        for (uint8_t& component : working) {
            if (component > 2) {
                component = static_cast<uint8_t>(component - 3);
                changed = true;
            } else if (component > 0) {
                --component;
                changed = true;
            }
        }
        // The pass that finds nothing left to change still uploads, so black is sent once more
        // before the loop ends.
        uploadPalette(working);
    } while (changed);
}

namespace {
int random(int n) {
    // Scales the draw instead of taking a remainder: 16384 with n = 320 gives 160.
    return static_cast<int>(static_cast<int32_t>(dosRand()) * n / 32768);
}
} // namespace

void drawText(int x, int y, int colour, const char* text) {
    setcolor(colour);
    outtextxy(x, y, text);
}

void drawStarfield() {
    cleardevice();
    for (int star = 0; star < 3000; ++star) {
        int y = random(screenHeight);
        int x = random(screenWidth);
        int k = random(4);
        int s = random(3);
        // Two values of s in three give 16, 18, 20 or 22; the third gives 16, 20, 24 or 28, so
        // bright stars are rarer.
        putPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                 static_cast<uint8_t>(starColourFirst + (s != 0 ? k * 2 : k * 4)));
    }
}

namespace {

// The driver's own detection: it runs on the one adapter it was built for.
int detectVga256() {
    return 0;
}

} // namespace

int openVga256() {
    int driver = installuserdriver("VGA256", detectVga256);
    if (registerbgidriver(Vga256DriverImage) < 0) return graphresult();
    int mode = 0;
    initgraph(&driver, &mode, "");
    int result = graphresult();
    if (result != grOk) return result;
    // Reached only once the driver has started; earlier failures return the library's error code
    // for the caller to report.
    biosSetVideoMode(0x13);
    return grOk;
}

void checkVga() {
    int driver = detectDriver, mode = 0;
    detectgraph(&driver, &mode);
    if (graphresult() == grOk && driver == vgaDriver) return;
    closegraph();
    printOut("WARNING!!! VGA card not detected!\n");
    printOut("Are you sure your graphics device is capable of\n");
    printOut("displaying in the 320*200 pixel, 256 color mode (mode 13h\n");
    printOut("for techies) [Y/N] ?:");
    // Any key but Y or y leads to fatalError.
    int answer = biosReadCharacter();
    if (answer == 'Y' || answer == 'y') return;
    fatalError("VGA not detected. Game cannot run without VGA card");
}
