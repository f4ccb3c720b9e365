// The text console: clear, text colour and coloured print at the cursor. "\n" only moves down a line and
// "\r" only returns to the first column, as on the PC text screen.
#pragma once

enum TextColour : int {
    colourBlack = 0,
    colourGreen = 2,
    colourRed = 4,
    colourLightGrey = 7,
    colourLightBlue = 9,
    colourLightGreen = 10,
    colourLightRed = 12,
    colourLightMagenta = 13,
    colourYellow = 14,
    colourWhite = 15,
};

void consoleClear();
void consoleTextColour(int colour);
// Prints text unchanged at the cursor in the current text colour.
void consolePrint(const char* text);
