// The window's watch mode (watch.cpp): a session recording played in the window (START --watch,
// docs/replay.md).
#pragma once

// START --watch FILE [FOLDER] [--from SECONDS] [--paused]: plays the session recording FILE in the window
// and returns the exit status, 2 for a recording that cannot be played. The window offers it as its
// --watch option (backendOptions); argv is the whole command line, --watch included.
int platformWatch(int argc, char** argv);

// True in the watch mode (platformWatch): the run shows a recording and is itself never recorded.
bool sdlWatching();
