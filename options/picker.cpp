// The stronghold picker.
#include "options/picker.h"

#include "core/config.h"
#include "core/field.h"
#include "formats/level.h"
#include "options/panel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"
#include "video/vga.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int pageEntries = 4;
constexpr size_t levelFileChars = sizeof(Settings::levelFile) - 1;

void drawPageFrame() {
    clearOptionsPanel();
    drawText(37, 116, 14, "Press a number to");
    drawText(37, 126, 14, "pick a stronghold");
    drawText(180, 116, 2, "M- More files");
    drawText(180, 126, 4, "ESC- Cancel");
    setcolor(7);
    line(175, 116, 175, 136);
    line(37, 136, 281, 136);
}

// Draws entry i: its number and the stronghold name from the file. A file too short to hold a name shows
// its own name (without extension) where the name's bytes are missing; a file that cannot be opened shows
// the number only.
void drawEntry(int i, const char* fileName) {
    int y = 140 + 10 * i;
    char number[8];
    std::snprintf(number, sizeof number, "%d-", i);
    drawText(37, y, 15, number);
    char shown[17] = {};
    copyField(shown, sizeof shown, fileName, std::strlen(fileName));
    if (char* dot = std::strchr(shown, '.')) *dot = '\0';
    std::FILE* file = dosOpen(fileName, "rb");
    if (file == nullptr) return;
    std::fseek(file, levelNameOffset, SEEK_SET);
    dosReadUpTo(shown, 16, file);
    shown[15] = '\0';
    drawText(57, y, 13, shown);
    dosClose(file);
}

// Stores a picked file name; only an 8.3 name of at most 12 characters can become levelFile.
bool storePick(const char* fileName) {
    char name[sizeof(Settings::levelFile)];
    copyField(name, sizeof name, fileName, levelFileChars);
    if (!dosIsShortName(name)) return false;
    copyField(configStore.settings.levelFile, sizeof configStore.settings.levelFile, name, sizeof name);
    configStore.settings.levelReached = 0;
    return true;
}

} // namespace

void pickStronghold() {
    noteActivity("stronghold picker");
    FindRecord search;
    int found = dosFindFirst("*.LVL", faNormal, &search);
    for (;;) {
        drawPageFrame();
        char entries[pageEntries][sizeof search.name] = {};
        int count = 0;
        for (; count < pageEntries && found == 0; ++count) {
            copyField(entries[count], sizeof entries[count], search.name, sizeof search.name);
            drawEntry(count, entries[count]);
            found = dosFindNext(&search);
        }
        int c = biosReadCharacter();
        if (c == 'q' || c == 'Q' || c == charEsc) break;
        if (c >= '0' && c < '0' + count && storePick(entries[c - '0'])) break;
        if (found != 0) found = dosFindFirst("*.LVL", faNormal, &search);
    }
    clearOptionsPanel();
}
