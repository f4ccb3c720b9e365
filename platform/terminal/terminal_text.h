// What the two hosts' terminal files (terminal.cpp for POSIX, terminal_win32.cpp for Windows) share with
// terminal_text.cpp, which holds the part of the text console that is the same on both: standard input's
// bytes as keys, and console text as ANSI output.
#pragma once

#include <string>

struct TerminalText {
    bool stdinIsTerminal = false;
    bool stdoutIsTerminal = false;
    bool stdinAtEnd = false;
    std::string pendingBytes; // read from standard input but not yet decoded
    int shownColour = -1;
    bool colourChanged = false;
};

// Set by the host's terminalStart; read and changed by both files.
extern TerminalText terminalText;

// The host's own: reads what standard input holds into pendingBytes, waiting up to timeoutMs for some to
// come; false when nothing came. Notes stdinAtEnd when standard input ended, and reads nothing after.
bool terminalReadStdin(int timeoutMs);

// Reads standard input as terminal bytes (a terminal in raw mode, a pipe or a file) and pushes the keys
// they make; a byte Ctrl-C makes is an orderly end. An escape sequence that has begun is given a moment
// to arrive in full before a lone ESC counts as the Esc key. True when a key was pushed or the end
// requested.
bool terminalTakeStdinBytes(int timeoutMs);

// Sets the colours that console text changed back to the terminal's own, and flushes standard output.
void terminalResetColour();
