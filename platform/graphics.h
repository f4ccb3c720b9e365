// Graphics services over the mode-13h frame buffer and DAC: set-up, text in the 8x8 PC font, bars, lines
// and single palette entries.
#pragma once

#include <cstdint>

enum GraphicsResult : int {
    grOk = 0,
    grNoInitGraph = -1,
    grNotDetected = -2,
    grFileNotFound = -3,
    grInvalidDriver = -4,
    grInvalidMode = -10,
};

constexpr int detectDriver = 0;
constexpr int vgaDriver = 9;
constexpr int solidFill = 1;
constexpr int defaultFont = 0;
constexpr int horizontalDirection = 0;

// The VGA256 driver image linked into the program.
extern const uint8_t Vga256DriverImage[];

int installuserdriver(const char* name, int (*detect)());
int registerbgidriver(const void* driver);
void initgraph(int* driver, int* mode, const char* path);
int graphresult();
const char* grapherrormsg(int code);
void detectgraph(int* driver, int* mode);
void closegraph();
void cleardevice();
void setcolor(int colour);
int getcolor();
void setfillstyle(int pattern, int colour);
void bar(int left, int top, int right, int bottom);
void line(int x1, int y1, int x2, int y2);
void settextstyle(int font, int direction, int size);
void outtextxy(int x, int y, const char* text);
void setrgbpalette(int index, int red, int green, int blue);

// The 8x8 glyphs of the PC character set (code page 437), 8 bytes per character, top row first, bit 7 the
// leftmost pixel.
extern const uint8_t FontGlyphs[256][8];
