// The PC text console as a window shows it: an 80x25 screen of coloured characters to draw,
// and the same output turned into ANSI terminal text.
#pragma once

#include <cstdint>
#include <string>

constexpr int textColumns = 80;
constexpr int textRows = 25;
// A cell is drawn as the VGA drew its text mode: 9x16 pixels, the 8 columns of a 16-line glyph and a ninth
// that is blank, or for the line-drawing codes C0h-DFh a copy of the eighth so lines run on into the next
// cell. The screen is 720x400 pixels, shown at 4:3 like the VGA's.
constexpr int textCellWidth = 9;
constexpr int textCellHeight = 16;
constexpr int textPixelWidth = textColumns * textCellWidth; // 720
constexpr int textPixelHeight = textRows * textCellHeight;  // 400
constexpr int textCursorFirstRow = 14;                      // the underline cursor: rows 14-15 of the cell

// The cursor blinks as the VGA's did: 8 display frames on, 8 off, on from frame 0.
constexpr uint64_t textCursorBlinkFrames = 8;
constexpr bool textCursorOn(uint64_t frameNumber) {
    return frameNumber / textCursorBlinkFrames % 2 == 0;
}
// The first frame after frameNumber in which the cursor changes.
constexpr uint64_t textCursorNextBlink(uint64_t frameNumber) {
    return (frameNumber / textCursorBlinkFrames + 1) * textCursorBlinkFrames;
}

// The 8x16 glyphs of code page 437, one byte a row, bit 7 the leftmost column (font_cp437_text.cpp).
extern const uint8_t TextFontGlyphs[256][textCellHeight];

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
// Draws the screen with the 9x16 cells into textPixelWidth x textPixelHeight pixels of 0xAARRGGBB (pitch in
// pixels), with an underline cursor in the cell's colour at the cursor cell when showCursor is set.
void textScreenRender(const TextScreen& screen, uint32_t* pixels, int pitch, bool showCursor);

// Terminal output of console text: appends to out the bytes that show text on an ANSI terminal in the PC
// colour (SGR 30-37, 90-97), starting with the colour change when colour differs from *shownColour (-1:
// unknown), and the same moves as the PC console ("\n" down only, "\r" to the first column). Characters
// from 80h are sent as UTF-8. With ansi false only the characters and line ends are written.
void terminalConsoleText(int colour, const char* text, bool ansi, int* shownColour, std::string* out);
