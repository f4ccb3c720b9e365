// The first-run self-test: a coloured dialogue on the text console that checks the front-end and the
// game's files against the reference lengths, dates and checksums in CHECK.DAT before CONFIG.DAT exists.
#pragma once

#include "integrity/checksums.h"

#include <cstdio>

// What start-up does after the self-test.
enum class SelfTestOutcome {
    goOn, // the files passed, or the user chose to continue: CONFIG.DAT is created
    stop, // the user declined to continue: start-up ends quietly without creating CONFIG.DAT
};

// Runs the whole dialogue. Esc at the first key, or a refused VGA question, ends the program through
// fatalError.
SelfTestOutcome runSelfTest();

// What checkFiles found.
enum class FilesCheck {
    allPassed,      // CHECK.DAT and every file it lists passed
    damageReported, // a listed file failed, or CHECK.DAT itself was damaged and the user declined to go on
};

// Checks the open CHECK.DAT and then every file it lists, printing one line each.
FilesCheck checkFiles(std::FILE* stream);

// Sets the text colour and prints text unchanged (a '%' in it is no format).
void printColoured(int colour, const char* text);
