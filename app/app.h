// The application: the command line, graphics start-up, and the whole program from start-up through the
// main loop to the exit sequence.
#pragma once

#include <cstdint>

// Start-up options from the command line.
struct StartupOptions {
    bool noTitle;
    uint32_t reportedScore;
    uint16_t reportedLevel;
};
StartupOptions parseCommandLine(int argc, char** argv);

// Graphics mode through the VGA256 driver, a black DAC, and PALETTE.VGA read into MasterPalette (each
// component cut to the DAC's six bits). Fatal error when the driver fails or the palette cannot be opened.
void initGraphics();
// The whole program: start-up, main loop, exit sequence.
void frontEndMain(int argc, char** argv);

// The one-line credit notice printed at exit.
extern const char* const CreditNotice;
