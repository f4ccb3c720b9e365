// The session recorder (docs/replay.md).
//
// A recording holds everything from outside that a program of this system saw, in the order it saw it,
// stamped with the program's own waits rather than wall time: the clock at the end of each wait, the
// keyboard bytes and game-port readings that arrived during it, the orderly end, the PC time, directory
// search answers and whether a display could be opened. It also holds what the program showed and wrote
// (every DAC upload, every changed frame at a wait, the console, standard output, files written, exec
// requests, the exit status), so that a replay (the simulator's, platform/sim/replay.h) can say where it
// first differs.
//
// The recorder only observes: the machine core reports to it through the session hooks that recordBegin
// returns (platform/machine/session.h), and it calls nothing back. While recording, the time the program
// observes is the recorder's clock: it starts at the clock handed to recordBegin and moves at waits and by
// a microsecond per I/O port access, as on the simulator, so that the replay sees the same readings at the
// same points. A program run without a recording has no session and behaves exactly as before.
#pragma once

#include "platform/machine/session.h"
#include "platform/record/format.h"

#include <cstdint>
#include <string>

// The recording's name for a kind of machine wait. A recording keeps the format's own numbers, which the
// machine's kinds equal one for one: the assertion holds each pair, so a change of the machine's kinds that
// would change what a recording says stops the build.
constexpr RecordedWait recordedWait(WaitKind kind) {
    return static_cast<RecordedWait>(kind);
}
static_assert(recordedWait(WaitKind::time) == RecordedWait::delay &&
              recordedWait(WaitKind::frame) == RecordedWait::frame &&
              recordedWait(WaitKind::keyRead) == RecordedWait::keyRead &&
              recordedWait(WaitKind::peek) == RecordedWait::peek &&
              recordedWait(WaitKind::poll) == RecordedWait::poll);

// The recording's name for where a backend put text, pair by pair as for the waits.
constexpr RecordedPlace recordedPlace(TextPlace place) {
    return static_cast<RecordedPlace>(place);
}
static_assert(recordedPlace(TextPlace::screen) == RecordedPlace::screen &&
              recordedPlace(TextPlace::terminal) == RecordedPlace::terminal &&
              recordedPlace(TextPlace::nowhere) == RecordedPlace::nowhere);

// recordBegin and recordEnd, for a backend to set as the machine's sessionControl.
extern const SessionControl recorderControl;

// The window settings' recording choice ("auto" or a file; empty for off), handed over by the backend as it
// starts, before recordBegin. KOR_RECORD, when set, wins.
void recordSetChoice(const std::string& choice);
// Starts recording when KOR_RECORD or the settings' choice asks for it (or continues a recording across an
// exec), with the clock at nowUs. Returns the hooks the machine core reports to, or null when nothing is
// recorded (not asked for, or the file cannot be opened: said on standard error).
const SessionHooks* recordBegin(int* argc, char*** argv, int64_t nowUs);
// Ends the recording with the program's exit status, which it returns unchanged.
int recordEnd(int status);
