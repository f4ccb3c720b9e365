// The control redefinition.
#include "options/redefine.h"

#include "core/config.h"
#include "input/keyboard.h"
#include "options/options.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

const char* const ControlNameTable[6] = {"UP", "DOWN", "LEFT", "RIGHT", "LEFT Action", "RIGHT Action"};

// ESC, Q, P, S, R, '=', gray '+', H, '/', gray '-', '-', J, C, F1, F10.
const uint8_t ReservedKeyList[15] = {0x01, 0x10, 0x19, 0x1F, 0x13, 0x0D, 0x4E, 0x23,
                                     0x35, 0x4A, 0x0C, 0x24, 0x2E, 0x3B, 0x44};

namespace {

// Removes the keyboard module however the screen is left: Esc, the end of the key test, or an orderly end
// or exit raised while it waits.
struct KeyModuleGuard {
    KeyModuleGuard() { installKeyHandler(); }
    ~KeyModuleGuard() { removeKeyHandler(); }
    KeyModuleGuard(const KeyModuleGuard&) = delete;
    KeyModuleGuard& operator=(const KeyModuleGuard&) = delete;
};

bool isReserved(uint8_t code) {
    return std::find(std::begin(ReservedKeyList), std::end(ReservedKeyList), code) !=
           std::end(ReservedKeyList);
}

// Waits for an acceptable key for control index: not reserved, not given to an earlier control. Returns
// false on Esc.
bool readControlKey(const uint8_t* newCodes, int index, uint8_t* code) {
    uint8_t candidate = keyEsc;
    while (isReserved(candidate) || std::find(newCodes, newCodes + index, candidate) != newCodes + index) {
        takeAnyKeyPressed(); // a key pressed before this point does not count
        while (takeAnyKeyPressed() == 0) {
        }
        candidate = lastKeyPressed();
        releaseKey(candidate);
        if (candidate == keyEsc) return false;
    }
    *code = candidate;
    return true;
}

// Shows each control's name exactly while its new key is held, until Esc is held.
void testKeys(const uint8_t* newCodes) {
    clearOptionsPanel();
    setcolor(13);
    outtextxy(45, 120, "Test keys; Press ESC to end.");
    setcolor(15);
    releaseKey(keyEsc);
    while (isKeyHeld(keyEsc) == 0) {
        for (int i = 0; i < 6; ++i) {
            int y = 130 + 8 * i;
            if (isKeyHeld(newCodes[i]))
                outtextxy(45, y, ControlNameTable[i]);
            else
                bar(45, y, 281, y + 7);
        }
    }
}

} // namespace

void redefineControls() {
    noteActivity("control redefinition");
    uint8_t newCodes[6] = {};
    {
        KeyModuleGuard module;
        for (int i = 0; i < 6; ++i) {
            clearOptionsPanel();
            dosDelay(200);
            char prompt[32];
            std::snprintf(prompt, sizeof prompt, "Press %s key.", ControlNameTable[i]);
            setcolor(14);
            outtextxy(37, 116, prompt);
            outtextxy(37, 126, "Press ESC to abort.");
            if (!readControlKey(newCodes, i, &newCodes[i])) return; // the panel keeps the prompt
        }
        testKeys(newCodes);
    }
    setcolor(10);
    outtextxy(45, 160, "(A)ccept");
    setcolor(12);
    outtextxy(45, 170, "(C)ancel (or ESC)");
    int answer = biosReadKey() & 0xFF;
    if (answer == 'a' || answer == 'A')
        for (int i = 0; i < 6; ++i)
            configStore.settings.controlKeys[i] = newCodes[i];
    clearOptionsPanel();
}
