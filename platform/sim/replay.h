// The simulator's replay of a session recording (docs/replay.md): the recorded input, the recorded clock
// and the recorded answers of the outside world take the place of the script's, and everything the
// program shows and writes is held against the recording until the first difference, which is reported
// with snaps of both frames and ends the run.
#pragma once

#include "platform/machine/backend.h"
#include "platform/machine/session.h"

#include <cstdint>
#include <string>

// The start and end of a replayed run, for the simulator to set as the machine's sessionControl once
// replayOpen succeeded (without a replay it sets the recorder's: a sim program may be recorded as the
// window's are).
extern const SessionControl replayControl;

// Writes a frame with a DAC as a PNG (the simulator's snap writer).
using ReplaySnapWriter = bool (*)(const char* path, const uint8_t* frame, const uint8_t* dac);

// Starts replaying path (continuing after an exec when KORSIM_REPLAY_AT says so). Snaps of a difference
// go to snapDir. Returns false with error set when the file cannot be replayed; *startClockUs is the clock
// the run starts at. The program then gets the recorded arguments as replayControl begins its body.
bool replayOpen(const std::string& path, const std::string& snapDir, ReplaySnapWriter snapWriter,
                int64_t* startClockUs, std::string* error);
// True while a replay runs and has found no difference yet.
bool replayActive();
// The simulator's wait while replaying: delivers the input recorded for this wait and moves the clock.
void replayWait(WaitKind kind, int64_t deadlineUs, int64_t* nowUs);
// Before an exec the replay hands its position to the next program.
void replayBeforeExec();
// Exit status of a replay that differs from its recording, and of a damaged recording.
constexpr int replayDiffersStatus = 4;
constexpr int replayDamagedStatus = 2;
