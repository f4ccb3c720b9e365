// Internal interface of the machine core for the backends and for tests: the keyboard controller queue,
// the game port and the clock-driven waits.
#pragma once

#include "platform/machine/backend.h"
#include "platform/pc/pc_keyboard.h"
#include "platform/run.h"

#include <algorithm>
#include <cstdint>

// Puts scan-code bytes into the keyboard controller; each byte raises interrupt 9 once interrupts are
// enabled. character, when not 0, is the character the player's keyboard layout gives for this make code;
// the BIOS handler then stores it instead of its own US-layout character.
void keyboardControllerPush(uint8_t byte, uint8_t character = 0);
int keyboardControllerPending();
// The layout character that came with the byte port 60h holds while its interrupt is served, else 0.
uint8_t keyboardControllerCharacter();
// Ctrl-Break was pressed: the next check for it calls the break handler.
void machineRaiseBreak();
// The BIOS keyboard handler forgets a half-received key (an E0 or Pause sequence).
void biosKeyboardReset();

// Pushes the bytes one key sends, character going with the last of them (the make code, for a press);
// false when the key sends nothing.
bool pushPcKey(const KeyBytes& bytes, uint8_t character = 0);

// The game port: axisCounts[i] is how long axis i's one-shot runs, in timer counts (1,193,182 Hz), or 0
// when the axis is not connected (its bit never changes). present false: the port reads FFh.
void gamePortSet(bool present, const uint32_t axisCounts[4], uint8_t buttonsPressed);
// An axis's one-shot time for a stick's position, travel 0 (full left or up) to 1 (full right or down):
// the full travel spans 300 to 7800 timer counts, so that a centred stick reads about 250 of the reader's
// 0-511.
constexpr uint32_t gamePortAxisCount(double travel) {
    constexpr double lowest = 300;
    constexpr double span = 7500;
    return static_cast<uint32_t>(lowest + std::clamp(travel, 0.0, 1.0) * span);
}

// The time the program observes: the backend's clock, or the recorder's while a session is recorded.
int64_t machineNowUs();

// Waits of the machine: raise an orderly end if requested, let the backend pass time, deliver interrupts.
void machineWait(int64_t deadlineUs, WaitKind kind);
void machineDeliverInterrupts();
// Puts the whole machine back to its power-on state (used by the simulator between runs).
void machineReset();
// The frame buffer for reading only (the session recorder looks at every frame with it).
const uint8_t* machineFrame();
// The backend has just shown the frame buffer and the DAC as they stand, at nowUs of its clock, during the
// wait in progress: the session hears of it.
void machineFrameShown(int64_t nowUs);

// ---- The orderly end and the program body, for the backends and the simulator ---------------------------
// True once an orderly end has been requested (it is raised at the next waiting call).
bool orderlyEndRequested();
// Asks for an orderly end, as closing the window does.
void requestOrderlyEnd();
// Asks for the same end because the display was lost: the window went without the player asking, so the
// front-end also says its closing lines, as after quitting (see orderlyEndForLostDisplay in run.h). An end
// already asked for stays as it was.
void requestOrderlyEndForLostDisplay();
// Forgets a requested orderly end (the simulator between runs).
void clearOrderlyEnd();
// Runs body, turning ProgramExit and OrderlyEnd into the exit status; closes graphics and every file
// afterwards. platformRun runs every program through it; the simulator runs the bodies of its in-process
// runs with it.
int runProgramBody(int argc, char** argv, ProgramBody body);

// ---- Resets and counts of the service modules, for the simulator and tests -------------------------------
// Makes memory-block requests fail (as on a PC with too little free memory).
void dosSetMemoryAvailable(bool available);
// Closes every stream, frees every block and reseeds the random numbers (and zeroes the work counts).
void dosReset();
// The file-system work done since the last reset: opens tried (dosOpen) and directory passes (each
// search step and each listing reads the whole directory once). Tests bound the cost of screens with it.
struct DosWorkCounts {
    uint64_t opens;
    uint64_t directoryPasses;
};
DosWorkCounts dosWorkCounts();
// Back to the state before any graphics call.
void graphicsReset();
// Back to light grey.
void consoleReset();
