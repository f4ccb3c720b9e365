// Program entry, exit and the orderly end.
//
// Every program of this system (START, the stand-in game) runs its body through platformRun, which brings
// the backend up, turns the two ways of leaving early (ProgramExit, OrderlyEnd) into an exit status, and
// shuts the backend down again.
#pragma once

#include <span>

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

// A command-line option that only this build's backend has (the window's --watch): the first argument that
// names it, how many arguments at least follow that one, its lines for START --help, and what runs in the
// program's place when the option is given (it returns the exit status).
struct PlatformOption {
    const char* name;
    int leastFollowing;
    const char* help;
    int (*run)(int argc, char** argv);
};

// The options of this build's backend, for the program's entry to offer beside its own; none on the
// simulator and the page.
std::span<const PlatformOption> platformOptions();

// Names what the program is doing (e.g. "main menu"), for the simulator's diagnostics.
void noteActivity(const char* label);
