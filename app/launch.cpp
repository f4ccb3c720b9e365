// The game launch: Start with its target briefing, the Load and Practice dialogs over the main menu, and
// the hand-over to KOR.EXE.
#include "app/launch.h"

#include "core/config.h"
#include "core/fatal.h"
#include "core/field.h"
#include "formats/level.h"
#include "formats/pics.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"
#include "video/palette.h"
#include "video/rle.h"
#include "video/vga.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int briefingBlinks = 20;
constexpr uint32_t blinkHalfMs = 300;
constexpr int crossArm = 5;
constexpr int numberDigits = 5;

// levelFile of the settings as a name: a damaged CONFIG.DAT without the terminating zero is read no
// further than its 13 bytes.
struct LevelFileName {
    char text[sizeof(Settings::levelFile)];
};

LevelFileName currentLevelFile() {
    LevelFileName name{};
    copyField(name.text, sizeof name.text, configStore.settings.levelFile,
              sizeof configStore.settings.levelFile);
    return name;
}

// Reads keys while a peek finds one. Each peek first lets the keyboard deliver what is under way, so keys
// pressed a moment ago are drained too, not only those already in the buffer.
void drainKeysByPeeking() {
    while (biosPeekKey())
        biosReadKey();
}

uint16_t readWord(std::FILE* file) {
    uint8_t bytes[2] = {0, 0}; // a file that ends here reads as 0
    dosReadUpTo(bytes, sizeof bytes, file);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// The briefing map from PICS.DAT straight into video memory, the cross on the target and the name under
// "TARGET:". A level file shorter than 91 bytes reads as zero where it ends: an empty or cut name, and a
// target coordinate of 0 (the cross then shows at the top-left corner, its arms cut by the screen edge).
void drawBriefing(std::FILE* level, std::FILE* pictures) {
    seekPicture(pictures, pictureBriefingMap);
    decodeRle(screenRow(0), pictures, screenBytes);

    char name[levelNameSize] = {};
    std::fseek(level, levelNameOffset, SEEK_SET);
    dosReadUpTo(name, sizeof name, level);
    name[levelNameSize - 1] = '\0';
    std::fseek(level, levelXOffset, SEEK_SET);
    uint16_t x = readWord(level);
    std::fseek(level, levelYOffset, SEEK_SET);
    uint16_t y = readWord(level);

    // putPixel skips what lies off the screen, so a target near an edge keeps the part of each arm that
    // is on the screen.
    for (int d = -crossArm; d <= crossArm; ++d)
        putPixel(static_cast<uint16_t>(x + d), y, targetColour);
    for (int d = -crossArm; d <= crossArm; ++d)
        putPixel(x, static_cast<uint16_t>(y + d), targetColour);

    setcolor(12);
    outtextxy(0, 184, "TARGET:");
    setcolor(4);
    outtextxy(0, 192, name);
}

// Blinks everything in colour 255 between black and white for up to 20 cycles of 600 ms; a key waiting
// at the start of a cycle ends it, and that key is consumed.
void blinkTarget() {
    for (int cycle = 0; cycle < briefingBlinks; ++cycle) {
        if (biosPeekKey()) break;
        setrgbpalette(targetColour, 0, 0, 0);
        dosDelay(blinkHalfMs);
        setrgbpalette(targetColour, 63, 63, 63);
        dosDelay(blinkHalfMs);
    }
    drainKeysByPeeking();
}

} // namespace

void launchGame(std::initializer_list<const char*> arguments) {
    noteActivity("launch");
    // The program-name position holds a copy of the first argument; it is not passed on to the game.
    const char* argv[5] = {};
    int count = 1;
    for (const char* argument : arguments) {
        if (count > 3) break;
        argv[count++] = argument;
    }
    argv[0] = argv[1];
    dosCloseAll();
    closegraph();
    dosExec("KOR.EXE", argv);
    fatalError("Unable to transfer to KOR.EXE");
}

