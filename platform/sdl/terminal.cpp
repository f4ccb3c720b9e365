// The terminal side of the SDL backend: raw key input from standard input (a terminal, a pipe or a file)
// and console text as ANSI output when no window shows the console.
#include "platform/common/terminal_keys.h"
#include "platform/common/textscreen.h"
#include "platform/machine/machine.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/keymap.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// How long the rest of a terminal escape sequence may take to arrive before a lone ESC is the Esc key.
constexpr int escapeSequenceWaitMs = 30;

struct TerminalState {
    bool stdinIsTerminal = false;
    bool stdoutIsTerminal = false;
    bool raw = false;
    termios saved{};
    bool stdinAtEnd = false;
    std::string pendingBytes; // read but not yet decoded
    int shownColour = -1;
    bool colourChanged = false;
};

TerminalState terminal;

// Keys are read one by one without echo; Ctrl-C still raises SIGINT, and output processing stays on.
void enterRawTerminal() {
    if (!terminal.stdinIsTerminal || terminal.raw) return;
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return; // in the background: leave the terminal alone
    termios settings{};
    if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
    terminal.saved = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) terminal.raw = true;
}

void writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void pushTerminalKey(const TerminalKey& key) {
    if (key.scanCode == 0) return; // a character without a key of the PC keyboard
    pushPcKey(pcKeyBytes(key.scanCode, key.extended, true), key.character);
    pushPcKey(pcKeyBytes(key.scanCode, key.extended, false));
    inputDelivered = true;
}

void decodePendingBytes(bool complete) {
    std::string& bytes = terminal.pendingBytes;
    while (!bytes.empty()) {
        if (bytes[0] == 0x03) { // Ctrl-C while the terminal does not raise SIGINT for it
            bytes.erase(0, 1);
            orderlyEnd();
            continue;
        }
        TerminalKey key{};
        int used = decodeTerminalKey(reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<int>(bytes.size()), complete, &key);
        if (used == 0) return;
        bytes.erase(0, static_cast<size_t>(used));
        pushTerminalKey(key);
    }
}

bool readStdin(int timeoutMs) {
    pollfd descriptor{STDIN_FILENO, POLLIN, 0};
    if (poll(&descriptor, 1, timeoutMs) <= 0) return false;
    char buffer[256];
    ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        terminal.pendingBytes.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        terminal.stdinAtEnd = true;
    }
    return true;
}

} // namespace

void terminalStart() {
    terminal.stdinIsTerminal = isatty(STDIN_FILENO) != 0;
    terminal.stdoutIsTerminal = isatty(STDOUT_FILENO) != 0;
    enterRawTerminal();
}

bool stdinIsTerminal() {
    return terminal.stdinIsTerminal;
}

bool stdoutIsTerminal() {
    return terminal.stdoutIsTerminal;
}

void terminalRestore() {
    if (terminal.colourChanged && terminal.stdoutIsTerminal) {
        std::fputs("\x1b[0m", stdout);
        terminal.colourChanged = false;
        terminal.shownColour = -1;
    }
    std::fflush(stdout);
    if (terminal.raw) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved);
    terminal.raw = false;
}

bool stdinIsInput() {
    return !windowOpen() && !terminal.stdinAtEnd;
}

void terminalTakeInput(int timeoutMs) {
    enterRawTerminal();
    readStdin(timeoutMs);
    decodePendingBytes(false);
    if (!terminal.pendingBytes.empty()) { // the beginning of an escape sequence: give the rest a moment
        while (!terminal.pendingBytes.empty() && readStdin(escapeSequenceWaitMs))
            decodePendingBytes(false);
        decodePendingBytes(true);
    }
}

void terminalConsoleClear() {
    if (!terminal.stdoutIsTerminal) return;
    writeOut("\x1b[0m\x1b[2J\x1b[H");
    terminal.shownColour = -1;
}

void terminalConsoleWrite(int colour, const char* text) {
    std::string out;
    terminalConsoleText(colour, text, terminal.stdoutIsTerminal, &terminal.shownColour, &out);
    if (terminal.stdoutIsTerminal) terminal.colourChanged = true;
    writeOut(out);
}
