// The high-score table view and the new-score entry.
#include "screens/highscores.h"

#include "core/config.h"
#include "core/fatal.h"
#include "core/field.h"
#include "formats/pics.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"
#include "video/palette.h"
#include "video/rle.h"
#include "video/vga.h"

#include <cstring>

namespace {

constexpr int headY = 76;
constexpr int firstRowY = 88;
constexpr int rowPitch = 12;
constexpr int scoreX = 10;
constexpr int levelX = 96;
constexpr int nameX = 146;
constexpr int maxNameLength = 15;
// The background kept under the name field: 8 lines of 128 pixels (16 characters).
constexpr int fieldWidth = 128;
constexpr int fieldHeight = 8;
constexpr int cursorSize = 8;
constexpr uint32_t blinkMs = 300;

int rowY(int row) {
    return firstRowY + rowPitch * row;
}
uint8_t nameColour(int row) {
    return static_cast<uint8_t>(scoreNameColourFirst + row);
}

// The background: the full-screen picture at index entry 0 of PICS.DAT, decoded straight into video
// memory; without PICS.DAT a cleared screen with the title in large letters.
void drawBackground() {
    std::FILE* pictures = dosOpen("PICS.DAT", "rb");
    if (pictures != nullptr) {
        seekPicture(pictures, pictureHighScores);
        decodeRle(screenRow(0), pictures, screenBytes);
        dosClose(pictures);
        return;
    }
    cleardevice();
    settextstyle(defaultFont, horizontalDirection, 2);
    setcolor(15);
    outtextxy(72, 10, "HIGH SCORES");
    settextstyle(defaultFont, horizontalDirection, 1);
}

void drawColumnHeads() {
    setcolor(14);
    outtextxy(50, headY, "SCORE");
    outtextxy(96, headY, "LEVEL");
    outtextxy(188, headY, "NAME");
}

// Score and level of one row, and its name unless withName is false. The name is copied with a bound, so
// a damaged row whose name lacks its terminating zero shows at most its 16 bytes.
void drawRow(int row, const ScoreEntry& entry, bool withName) {
    char text[16];
    std::snprintf(text, sizeof text, "%10lu", static_cast<unsigned long>(entry.score));
    setcolor(scoreNumberColourFirst + scoreNumberColourStep * row);
    outtextxy(scoreX, rowY(row), text);
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(entry.level & 0xFFFF));
    setcolor(scoreLevelColourFirst + row);
    outtextxy(levelX, rowY(row), text);
    if (!withName) return;
    char name[sizeof entry.name + 1];
    copyField(name, sizeof name, entry.name, sizeof entry.name);
    setcolor(nameColour(row));
    outtextxy(nameX, rowY(row), name);
}

// The name entry of one row: the field's saved background, the name typed so far, the cursor.
struct NameField {
    int row;
    uint8_t saved[fieldHeight][fieldWidth];
    char name[40]; // zero after the text
    int length;
};

void saveField(NameField& field) {
    for (int line = 0; line < fieldHeight; ++line)
        for (int x = 0; x < fieldWidth; ++x)
            field.saved[line][x] =
                getPixel(static_cast<uint16_t>(nameX + x), static_cast<uint16_t>(rowY(field.row) + line));
}

// Puts the saved background back over the first width pixels of the field.
void restoreField(const NameField& field, int width) {
    for (int line = 0; line < fieldHeight; ++line)
        for (int x = 0; x < width; ++x)
            putPixel(static_cast<uint16_t>(nameX + x), static_cast<uint16_t>(rowY(field.row) + line),
                     field.saved[line][x]);
}

void drawCursor(const NameField& field, int x) {
    for (int line = 0; line < cursorSize; ++line)
        for (int column = 0; column < cursorSize; ++column)
            putPixel(static_cast<uint16_t>(x + column), static_cast<uint16_t>(rowY(field.row) + line),
                     nameColour(field.row));
}

