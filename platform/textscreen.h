// The PC text console as a window shows it: an 80x25 screen of coloured characters to draw,
// and the same output turned into ANSI terminal text.
#pragma once

#include <cstdint>
#include <string>

constexpr int textColumns = 80;
constexpr int textRows = 25;
constexpr int textCellSize = 8;
constexpr int textPixelWidth = textColumns * textCellSize; // 640
constexpr int textPixelHeight = textRows * textCellSize;   // 200

struct TextCell {
    uint8_t character; // code page 437
    uint8_t colour;    // 0-15, on black
};

struct TextScreen {
    TextCell cells[textRows][textColumns];
    int row;
    int column;
};

// The 16 colours of the PC text screen as 0xRRGGBB.
extern const uint32_t TextColourRgb[16];

// Blank screen, cursor top left.
void textScreenClear(TextScreen* screen);
// Prints text at the cursor in colour: "\n" moves down a line, "\r" back to the first column, "\b" one
// column left, "\t" to the next multiple of 8; any other byte is a character. Writing past the last column
// wraps, moving down from the last row scrolls the screen up.
void textScreenWrite(TextScreen* screen, int colour, const char* text);
// Draws the screen with the 8x8 glyphs into 640x200 pixels of 0xAARRGGBB (pitch in pixels), with an
// underline cursor at the cursor cell when showCursor is set.
void textScreenRender(const TextScreen& screen, uint32_t* pixels, int pitch, bool showCursor);

// Terminal output of console text: appends to out the bytes that show text on an ANSI terminal in the PC
// colour (SGR 30-37, 90-97), starting with the colour change when colour differs from *shownColour (-1:
// unknown), and the same moves as the PC console ("\n" down only, "\r" to the first column). Characters
// from 80h are sent as UTF-8. With ansi false only the characters and line ends are written.
void terminalConsoleText(int colour, const char* text, bool ansi, int* shownColour, std::string* out);
