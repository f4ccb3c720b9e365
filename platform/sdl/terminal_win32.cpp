// The text side of the window backend on Windows: the Windows console when the program was started from
// one, with its keys read as the keyboard's own scan codes and the console text written with the console's
// ANSI colours; standard input read as terminal bytes when it is a pipe or a file. Started from Explorer,
// the console Windows made for the program alone is let go and the text goes to the window.
#include "platform/common/cp437.h"
#include "platform/common/terminal_keys.h"
#include "platform/common/textscreen.h"
#include "platform/machine/machine.h"
#include "platform/sdl/internal.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// How long the rest of a terminal escape sequence may take to arrive before a lone ESC is the Esc key.
constexpr int escapeSequenceWaitMs = 30;
// A pipe cannot be waited on: it is looked at in steps of this.
constexpr int pipeLookStepMs = 5;

struct TerminalState {
    bool stdinIsTerminal = false;
    bool stdoutIsTerminal = false;
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    DWORD savedInputMode = 0;
    DWORD savedOutputMode = 0;
    UINT savedOutputCodePage = 0;
    bool modesChanged = false;
    bool stdinAtEnd = false;
    std::string pendingBytes; // read from a pipe or a file but not yet decoded
    int shownColour = -1;
    bool colourChanged = false;
};

TerminalState terminal;

bool isConsole(HANDLE handle, DWORD* mode) {
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, mode) != 0;
}

// Keys are read one by one without echo; Ctrl+C still reaches the end-request handler, and the console
// shows ANSI colours and UTF-8.
void enterRawConsole() {
    if (terminal.modesChanged) return;
    if (terminal.stdinIsTerminal) {
        SetConsoleMode(terminal.input, ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS |
                                           (terminal.savedInputMode & ENABLE_QUICK_EDIT_MODE));
    }
    if (terminal.stdoutIsTerminal) {
        SetConsoleMode(terminal.output, terminal.savedOutputMode | ENABLE_PROCESSED_OUTPUT |
                                            ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        terminal.savedOutputCodePage = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
    }
    terminal.modesChanged = true;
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
        if (bytes[0] == 0x03) { // Ctrl+C typed into a pipe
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

// The console's key events: the keyboard's own set-1 make codes, pressed and released as they were, with
// the character the player's layout typed.
void takeConsoleKeys() {
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (!ReadConsoleInputW(terminal.input, records, static_cast<DWORD>(std::size(records)), &count)) {
        terminal.stdinAtEnd = true;
        return;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (records[i].EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        const uint8_t make = static_cast<uint8_t>(key.wVirtualScanCode & 0x7F);
        if (make == 0) continue;
        const bool extended = (key.dwControlKeyState & ENHANCED_KEY) != 0;
        const uint8_t character = key.bKeyDown ? cp437FromUnicode(key.uChar.UnicodeChar) : 0;
        for (WORD repeat = 0; repeat < (key.bKeyDown ? std::max<WORD>(key.wRepeatCount, 1) : 1); ++repeat)
            pushPcKey(pcKeyBytes(make, extended, key.bKeyDown != 0), character);
        inputDelivered = true;
    }
}

// Reads what standard input (a pipe or a file) holds, waiting up to timeoutMs for a pipe to bring some.
bool readStdin(int timeoutMs) {
    const DWORD type = GetFileType(terminal.input);
    DWORD available = 0;
    if (type == FILE_TYPE_PIPE) {
        for (int waitedMs = 0;; waitedMs += pipeLookStepMs) {
            if (!PeekNamedPipe(terminal.input, nullptr, 0, nullptr, &available, nullptr)) {
                terminal.stdinAtEnd = true; // the writer closed it
                return false;
            }
            if (available > 0) break;
            if (waitedMs >= timeoutMs || sdlEndPending()) return false;
            desktopSleepUs(static_cast<int64_t>(pipeLookStepMs) * 1000);
        }
    }
    char buffer[256];
    DWORD wanted = type == FILE_TYPE_PIPE ? std::min<DWORD>(available, sizeof buffer) : sizeof buffer;
    DWORD count = 0;
    if (!ReadFile(terminal.input, buffer, wanted, &count, nullptr) || count == 0) {
        terminal.stdinAtEnd = true;
        return false;
    }
    terminal.pendingBytes.append(buffer, count);
    return true;
}

} // namespace

void terminalStart() {
    // A console that this program alone is attached to was made for it by Windows (a start from Explorer
    // or a shortcut): it is closed again, and the window shows the text.
    DWORD processes[2];
    if (GetConsoleWindow() != nullptr && GetConsoleProcessList(processes, 2) == 1) FreeConsole();
    terminal.input = GetStdHandle(STD_INPUT_HANDLE);
    terminal.output = GetStdHandle(STD_OUTPUT_HANDLE);
    terminal.stdinIsTerminal = isConsole(terminal.input, &terminal.savedInputMode);
    terminal.stdoutIsTerminal = isConsole(terminal.output, &terminal.savedOutputMode);
    const DWORD type = terminal.input == nullptr || terminal.input == INVALID_HANDLE_VALUE
                           ? FILE_TYPE_UNKNOWN
                           : GetFileType(terminal.input);
    terminal.stdinAtEnd = !terminal.stdinIsTerminal && type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK;
    enterRawConsole();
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
    if (terminal.modesChanged) {
        if (terminal.stdinIsTerminal) SetConsoleMode(terminal.input, terminal.savedInputMode);
        if (terminal.stdoutIsTerminal) {
            SetConsoleMode(terminal.output, terminal.savedOutputMode);
            if (terminal.savedOutputCodePage != 0) SetConsoleOutputCP(terminal.savedOutputCodePage);
        }
    }
    terminal.modesChanged = false;
}

bool stdinIsInput() {
    return !windowOpen() && !terminal.stdinAtEnd;
}

void terminalTakeInput(int timeoutMs) {
    enterRawConsole();
    if (terminal.stdinIsTerminal) {
        if (WaitForSingleObject(terminal.input, static_cast<DWORD>(std::max(timeoutMs, 0))) == WAIT_OBJECT_0)
            takeConsoleKeys();
        return;
    }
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