void startGame() {
    noteActivity("target briefing");
    LevelFileName levelFile = currentLevelFile();
    std::FILE* level = dosOpen(levelFile.text, "rb");
    std::FILE* pictures = level != nullptr ? dosOpen("PICS.DAT", "rb") : nullptr;
    if (level != nullptr && pictures != nullptr) {
        fadeOut();
        drawBriefing(level, pictures);
        drainKeysByPeeking();
        fadeIn();
        blinkTarget();
    }
    // Without the level file or the map the game starts at once; the files still open are closed by the
    // launch.
    fadeOut();
    launchGame({levelFile.text});
}

void loadGame() {
    noteActivity("load dialog");
    int used = 0;
    for (const SaveSlot& slot : configStore.slots)
        if (slot.slotState != slotEmpty) ++used;
    if (used == 0) {
        drawFramedBox(60, 92, 260, 108);
        setcolor(12);
        outtextxy(60, 92, "There are no saved games.");
        setcolor(14);
        outtextxy(116, 100, "Press a key");
        biosReadKey();
        fadeOut();
        return;
    }
    drawFramedBox(72, 88, 256, 112);
    setcolor(14);
    outtextxy(72, 88, "Available saved games:");
    for (int i = 0; i < saveSlots; ++i) {
        if (configStore.slots[i].slotState == slotEmpty) continue;
        char number[4];
        std::snprintf(number, sizeof number, "%d", i);
        outtextxy(80 + 16 * i, 96, number);
    }
    setcolor(12);
    outtextxy(96, 104, "Load which game?");
    int character = biosReadCharacter();
    int chosen = character >= '0' && character <= '9' ? character - '0' : -1;
    if (chosen >= 0 && configStore.slots[chosen].slotState == slotEmpty) chosen = -1;
    fadeOut();
    if (chosen < 0) return;
    char loadArgument[8];
    std::snprintf(loadArgument, sizeof loadArgument, "LOAD=%d", chosen);
    // A damaged slot without its terminating zero is read no further than its 13 bytes.
    const SaveSlot& slot = configStore.slots[chosen];
    char slotText[sizeof slot.slotText];
    copyField(slotText, sizeof slotText, slot.slotText, sizeof slot.slotText);
    launchGame({loadArgument, slotText});
}

void practiceLevel() {
    noteActivity("practice dialog");
    drawFramedBox(48, 84, 271, 118);
    setcolor(14);
    outtextxy(48, 84, "You can only practice levels");
    outtextxy(68, 92, "to which you have been.");
    setcolor(12);
    char prompt[40];
    int length = std::snprintf(prompt, sizeof prompt, "Practice which level (0-%u)?",
                               static_cast<unsigned>(configStore.settings.levelReached));
    outtextxy((screenWidth - 8 * length) / 2, 102, prompt);
    int32_t level = readNumber(144, 110);
    // An entry above 65535 is above every levelReached and cancels like any level not reached yet.
    if (level < 0 || level > configStore.settings.levelReached) {
        fadeOut();
        return;
    }
    fadeOut();
    char practiceArgument[16];
    std::snprintf(practiceArgument, sizeof practiceArgument, "PRACTICE=%02d", static_cast<int>(level));
    LevelFileName levelFile = currentLevelFile();
    launchGame({practiceArgument, LaunchToken, levelFile.text});
}

void drawFramedBox(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    setfillstyle(solidFill, 10);
    bar(left - 8, top - 8, right + 8, bottom + 8);
    setfillstyle(solidFill, 2);
    bar(left - 4, top - 4, right + 4, bottom + 4);
    setfillstyle(solidFill, 0);
}

int32_t readNumber(uint16_t x, uint16_t y) {
    const uint8_t erase = getPixel(x, y);
    setfillstyle(solidFill, erase);
    char digits[numberDigits + 1] = {};
    int count = 0;
    while (count < numberDigits) {
        int character = biosReadCharacter();
        if (character >= '0' && character <= '9') {
            digits[count++] = static_cast<char>(character);
        } else if (character == charBackspace) {
            if (count > 0) digits[--count] = '\0';
        } else if (character == charEnter) {
            break;
        } else if (character == charEsc) {
            return -1;
        }
        bar(x, y, x + 40, y + 8);
        outtextxy(x, y, digits);
    }
    setfillstyle(solidFill, 0);
    return static_cast<int32_t>(std::atol(digits));
}
