// Mode-13h primitives: pixel and row access to video memory, the whole-screen copy, the retrace wait,
// palette upload, the two fades and the star background.
#pragma once

#include <cstdint>

// The palette of every screen when fully shown: 256 entries of red, green, blue, used through their low
// six bits. Loaded once at start-up.
extern uint8_t MasterPalette[768];

// Start of screen row y in video memory.
uint8_t* screenRow(int y);

// Copies count bytes to destination, skipping source bytes of colour 0 (transparent). No clipping: the
// caller keeps the destination inside video memory.
void copyRowTransparent(const uint8_t* source, uint8_t* destination, uint16_t count);
// Off-screen coordinates (compared as unsigned, so negative values count as large) are ignored.
void putPixel(uint16_t x, uint16_t y, uint8_t colour);
// 0 off the screen.
uint8_t getPixel(uint16_t x, uint16_t y);
// Copies 64,000 bytes to video memory (no retrace wait).
void copyScreen(const uint8_t* source);
// Returns at the start of the next vertical retrace.
void waitRetrace();
// Waits for the retrace, then loads all 256 DAC entries (6-bit components, sent unchanged).
void uploadPalette(const uint8_t* palette);
// Black to MasterPalette, one upload per frame (at most 24 uploads).
void fadeIn();
// MasterPalette to black, one upload per frame (at most 23 uploads).
void fadeOut();
// Writes text in the 8x8 font with its top left at (x, y), in colour (which stays the drawing colour).
void drawText(int x, int y, int colour, const char* text);
// Clears the screen and plots 3000 grey stars from the random generator.
void drawStarfield();

// Opens graphics through the VGA256 driver linked into the program (installuserdriver, registerbgidriver,
// initgraph on its mode 0) and sets BIOS video mode 13h. Returns grOk, or the graphics error that stopped
// it (graphics then stay closed and the mode unchanged).
int openVga256();

// Asks the graphics driver for a VGA. Without one: graphics off, a warning, and a Y/N question on the text
// console; Y or y goes on, any other key is the fatal error "VGA not detected. Game cannot run without VGA
// card".
void checkVga();
