// The environment variables that steer the programs: every variable of this system is named here once,
// with what it means, and the code reads it by this name (getenv, hostSetVariable in host.h).
#pragma once

// Record every session of a real window into this file, or "auto" for the sessions folder (docs/replay.md).
constexpr const char* envRecord = "KOR_RECORD";
// Set by the recorder across an exec: the recording the started program goes on writing.
constexpr const char* envRecordContinue = "KOR_RECORD_CONTINUE";
// The simulator's script of input (docs/simulator.md).
constexpr const char* envSimScript = "KORSIM_SCRIPT";
// The simulator's folder for its snaps, logs and replay verdict.
constexpr const char* envSimOut = "KORSIM_OUT";
// A recording the simulator replays instead of a script.
constexpr const char* envSimReplay = "KORSIM_REPLAY";
// Set by the simulator across an exec: its clock and script position, "NOW LAST POSITION".
constexpr const char* envSimResume = "KORSIM_RESUME";
// Set by the replay across an exec: where in the recording the started program goes on.
constexpr const char* envSimReplayAt = "KORSIM_REPLAY_AT";
// The real window names each activity on standard error.
constexpr const char* envTraceActivity = "KOR_TRACE_ACTIVITY";
// The real window says when its first frame is shown.
constexpr const char* envTraceFirstFrame = "KOR_TRACE_FIRST_FRAME";
// The real window says each frame it presents.
constexpr const char* envTracePresents = "KOR_TRACE_PRESENTS";