void drawName(const NameField& field) {
    restoreField(field, fieldWidth);
    setcolor(nameColour(field.row));
    outtextxy(nameX, rowY(field.row), field.name);
}

// Empties the key buffer. The buffer pointers are compared directly rather than peeked at, so that only
// keys that were really pressed before are thrown away and nothing waits.
void emptyKeyBufferWithoutPeeking() {
    while (peekWord(biosDataSegment, bdaKeyBufferHead) != peekWord(biosDataSegment, bdaKeyBufferTail))
        biosReadKey();
}

// Blinks the cursor at the start of the field, 300 ms on and 300 ms off, until a key waits; the key is
// noticed at the end of the cycle that is running.
void blinkUntilKey(const NameField& field) {
    while (!biosPeekKey()) {
        drawCursor(field, nameX);
        dosDelay(blinkMs);
        restoreField(field, cursorSize);
        dosDelay(blinkMs);
    }
}

// Takes keys into the name until Enter or Esc (both keep what was typed).
void typeName(NameField& field) {
    for (int key = biosReadCharacter(); key != charEnter && key != charEsc; key = biosReadCharacter()) {
        if (key == charBackspace) {
            if (field.length > 0) field.name[--field.length] = '\0';
        } else if (key >= 32 && field.length < maxNameLength) {
            field.name[field.length++] = static_cast<char>(key);
        }
        drawName(field);
        if (field.length < maxNameLength) drawCursor(field, nameX + cursorSize * field.length);
    }
}

ScoreEntry newRow(uint32_t score, uint16_t level, const char* name) {
    ScoreEntry entry{};
    entry.score = score;
    entry.level = level;
    std::memcpy(entry.name, name, sizeof entry.name);
    return entry;
}

} // namespace

void showHighScores() {
    noteActivity("high scores");
    fadeOut();
    drawBackground();
    drawColumnHeads();
    for (int row = 0; row < scoreRows; ++row)
        drawRow(row, configStore.scores[row], true);
    fadeIn();
    biosReadKey();
    fadeOut();
}

void enterHighScore(uint32_t score, uint16_t level) {
    if (!configIsOpen()) return;
    noteActivity("high-score entry");
    // The new score goes above every row whose score it equals or exceeds.
    ScoreEntry table[scoreRows];
    for (int i = 0; i < scoreRows; ++i)
        readScoreRow(i, table[i]);
    int row = -1;
    for (int i = 0; i < scoreRows && row < 0; ++i)
        if (table[i].score <= score) row = i;
    if (row < 0) {
        releaseReportedScore(); // too low for the table: nothing is lost
        return;
    }
    // The rows below move down and the new row goes in with an empty name, never with the name of the row
    // it pushed down, so the table stays honest whatever happens before the name is typed. The whole table
    // is one write: on the disk it is either the old table or the new one, never a torn mix.
    for (int j = scoreRows - 2; j >= row; --j)
        table[j + 1] = table[j];
    NameField field{};
    field.row = row;
    table[row] = newRow(score, level, field.name);
    writeScoreTable(table, "the new score was");
    releaseReportedScore();
    ScoreEntry entry{};

    // Without PICS.DAT the entry runs on the plain background of the table view.
    drawBackground();
    drawColumnHeads();
    for (int j = 0; j < scoreRows; ++j) {
        readScoreRow(j, entry);
        drawRow(j, entry, j != row);
    }
    setcolor(nameColour(row));
    saveField(field);

    try {
        fadeIn();
        emptyKeyBufferWithoutPeeking();
        blinkUntilKey(field);
        typeName(field);
        drawName(field);
    } catch (const OrderlyEnd&) {
        // The window was closed while the player typed: keep the name typed so far.
        writeScoreRow(row, newRow(score, level, field.name), "the name of the new score was");
        throw;
    }
    writeScoreRow(row, newRow(score, level, field.name), "the name of the new score was");
    fadeOut();
}
