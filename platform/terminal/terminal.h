// The program's text console when no window shows it: the terminal (on Windows the console) on standard
// input and output, one file per host (terminal.cpp for POSIX, terminal_win32.cpp for Windows), with what
// both do alike in terminal_text.cpp: standard input's bytes as keys, console text as ANSI output. Keys go
// to the machine's keyboard controller; nothing here calls SDL or shows a window.
#pragma once

#include <cstdint>

// Notes whether standard input and output are terminals and puts the terminal into raw mode. pause is how
// the console waits between looks at a pipe (Windows, which cannot wait on one): false when the program is
// to end (nothing is slept then), else it sleeps timeUs, or less when an end request arrives. POSIX waits
// with poll and never calls it.
void terminalStart(bool (*pause)(int64_t timeUs));
bool stdinIsTerminal();
bool stdoutIsTerminal();
// True once standard input ended (a pipe or a file read to its end, or none at all): no key comes from it.
bool stdinAtEnd();
// Back to the terminal's own settings and colours.
void terminalRestore();
// Waits up to timeoutMs for standard input and pushes the keys what came makes; a Ctrl-C byte from a pipe
// (or a terminal that does not raise SIGINT for it) requests the orderly end. True when it pushed a key or
// requested the end: the wait has its input.
bool terminalTakeInput(int timeoutMs);
void terminalConsoleClear();
void terminalConsoleWrite(int colour, const char* text);
