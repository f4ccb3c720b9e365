// Program entry, exit and the orderly end.
//
// Every program of this system (START, the stand-in game) runs its body through platformRun, which brings
// the backend up, turns the two ways of leaving early (ProgramExit, OrderlyEnd) into an exit status, and
// shuts the backend down again.
#pragma once

// Thrown by dosExit: the program ends with this status. Nothing may catch it except platformRun.
struct ProgramExit {
    int status;
};

// Thrown by any waiting platform call once the player closed the window, pressed Ctrl-C in the terminal or
// the process received SIGTERM/SIGHUP. A screen that holds unsaved state catches it, writes that state
// (without waiting for anything) and rethrows; platformRun then closes graphics and every file.
struct OrderlyEnd {};

// Exit status of a program that was ended in order (window closed, Ctrl-C, SIGTERM, SIGHUP, the display
// lost).
constexpr int orderlyEndStatus = 0;

// True while the orderly end under way was caused by the display being lost (the X server went away)
// rather than asked for by the player: the front-end then prints its closing lines as after quitting.
bool orderlyEndForLostDisplay();

using ProgramBody = void (*)(int argc, char** argv);

// Runs body with the backend of this build; returns the exit status for main.
int platformRun(int argc, char** argv, ProgramBody body);

// The window's watch mode, START --watch FILE [FOLDER] [--from SECONDS] [--paused]: plays a session
// recording in the window (docs/replay.md) and returns the exit status, 2 for a recording that cannot be
// played. Only the window's build has it.
int platformWatch(int argc, char** argv);

// Names what the program is doing (e.g. "main menu"), for the simulator's diagnostics.
void noteActivity(const char* label);
