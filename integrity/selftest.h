// The first-run self-test: a coloured dialogue on the text console that checks the front-end and the
// game's files against the reference lengths, dates and checksums in CHECK.DAT before CONFIG.DAT exists.
#pragma once

#include "integrity/checksums.h"

#include <cstdio>

// Runs the whole dialogue. True when the user declined to continue (start-up then ends quietly without
// creating CONFIG.DAT), false to go on. Esc at the first key, or a refused VGA question, ends the program
// through fatalError.
bool runSelfTest();

// Checks the open CHECK.DAT and then every file it lists, printing one line each. True when the user
// declined at the reference-file question or when at least one listed file failed.
bool checkFiles(std::FILE* stream);

// Sets the text colour and prints text unchanged (a '%' in it is no format).
void printColoured(int colour, const char* text);
