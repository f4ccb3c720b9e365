// Session recording and replay (docs/replay.md).
//
// A recording holds everything from outside that a program of this system saw, in the order it saw it,
// stamped with the program's own waits rather than wall time: the clock at the end of each wait, the
// keyboard bytes and game-port readings that arrived during it, the orderly end, the PC time, directory
// search answers and whether a display could be opened. It also holds what the program showed and wrote
// (every DAC upload, every changed frame at a wait, the console, standard output, files written, exec
// requests, the exit status), so that a replay can say where it first differs.
//
// The machine core reports to the hooks below through its session (platform/machine/session.h), which is
// null unless a recording or a replay is on, so a program run without either behaves exactly as before. While recording, the time the program observes
// is the recorder's clock: it moves at waits and by a microsecond per I/O port access, as on the
// simulator, so that the replay sees the same readings at the same points.
#pragma once

#include "platform/machine/backend.h"
#include "platform/machine/session.h"
#include "platform/record/format.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Hooks of the machine core ------------------------------------------------------------------------

// The recorder's start and end of a session (recordBegin, recordEnd), for a backend to set as the
// machine's sessionControl. While a recording or a replay runs, the machine's session points at the hooks
// below.
extern const SessionControl recorderControl;

// The window settings' recording choice ("auto" or a file; empty for off), handed over by the backend as it
// starts, before recordBegin. KOR_RECORD, when set, wins.
void recordSetChoice(const std::string& choice);
// platformRun: starts recording when KOR_RECORD or the settings' choice asks for it (or continues a recording across an exec), or
// checks the start of the replayed run and hands the program the recorded arguments.
void recordBegin(int* argc, char*** argv);
// Returns the exit status: a replay that differs or met damage ends with its own.
int recordEnd(int status);

int64_t recordNowUs();
void recordIoAccess();
void recordWaitBegin(const uint8_t* frame, uint64_t frameNumber);
void recordWaitEnd(WaitKind kind, int64_t deadlineUs, int64_t realNowUs);
void recordKeyByte(uint8_t byte, uint8_t character);
void recordGamePort(bool present, const uint32_t axisCounts[4], uint8_t buttons);
// Called where the program looks for the orderly end, before it looks.
void recordQuitCheck();
void recordQuitSeen();
uint32_t recordTime(uint32_t seconds);
struct FindRecord;
int recordFind(int result, FindRecord* record);
bool recordDisplay(bool available);
void recordDac(int first, int count, const uint8_t* dac);
void recordConsole(int colour, const char* text);
void recordConsoleClear();
void recordOutput(const char* text);
void recordFileWritten(const char* hostName);
// An exec request; when it is not refused the segment is closed, as the process is about to be replaced.
void recordExec(const char* const* argv, bool refused);
// The exec did not happen after all: the recording goes on in a new segment.
void recordExecFailed();

// ---- Replay (the simulator) ---------------------------------------------------------------------------

// Writes a frame with a DAC as a PNG (the simulator's snap writer).
using RecordSnapWriter = bool (*)(const char* path, const uint8_t* frame, const uint8_t* dac);

// Starts replaying path (continuing after an exec when KORSIM_REPLAY_AT says so). Snaps of a difference
// go to snapDir. Returns false with error set when the file cannot be replayed; *startClockUs is the clock
// the run starts at.
bool replayOpen(const std::string& path, const std::string& snapDir, RecordSnapWriter snapWriter,
                int64_t* startClockUs, std::string* error);
bool replayActive();
// The simulator's wait while replaying: delivers the input recorded for this wait and moves the clock.
void replayWait(WaitKind kind, int64_t deadlineUs, int64_t* nowUs);
// Before an exec the replay hands its position to the next program.
void replayBeforeExec();
// Exit status of a replay that differs from its recording, and of a damaged recording.
constexpr int replayDiffersStatus = 4;
constexpr int replayDamagedStatus = 2;
