// The PC text console as a screen of cells (see textscreen.h).
#include "platform/pc/textscreen.h"

#include "platform/pc/cp437.h"

#include <cstring>

// Keeps a text console as a grid of coloured cells with a cursor, and draws it in pixels.
// textScreenWrite changes the cells and the cursor, scrolling through lineDown, and
// textScreenRender paints the whole grid from them without changing it. terminalConsoleText is a
// separate way out: it turns such text into bytes for a real terminal and touches no TextScreen.
// This table gives the 0xRRGGBB value of each colour number; bit 0 is blue, bit 1 green, bit 2 red
// and bit 3 the bright half.
const uint32_t TextColourRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

// Moves down without touching the column, so "\n" alone continues below where it stood. On the
// bottom row the cursor stays and the text moves up instead.
void lineDown(TextScreen* screen) {
    if (screen->row < textRows - 1) {
        ++screen->row;
        return;
    }
    // Source and destination overlap by all but one row, which memcpy does not allow.
    std::memmove(&screen->cells[0], &screen->cells[1], sizeof(screen->cells[0]) * (textRows - 1));
    for (TextCell& cell : screen->cells[textRows - 1])
        cell = {' ', 7};
}

// SGR colour number of a PC colour: the PC orders blue, green, red; ANSI red, green, blue.
int ansiColour(int colour) {
    // Swaps bits 0 and 2 and keeps green: light red 12 has low bits 4, which become 1, giving 90 +
    // 1 = 91.
    constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return (colour & 8 ? 90 : 30) + order[colour & 7];
}

// Writes at most three bytes, enough for code points up to FFFFh: 2588h becomes E2 96 88.
void appendUtf8(uint32_t codePoint, std::string* out) {
    if (codePoint < 0x80) {
        out->push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out->push_back(static_cast<char>(0xC0 | codePoint >> 6));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | codePoint >> 12));
        out->push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

void textScreenClear(TextScreen* screen) {
    for (auto& row : screen->cells)
        for (TextCell& cell : row)
            cell = {' ', 7};
    screen->row = 0;
    screen->column = 0;
}

void textScreenWrite(TextScreen* screen, int colour, const char* text) {
    for (const char* p = text; *p != 0; ++p) {
        auto c = static_cast<uint8_t>(*p);
        if (c == '\n') {
            lineDown(screen);
        } else if (c == '\r') {
            screen->column = 0;
        } else if (c == '\b') {
            // Backspace only moves the cursor; the cell keeps its character, and column 0 is the
            // limit.
            if (screen->column > 0) --screen->column;
        } else if (c == '\t') {
            // Goes to the next multiple of 8, even from a tab stop (5 to 8, 8 to 16), leaving the
            // cells passed over as they were.
            screen->column = (screen->column / 8 + 1) * 8;
            if (screen->column >= textColumns) {
                screen->column = 0;
                lineDown(screen);
            }
        } else {
            screen->cells[screen->row][screen->column] = {c, static_cast<uint8_t>(colour & 15)};
            // Wrapping at once keeps the column below textColumns for the next store. It also
            // means that filling the last cell of the bottom row scrolls straight away.
            if (++screen->column == textColumns) {
                screen->column = 0;
                lineDown(screen);
            }
        }
    }
}

void textScreenRender(const TextScreen& screen, uint32_t* pixels, int pitch, bool showCursor) {
    constexpr uint32_t opaque = 0xFF000000;
    for (int row = 0; row < textRows; ++row) {
        for (int column = 0; column < textColumns; ++column) {
            const TextCell& cell = screen.cells[row][column];
            uint32_t ink = opaque | TextColourRgb[cell.colour & 15];
            bool cursorHere = showCursor && row == screen.row && column == screen.column;
            const bool lineDrawing = cell.character >= 0xC0 && cell.character <= 0xDF;
            for (int y = 0; y < textCellHeight; ++y) {
                // Bit 8 is the ninth column.
                unsigned bits = static_cast<unsigned>(TextFontGlyphs[cell.character][y]) << 1;
                // Line-drawing characters repeat their eighth column in the ninth, so that
                // horizontal lines join between cells: a row of FFh is 1FEh after the shift and
                // 1FFh here. Other characters keep a blank ninth column.
                if (lineDrawing) bits |= bits >> 1 & 1;
                if (cursorHere && y >= textCursorFirstRow) bits = 0x1FF;
                // pitch counts 32-bit pixels, not bytes, since it is added to a uint32_t pointer.
                uint32_t* out = pixels + (row * textCellHeight + y) * pitch + column * textCellWidth;
                for (int x = 0; x < textCellWidth; ++x)
                    out[x] = bits & (0x100 >> x) ? ink : opaque;
            }
        }
    }
}

void terminalConsoleText(int colour, const char* text, bool ansi, int* shownColour, std::string* out) {
    // The escape goes out only when the colour changes, so the caller must keep shownColour from
    // call to call. Colour 14 gives ESC [0;93m, the 0 clearing earlier attributes first.
    if (ansi && colour != *shownColour) {
        *out += "\x1b[0;" + std::to_string(ansiColour(colour & 15)) + "m";
        *shownColour = colour;
    }
    for (const char* p = text; *p != 0; ++p) {
        auto c = static_cast<uint8_t>(*p);
        // At the end of the text p[1] is the closing 0, which matches neither half of a pair.
        bool pair = (c == '\n' && p[1] == '\r') || (c == '\r' && p[1] == '\n');
        if (pair) {
            *out += ansi ? "\r\n" : "\n"; // down and back: the terminal's own new line
            ++p;
        } else if (c == '\n') {
            *out += ansi ? "\x1b"
                           "D"
                         : "\n"; // index: one line down in the same column, scrolling at the bottom
        } else if (c == '\r') {
            // Without ansi a lone carriage return is dropped, so plain output holds line feeds
            // only.
            if (ansi) *out += '\r';
        } else if (c < 0x20 && c != '\b' && c != '\t') {
            out->push_back('?'); // other control bytes are glyphs on the PC; a terminal would act on them
        } else if (c >= 0x7F) {
            appendUtf8(unicodeFromCp437(c), out);
        } else {
            out->push_back(static_cast<char>(c));
        }
    }
}
