// The text console as both hosts have it: the bytes of standard input as keys, and console text as ANSI
// output when no window shows the console.
#include "platform/terminal/terminal_text.h"
#include "platform/terminal/terminal.h"

#include "platform/machine/machine.h"
#include "platform/pc/terminal_keys.h"
#include "platform/pc/textscreen.h"

#include <cstdint>
#include <cstdio>

TerminalText terminalText;

namespace {

// How long the rest of a terminal escape sequence may take to arrive before a lone ESC is the Esc key.
constexpr int escapeSequenceWaitMs = 30;

void writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// True when it pushed a key.
bool pushTerminalKey(const TerminalKey& key) {
    if (key.scanCode == 0) return false; // a character without a key of the PC keyboard
    pushPcKey(pcKeyBytes(key.scanCode, key.extended, true), key.character);
    pushPcKey(pcKeyBytes(key.scanCode, key.extended, false));
    return true;
}

// True when it pushed a key or requested the end.
bool decodePendingBytes(bool complete) {
    bool delivered = false;
    std::string& bytes = terminalText.pendingBytes;
    while (!bytes.empty()) {
        if (bytes[0] == 0x03) { // Ctrl-C typed into a pipe, or a terminal that does not raise SIGINT for it
            bytes.erase(0, 1);
            requestOrderlyEnd();
            delivered = true;
            continue;
        }
        TerminalKey key{};
        int used = decodeTerminalKey(reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<int>(bytes.size()), complete, &key);
        if (used == 0) break;
        bytes.erase(0, static_cast<size_t>(used));
        if (pushTerminalKey(key)) delivered = true;
    }
    return delivered;
}

} // namespace

bool terminalTakeStdinBytes(int timeoutMs) {
    terminalReadStdin(timeoutMs);
    bool delivered = decodePendingBytes(false);
    if (!terminalText.pendingBytes.empty()) { // the beginning of an escape sequence: give the rest a moment
        while (!terminalText.pendingBytes.empty() && terminalReadStdin(escapeSequenceWaitMs))
            if (decodePendingBytes(false)) delivered = true;
        if (decodePendingBytes(true)) delivered = true;
    }
    return delivered;
}

void terminalResetColour() {
    if (terminalText.colourChanged && terminalText.stdoutIsTerminal) {
        std::fputs("\x1b[0m", stdout);
        terminalText.colourChanged = false;
        terminalText.shownColour = -1;
    }
    std::fflush(stdout);
}

bool stdinIsTerminal() {
    return terminalText.stdinIsTerminal;
}

bool stdoutIsTerminal() {
    return terminalText.stdoutIsTerminal;
}

bool stdinAtEnd() {
    return terminalText.stdinAtEnd;
}

void terminalConsoleClear() {
    if (!terminalText.stdoutIsTerminal) return;
    writeOut("\x1b[0m\x1b[2J\x1b[H");
    terminalText.shownColour = -1;
}

void terminalConsoleWrite(int colour, const char* text) {
    std::string out;
    terminalConsoleText(colour, text, terminalText.stdoutIsTerminal, &terminalText.shownColour, &out);
    if (terminalText.stdoutIsTerminal) terminalText.colourChanged = true;
    writeOut(out);
}
