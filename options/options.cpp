// The options screen and its four +/- sub-screens, the controls display, and the way to the control
// redefinition and the stronghold picker.
#include "options/options.h"

#include "core/config.h"
#include "core/fatal.h"
#include "formats/misc.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "options/panel.h"
#include "options/picker.h"
#include "options/redefine.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"
#include "video/palette.h"
#include "video/rle.h"
#include "video/vga.h"

#include <cstdio>

// Lets the player change sound, delay, controls, skill, stronghold and input device, then saves
// the settings. optionsScreen draws the background and runs a command loop that sends the digits 1
// to 6 to the sub-screens. The loop and most sub-screens share one CommandState, so the key that
// leaves one sub-screen can open the next without being pressed again. Changes go straight into
// configStore.settings, and the file is written only when the screen is left.
const char* const SkillNameTable[8] = {"Piece'a cake",   "Really easy", "Easy",         "Normal",
                                       "A little tough", "Tough",       "Really tough", "Impossible"};
const char* const UnknownSkillName = "Unknown";

const char* skillName(uint16_t level) {
    return level >= 1 && level <= 8 ? SkillNameTable[level - 1] : UnknownSkillName;
}

namespace {

// The six labels of the controls display, ten characters each so the colons line up.
const char* const ControlLabelTable[6] = {
    "       UP:", "     DOWN:", "     LEFT:", "    RIGHT:", "L. Action:", "R. Action:"};

// The state of the command loop: the current key (as the BIOS read returns it) and whether that key is
// to be taken as the next command instead of reading a new one.
struct CommandState {
    // Starts at 0, which is not Esc, so the command loop is entered before any key has been read.
    uint16_t key = 0;
    bool carry = false;
};

// The low byte of a BIOS key is its character and the high byte its scan code; a key without a
// character gives 0 here and so matches no command.
int character(uint16_t key) {
    return key & 0xFF;
}

bool isPlusOrMinus(uint16_t key) {
    return character(key) == '+' || character(key) == '-';
}

uint16_t readKey() {
    // Noted again on each read, because the picker replaces the activity text with its own.
    noteActivity("options");
    return biosReadKey();
}

Settings& settings() {
    return configStore.settings;
}

// The pattern of the +/- sub-screens: while the current key is '+' or '-', show the value and apply the
// next key. A key that ends the sub-screen is the next command, unless it is Esc, which ends the screen.
template <typename Show, typename Apply> void plusMinusLoop(CommandState& state, Show show, Apply apply) {
    // The caller seeds the key with '+' or '-' so that the value is shown at once; the seed itself
    // is never applied, only keys read inside the loop are.
    while (isPlusOrMinus(state.key)) {
        show();
        state.key = readKey();
        apply(character(state.key));
    }
    clearOptionsPanel();
    // Pressing '4' in the sound screen, for example, opens the skill screen directly. Esc is not
    // carried but stays in state.key, where it ends the command loop.
    if (character(state.key) != charEsc) state.carry = true;
}

void soundScreen(CommandState& state) {
    state.key = '+';
    clearOptionsPanel();
    drawText(45, 120, 14, "Press + or - to change.");
    drawText(45, 132, 15, "Current setting:");
    plusMinusLoop(
        state,
        [] {
            bar(50, 148, 281, 156);
            switch (settings().soundMode) {
            case 0:
                drawText(50, 148, 4, "ALL SOUNDS OFF");
                break;
            case 1:
                drawText(50, 148, optionOnColour, "ALL SOUNDS ON");
                break;
            default:
                drawText(50, 148, 14, "NO FALLING SOUNDS");
                break;
            }
        },
        [](int c) {
            uint8_t mode = settings().soundMode;
            // The mode stays within 0..2: '+' at 2 and '-' at 0 only redraw the value.
            if (c == '+' && mode < 2) settings().soundMode = static_cast<uint8_t>(mode + 1);
            if (c == '-' && mode > 0) settings().soundMode = static_cast<uint8_t>(mode - 1);
        });
}

void delayScreen(CommandState& state) {
    state.key = '+';
    clearOptionsPanel();
    drawText(37, 116, 14, "Use + and - to change delay.");
    drawText(37, 126, 14, "Larger number = slower game.");
    drawText(37, 146, 15, "Current value:");
    plusMinusLoop(
        state,
        [] {
            bar(157, 146, 281, 180);
            char value[16];
            std::snprintf(value, sizeof value, "%lu", static_cast<unsigned long>(settings().gameDelay));
            drawText(157, 146, 12, value);
        },
        [](int c) {
            uint32_t delay = settings().gameDelay;
            if (c == '+') settings().gameDelay = delay + 50;
            // Steps down only from above 50, so '-' never reaches 0 or wraps below it: 100 becomes
            // 50, and 50 stays.
            if (c == '-' && delay > 50) settings().gameDelay = delay - 50;
        });
}

void skillScreen(CommandState& state) {
    state.key = '-';
    clearOptionsPanel();
    drawText(37, 120, 14, "Use +/- to change skill level.");
    drawText(37, 140, 15, "Currently set to: ");
    plusMinusLoop(
        state,
        [] {
            bar(141, 156, 281, 166);
            drawText(141, 156, 13, skillName(settings().skillLevel));
        },
        [](int c) {
            // The key that leaves the sub-screen also arrives here; returning early keeps it from
            // clamping a stored level outside 1..8 that the user did not change.
            if (c != '+' && c != '-') return;
            auto level = static_cast<uint16_t>(settings().skillLevel + (c == '+' ? 1 : -1));
            // At level 1, '-' gives 0, which is raised back to 1; at level 8, '+' gives 9, which
            // is lowered to 8.
            if (level < 1) level = 1;
            if (level > 8) level = 8;
            settings().skillLevel = level;
        });
}

// Draws the selected device, measuring the joystick it names; an axis that does not answer brings up
// the warning line.
void showInputDevice() {
    bar(50, 148, 281, 156);
    bool notDetected = false;
    const char* name = "KEYBOARD";
    int colour = 4;
    // Only the low two bits select the device; 2 and 3 both show as joystick 2.
    switch (settings().inputDevice & 3) {
    case 0:
        bar(60, 160, 281, 167);
        break;
    case 1: {
        name = "JOYSTICK 1";
        colour = optionOnColour;
        uint16_t x = 0, y = 0;
        readJoystick1Axes(&x, &y);
        // Each case clears the warning line, so a warning from the previously shown device does
        // not remain.
        bar(60, 160, 281, 167);
        notDetected = x == axisNotConnected || y == axisNotConnected;
        break;
    }
    default: {
        name = "JOYSTICK 2";
        colour = 14;
        bar(60, 160, 281, 167);
        uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        readAllJoystickAxes(&x1, &y1, &x2, &y2);
        notDetected = x2 == axisNotConnected || y2 == axisNotConnected;
        break;
    }
    }
    if (notDetected) drawText(60, 160, 12, "! DEVICE NOT DETECTED !");
    drawText(50, 148, colour, name);
}

void deviceScreen(CommandState& state) {
    state.key = '+';
    clearOptionsPanel();
    drawText(45, 120, 14, "Press + or - to change.");
    drawText(45, 132, 15, "Currently:");
    plusMinusLoop(state, showInputDevice, [](int c) {
        uint16_t device = settings().inputDevice;
        // Tests the low two bits but steps the whole value, so the higher bits survive: 5 (low
        // bits 1) becomes 6 (low bits 2), with no carry or borrow past bit 1.
        if (c == '+' && (device & 3) < 2) settings().inputDevice = static_cast<uint16_t>(device + 1);
        if (c == '-' && (device & 3) != 0) settings().inputDevice = static_cast<uint16_t>(device - 1);
    });
}

void controlsScreen(CommandState& state) {
    clearOptionsPanel();
    drawText(37, 120, 14, "Press 3 again to change.");
    for (int i = 0; i < 6; ++i) {
        int y = 130 + 8 * i;
        drawText(37, y, 15, ControlLabelTable[i]);
        // The mask keeps the index inside the 256 entries of KeyNameTable, whatever the settings
        // hold.
        drawText(120, y, 13, KeyNameTable[settings().controlKeys[i] & 0xFF]);
    }
    state.key = readKey();
    clearOptionsPanel();
    // After a redefinition the key is still '3' but carry is false, so the command loop waits for
    // a new key instead of reopening this display.
    if (character(state.key) == '3') {
        dosDelay(700);
        redefineControls();
        clearOptionsPanel();
    } else if (character(state.key) != charEsc) {
        state.carry = true;
    }
}

// Takes no CommandState: the key is still '5' afterwards, so Esc in the picker cancels only the
// picker and not the options screen.
void strongholdScreen() {
    dosDelay(700);
    pickStronghold();
}

void runCommandLoop() {
    CommandState state;
    while (character(state.key) != charEsc) {
        if (!state.carry) state.key = readKey();
        // Cleared before the dispatch, so that only the sub-screen called now can hand over a key.
        state.carry = false;
        switch (character(state.key)) {
        case '1':
            soundScreen(state);
            break;
        case '2':
            delayScreen(state);
            break;
        case '3':
            controlsScreen(state);
            break;
        case '4':
            skillScreen(state);
            break;
        case '5':
            strongholdScreen();
            break;
        case '6':
            deviceScreen(state);
            break;
        default:
            break;
        }
    }
}

} // namespace

