// The window's watch mode (watch.cpp): a session recording played in the window (START --watch).
#pragma once

// True in the watch mode (platformWatch): the run shows a recording and is itself never recorded.
bool sdlWatching();
