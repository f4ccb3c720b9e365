// The control redefinition.
#include "options/redefine.h"

#include "core/config.h"
#include "input/keyboard.h"
#include "options/panel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/hardware.h"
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

// The keys still held when the key test ends, by their scan code. Once the module is gone their
// typematic repeats reach the BIOS buffer, and the Esc that ended the test (or a key still held to try it)
// would answer the question by itself and throw the new keys away. A watch chained in front of the BIOS
// handler notes each key's release, and counts the make codes that arrive while their key is still held:
// those are repeats, and the key words the BIOS makes of them are passed over. The count is taken as the
// byte arrives, not when its key word is read: a repeat and the release can arrive together, before the
// question reads the repeat's word.
struct HeldKeys {
    volatile bool held[0x80];
    volatile uint8_t repeats[0x80]; // key words of repeats still in the BIOS buffer
    InterruptHandler chained;
};

HeldKeys heldKeys;

void watchReleases() {
    uint8_t b = inportb(0x60);
    bool repeat = (b & keyBreakBit) == 0 && heldKeys.held[b];
    if (repeat && heldKeys.repeats[b] < 0xFF)
        heldKeys.repeats[b] = static_cast<uint8_t>(heldKeys.repeats[b] + 1);
    heldKeys.chained();
    if (b & keyBreakBit) heldKeys.held[b & 0x7F] = false;
}

// Takes the keys the module sees held, while it is still installed (the E0 keys by their scan code,
// which is all their key words carry).
void noteHeldKeys() {
    for (volatile bool& held : heldKeys.held)
        held = false;
    for (volatile uint8_t& repeats : heldKeys.repeats)
        repeats = 0;
    for (int code = 1; code < 0x100; ++code) {
        bool pseudoKey = code >= keyEitherShift && code <= keyEitherCtrl;
        if (!pseudoKey && (KeyStateTable[code] & 1)) heldKeys.held[code & 0x7F] = true;
    }
}

// Watches for the releases from the moment the module is gone until the question is answered, however
// the screen is left.
struct ReleaseWatch {
    ReleaseWatch() {
        heldKeys.chained = getInterruptVector(keyboardInterrupt);
        setInterruptVector(keyboardInterrupt, watchReleases);
    }
    ~ReleaseWatch() { setInterruptVector(keyboardInterrupt, heldKeys.chained); }
    ReleaseWatch(const ReleaseWatch&) = delete;
    ReleaseWatch& operator=(const ReleaseWatch&) = delete;
};

// The character of the first key read through the BIOS that is not a repeat of a key held when the key
// test ended.
int readAnswer() {
    for (;;) {
        uint16_t word = biosReadKey();
        uint8_t scan = static_cast<uint8_t>(word >> 8);
        if (scan >= 0x80 || heldKeys.repeats[scan] == 0) return word & 0xFF;
        heldKeys.repeats[scan] = static_cast<uint8_t>(heldKeys.repeats[scan] - 1);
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
        noteHeldKeys();
    }
    ReleaseWatch watch;
    setcolor(10);
    outtextxy(45, 160, "(A)ccept");
    setcolor(12);
    outtextxy(45, 170, "(C)ancel (or ESC)");
    int answer = readAnswer();
    if (answer == 'a' || answer == 'A')
        for (int i = 0; i < 6; ++i)
            configStore.settings.controlKeys[i] = newCodes[i];
    clearOptionsPanel();
}
