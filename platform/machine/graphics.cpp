// Graphics services drawn into the mode-13h frame buffer and DAC.
#include "platform/graphics.h"

#include "platform/display.h"
#include "platform/machine/backend.h"
#include "platform/machine/machine.h"
#include "platform/machine/session.h"
#include "platform/pc/line_steps.h"

#include <algorithm>
#include <cstring>

// Draws pixels, bars, lines and text straight into the machine's video memory, one byte per pixel,
// from a single shared record of colours, text size and driver setup. The user-driver route needs
// installuserdriver and registerbgidriver to succeed before initgraph, while the detect route
// needs neither. Setup failures land in a shared result that graphresult hands out and clears.
const uint8_t Vga256DriverImage[] = {'p', 'k', 0x08, 0x08, 'V', 'G', 'A', '2', '5', '6', 0x1A};

namespace {

struct GraphicsState {
    bool open = false;
    int result = grOk;
    int colour = 255;
    int fillColour = 255;
    int textSize = 1;
    int userDriver = -1;
    int (*detect)() = nullptr;
    bool registered = false;
};

GraphicsState graphics;
constexpr int firstUserDriver = 10;

// Clips each pixel, so line and outtextxy may pass points off the screen; unchecked, an x past the
// right edge would land on the next row.
void plot(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= screenWidth || y >= screenHeight) return;
    videoMemory()[y * screenWidth + x] = static_cast<uint8_t>(colour);
}

void openDisplay(int* driver, int* mode) {
    bool opened = backendDisplayAvailable() && backendOpenDisplay();
    // With a session present, its answer replaces the backend's, so it decides whether the open
    // counts as successful.
    if (session) opened = session->display(opened);
    if (!opened) {
        graphics.result = grNotDetected;
        *driver = grNotDetected;
        return;
    }
    // Drawing settings restart at their defaults on every open, but the driver number and
    // registration survive, so a program can close and reopen without registering again.
    graphics.open = true;
    graphics.result = grOk;
    graphics.colour = 255;
    graphics.fillColour = 255;
    graphics.textSize = 1;
    std::memset(videoMemory(), 0, screenBytes);
    (void)mode;
}

} // namespace

int installuserdriver(const char* name, int (*detect)()) {
    if (name == nullptr || std::strcmp(name, "VGA256") != 0) {
        graphics.result = grFileNotFound;
        return grFileNotFound;
    }
    graphics.userDriver = firstUserDriver;
    graphics.detect = detect;
    return graphics.userDriver;
}

int registerbgidriver(const void* driver) {
    // Compares the address, not the contents: a copy of the image is refused.
    if (driver != Vga256DriverImage) {
        graphics.result = grInvalidDriver;
        return grInvalidDriver;
    }
    graphics.registered = true;
    return graphics.userDriver >= 0 ? graphics.userDriver : firstUserDriver;
}

void initgraph(int* driver, int* mode, const char* /*path*/) {
    if (*driver == detectDriver) {
        openDisplay(driver, mode);
        if (graphics.open) {
            *driver = vgaDriver;
            *mode = 2;
        }
        return;
    }
    if (*driver != graphics.userDriver || !graphics.registered) {
        graphics.result = grInvalidDriver;
        return;
    }
    // The installed detect function runs only here, and its return value must equal the requested
    // mode: if it returns 0 and *mode is 2, the display stays untouched. A null function skips the
    // check.
    if (graphics.detect != nullptr && graphics.detect() != *mode) {
        graphics.result = grInvalidMode;
        return;
    }
    openDisplay(driver, mode);
}

// Reading clears the result, so a caller that needs the code twice must keep it.
int graphresult() {
    int result = graphics.result;
    graphics.result = grOk;
    return result;
}

const char* grapherrormsg(int code) {
    switch (code) {
    case grOk:
        return "No error";
    case grNoInitGraph:
        return "Graphics not initialized";
    case grNotDetected:
        return "Graphics hardware not detected";
    case grFileNotFound:
        return "Device driver file not found";
    case grInvalidDriver:
        return "Invalid device driver file";
    case grInvalidMode:
        return "Invalid graphics mode for selected driver";
    default:
        return "Graphics error";
    }
}

void detectgraph(int* driver, int* mode) {
    bool available = backendDisplayAvailable();
    if (session) available = session->display(available);
    if (available) {
        *driver = vgaDriver;
        *mode = 2;
        graphics.result = grOk;
    } else {
        *driver = grNotDetected;
        graphics.result = grNotDetected;
    }
}

void closegraph() {
    // A repeated close does nothing, so the backend is not closed twice.
    if (!graphics.open) return;
    graphics.open = false;
    backendCloseDisplay();
}

bool displayIsOpen() {
    return graphics.open;
}

void cleardevice() {
    std::memset(videoMemory(), 0, screenBytes);
}
void setcolor(int colour) {
    graphics.colour = colour & 0xFF;
}
int getcolor() {
    return graphics.colour;
}
void setfillstyle(int /*pattern*/, int colour) {
    graphics.fillColour = colour & 0xFF;
}

void bar(int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, screenWidth - 1);
    bottom = std::min(bottom, screenHeight - 1);
    // Both corners are inclusive. Swapped or wholly off-screen ones stop here, before the width
    // could turn into a huge size_t; bar(-5, 0, 4, 0) clips to columns 0 to 4 and fills 5 bytes.
    if (left > right || top > bottom) return;
    uint8_t* memory = videoMemory();
    for (int y = top; y <= bottom; ++y)
        std::memset(memory + y * screenWidth + left, graphics.fillColour,
                    static_cast<size_t>(right - left + 1));
}

void line(int x1, int y1, int x2, int y2) {
    lineSteps(x1, y1, x2, y2, [](int x, int y) { plot(x, y, graphics.colour); });
}

void settextstyle(int /*font*/, int /*direction*/, int size) {
    // The lower bound keeps outtextxy's scale and advance above zero.
    graphics.textSize = std::clamp(size, 1, 10);
}

void outtextxy(int x, int y, const char* text) {
    int size = graphics.textSize;
    // Bytes are read unsigned so that characters above 127 don't index the font negatively. At
    // size 2 each character starts 16 pixels after the last; clear glyph bits leave the background
    // as it was.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c, x += 8 * size) {
        const uint8_t* glyph = FontGlyphs[*c];
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                if (glyph[row] & (0x80 >> column))
                    for (int dy = 0; dy < size; ++dy)
                        for (int dx = 0; dx < size; ++dx)
                            plot(x + column * size + dx, y + row * size + dy, graphics.colour);
    }
}

void setrgbpalette(int index, int red, int green, int blue) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                            static_cast<uint8_t>(blue)};
    // displayWriteDac keeps the low six bits of each component, so 63 is the brightest and 64
    // wraps to 0.
    displayWriteDac(index & 0xFF, rgb, 1);
}

// Unlike closegraph, this also forgets the installed driver and its registration.
void graphicsReset() {
    GraphicsState fresh;
    graphics = fresh;
}
