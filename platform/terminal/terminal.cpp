// The text console on POSIX: a terminal on standard input in raw mode, and standard input (a terminal, a
// pipe or a file) waited on with poll; terminal_text.cpp turns its bytes into keys and writes the console
// text.
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_text.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct RawTerminal {
    bool raw = false;
    termios saved{};
};

RawTerminal rawTerminal;

// Keys are read one by one without echo; Ctrl-C still raises SIGINT, and output processing stays on.
void enterRawTerminal() {
    if (!terminalText.stdinIsTerminal || rawTerminal.raw) return;
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return; // in the background: leave the terminal alone
    termios settings{};
    if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
    rawTerminal.saved = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) rawTerminal.raw = true;
}

} // namespace

bool terminalReadStdin(int timeoutMs) {
    // An ended pipe or file stays readable for poll and reads nothing, at once, for ever: the end is
    // noted once and nothing comes from it after.
    if (terminalText.stdinAtEnd) return false;
    pollfd descriptor{STDIN_FILENO, POLLIN, 0};
    if (poll(&descriptor, 1, timeoutMs) <= 0) return false;
    char buffer[256];
    ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        terminalText.pendingBytes.append(buffer, static_cast<size_t>(count));
        return true;
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN)) terminalText.stdinAtEnd = true;
    return false;
}

void terminalStart(bool (* /*pause*/)(int64_t)) {
    terminalText.stdinIsTerminal = isatty(STDIN_FILENO) != 0;
    terminalText.stdoutIsTerminal = isatty(STDOUT_FILENO) != 0;
    enterRawTerminal();
}

void terminalRestore() {
    terminalResetColour();
    if (rawTerminal.raw) tcsetattr(STDIN_FILENO, TCSANOW, &rawTerminal.saved);
    rawTerminal.raw = false;
}

bool terminalTakeInput(int timeoutMs) {
    enterRawTerminal();
    return terminalTakeStdinBytes(timeoutMs);
}
