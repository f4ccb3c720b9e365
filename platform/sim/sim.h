// Control of the headless simulator, for tests that run a program body in-process and for the sim builds
// of the programs (configured from the environment, see docs/simulator.md).
#pragma once

#include "platform/pc/textscreen.h"
#include "platform/run.h"

#include <cstdint>
#include <string>
#include <vector>

// Exit status when the script ran out while the program waited for input.
constexpr int simScriptEndedStatus = 3;
// Exit status of an in-process run that reached a successful exec (the exec is recorded, not done).
constexpr int simExecStatus = 99;

// A fresh machine: clock 0, frame 0, empty script, display and memory available, no game port, empty
// recordings. Does not touch the current directory.
void simReset();
// Appends script lines (see docs/simulator.md); returns false and sets error on a bad line.
bool simLoadScript(const std::string& text, std::string* error = nullptr);
void simSetDisplayAvailable(bool available);
void simSetMemoryAvailable(bool available);
void simSetGamePort(bool present, const uint32_t axisCounts[4], uint8_t buttonsPressed);
void simSetTime(uint32_t secondsSince1970);
// How long the program may poll (hardwarePoll) after the script ran out before the run ends.
void simSetIdleLimitMs(int64_t ms);

// Runs body like a program: returns its exit status (0 when it returns normally).
int simRun(ProgramBody body, const std::vector<std::string>& args = {});

int64_t simNowUs();
uint64_t simFrame();

struct SimDacWrite {
    uint64_t frame;
    int64_t timeUs;
    int first;
    int count;
    uint8_t rgb[768];
};
// Every DAC write (whole uploads and single entries) in order.
const std::vector<SimDacWrite>& simDacWrites();
// Every frame wait that returned: the frame number begun.
const std::vector<uint64_t>& simFrameWaits();
// Every frame shown while the display was open, by the window's rule of when a wait shows the frame
// buffer (frameLookWithin): the display frame, the moment and a checksum (recordHash) of the picture's RGB
// bytes at 320x200, row by row. With KORSIM_OUT each is also a line "FRAME HASH" (hash in hex) of
// shown.txt there, and the display's closing a line "text FRAME" (the frame it closed in).
struct SimShownFrame {
    uint64_t frame;
    int64_t timeUs;
    uint32_t hash;
};
const std::vector<SimShownFrame>& simShownFrames();
// Console transcript: each print as "{colour}text", a clear as "{clear}".
const std::string& simConsole();
// The text console as the window would show it now (cleared by a console clear and when the display
// closes).
const TextScreen& simTextScreen();
const std::string& simStdout();
const std::vector<std::vector<std::string>>& simExecRequests();
// Text of the last input wait that ended the run ("waiting for a key at main menu, t=...").
const std::string& simEndReason();
// Index of the next script item (how far the script got).
int simScriptPosition();
int simScriptLength();

// Saves the frame buffer as an indexed PNG whose palette is the DAC (6-bit components scaled to 8 bits).
bool simSaveFramePng(const char* path);
// Saves the text screen, drawn as the window shows it (with its cursor), as an indexed PNG whose 16-entry
// palette is the PC text colours; textPixelWidth x textPixelHeight pixels.
bool simSaveTextScreenPng(const char* path);