void drawOptionsBackground() {
    drawStarfield();
    setfillstyle(solidFill, 0);
    // Blacks out the stars behind the panel with a margin around it; this must come before the
    // picture, whose colour 0 pixels let it show through.
    bar(25, 105, 289, 188);
    std::FILE* file = dosOpen("MISC.DAT", "rb");
    if (file == nullptr) fatalError("Unable to open MISC.DAT");
    uint32_t offset = 0;
    // The picture is found in two steps: a 4-byte offset is read from this position, then the rows
    // are read from that offset.
    std::fseek(file, miscBackgroundPointer, SEEK_SET);
    dosReadUpTo(&offset, sizeof offset, file);
    std::fseek(file, static_cast<long>(offset), SEEK_SET);
    uint8_t row[screenWidth];
    for (int y = 0; y < screenHeight; ++y) {
        // Rows are packed one after another, so each call continues where the previous one left
        // the stream; they must be decoded in order from the top.
        decodeRle(row, file, screenWidth);
        copyRowTransparent(row, screenRow(y), screenWidth);
    }
    dosClose(file);
}

void optionsScreen() {
    noteActivity("options");
    fadeOut();
    drawOptionsBackground();
    fadeIn();
    // The sub-screens erase old text with bar in the current fill style, so it has to be solid
    // black before the loop starts.
    setfillstyle(solidFill, 0);
    try {
        runCommandLoop();
    } catch (const OrderlyEnd&) {
        // Leaving by closing the window keeps the changes, as Esc does.
        saveSettings();
        // Passed on after saving so that the program still ends; the final fade is skipped on this
        // path.
        throw;
    }
    saveSettings();
    fadeOut();
}
