// The fatal-error exit, and the reported score it must not drop in silence.
#pragma once

#include <cstdint>

// Stops the program: graphics off, every file closed, "ERROR: <message>." on standard output, exit status
// 1. A reported score not yet in the table is named on standard output too. It ends by throwing
// ProgramExit, so whatever a caller holds (the title's memory block) is released by its owner's guard as the
// exit unwinds.
[[noreturn]] void fatalError(const char* message);

// The score reported on the command line while it is not yet safely in the table (0: none). Whatever ends
// the program before that says so on standard output, with the score and the level, rather than dropping
// it in silence.
void holdReportedScore(uint32_t score, uint16_t level);
void releaseReportedScore();
void reportUnsavedScore();
