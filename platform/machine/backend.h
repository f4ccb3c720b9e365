// What the machine core asks of a backend. Exactly one backend is linked into each program: the SDL2
// backend (a real window and the terminal) or the headless simulator (virtual clock, scripted input,
// recorder). The machine core (machine.cpp, dos.cpp, graphics.cpp) holds all PC state; a backend only
// supplies time, input, presentation and the outside world.
#pragma once

#include "platform/run.h"

#include <cstdint>
#include <span>

constexpr int64_t waitForever = INT64_MAX;

enum class WaitKind {
    time,    // a delay: nothing but time passes
    frame,   // waiting for the start of the next frame
    keyRead, // a BIOS key read found the buffer empty
    peek,    // a BIOS key peek found the buffer empty
    poll,    // the program polls state changed by interrupts (hardwarePoll)
};

// The waits that input ends early: a key read, a key peek and a poll.
constexpr bool waitTakesInput(WaitKind kind) {
    return kind == WaitKind::keyRead || kind == WaitKind::peek || kind == WaitKind::poll;
}

// Brought up by platformRun before the program body, taken down after it.
void backendStart(int argc, char** argv);
void backendStop(int status);

// Microseconds since the program (or, across an exec, the run) started.
int64_t backendNowUs();

// Lets time pass until deadlineUs at the latest. Input arriving meanwhile is handed to the machine with
// keyboardControllerPush / gamePortSet / requestOrderlyEnd. For keyRead, peek and poll the backend may
// return as soon as it delivered input. A keyRead wait with deadline waitForever returns only once input
// arrived (or an orderly end was requested).
void backendWait(int64_t deadlineUs, WaitKind kind);

// Graphics mode: true when a display could be opened.
bool backendDisplayAvailable();
bool backendOpenDisplay();
void backendCloseDisplay();
// The program wrote DAC entries first to first+count-1 (displayDac holds the new values). The simulator
// records each write; the real window needs no notice, as it compares frame buffer and DAC with what it
// showed last at each frame start.
void backendDacWritten(int first, int count);

// Text console.
void backendConsoleClear();
void backendConsoleWrite(int colour, const char* text);
// Standard output.
void backendStdout(const char* text);
// Where text written now would be seen, for a recording to say: on the backend's own text screen (the
// window's, the simulator's, the page's), on a terminal, or nowhere anyone looks (a file, a pipe, the log
// of a desktop launcher).
enum class TextPlace { screen, terminal, nowhere };
// Where console text (backendConsoleWrite, backendConsoleClear) goes now. May bring the display up to
// decide, as writing the console does.
TextPlace backendConsolePlace();
// Where standard output (backendStdout) goes now.
TextPlace backendStdoutPlace();

// An I/O port access: on the simulator each one takes a microsecond of virtual time, so that code timing
// the game port against the timer sees time pass; the real backend has nothing to do.
void backendIoAccess();

// An exec that could not start: the program is missing or not executable, or the command tail is too long.
void backendExecRefused(const char* const* argv);
// Replaces the process; returns only on failure.
int backendExec(const char* path, const char* const* argv);
uint32_t backendTime();
// What the program is doing while it waits, for diagnostics ("main menu", ...).
void backendNoteActivity(const char* label);
// The command-line options of this backend alone (platformOptions, platform/run.h).
std::span<const PlatformOption> backendOptions();
