// The text console on Windows: the Windows console when the program was started from one, with its keys
// read as the keyboard's own scan codes and the console text written with the console's ANSI colours;
// standard input read as terminal bytes (by terminal_text.cpp) when it is a pipe or a file. Started from
// Explorer, the console Windows made for the program alone is let go and the text goes to the window.
#include "platform/machine/machine.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_text.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// A pipe cannot be waited on: it is looked at in steps of this.
constexpr int pipeLookStepMs = 5;

struct ConsoleState {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    DWORD savedInputMode = 0;
    DWORD savedOutputMode = 0;
    UINT savedOutputCodePage = 0;
    bool modesChanged = false;
    bool (*pause)(int64_t timeUs) = nullptr; // between looks at a pipe
};

ConsoleState console;

bool isConsole(HANDLE handle, DWORD* mode) {
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, mode) != 0;
}

// Keys are read one by one without echo; Ctrl+C still reaches the end-request handler, and the console
// shows ANSI colours and UTF-8.
void enterRawConsole() {
    if (console.modesChanged) return;
    if (terminalText.stdinIsTerminal) {
        SetConsoleMode(console.input, ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS |
                                          (console.savedInputMode & ENABLE_QUICK_EDIT_MODE));
    }
    if (terminalText.stdoutIsTerminal) {
        SetConsoleMode(console.output, console.savedOutputMode | ENABLE_PROCESSED_OUTPUT |
                                           ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        console.savedOutputCodePage = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
    }
    console.modesChanged = true;
}

// The console's key events: the keyboard's own set-1 make codes, pressed and released as they were, with
// the character the player's layout typed. True when it pushed a key.
bool takeConsoleKeys() {
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (!ReadConsoleInputW(console.input, records, static_cast<DWORD>(std::size(records)), &count)) {
        terminalText.stdinAtEnd = true;
        return false;
    }
    bool delivered = false;
    for (DWORD i = 0; i < count; ++i) {
        if (records[i].EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        const uint8_t make = static_cast<uint8_t>(key.wVirtualScanCode & 0x7F);
        if (make == 0) continue;
        const bool extended = (key.dwControlKeyState & ENHANCED_KEY) != 0;
        const uint8_t character = key.bKeyDown ? cp437FromUnicode(key.uChar.UnicodeChar) : 0;
        for (WORD repeat = 0; repeat < (key.bKeyDown ? std::max<WORD>(key.wRepeatCount, 1) : 1); ++repeat)
            pushPcKey(pcKeyBytes(make, extended, key.bKeyDown != 0), character);
        delivered = true;
    }
    return delivered;
}

} // namespace

// Reads what standard input (a pipe or a file) holds, waiting up to timeoutMs for a pipe to bring some.
bool terminalReadStdin(int timeoutMs) {
    const DWORD type = GetFileType(console.input);
    DWORD available = 0;
    if (type == FILE_TYPE_PIPE) {
        for (int waitedMs = 0;; waitedMs += pipeLookStepMs) {
            if (!PeekNamedPipe(console.input, nullptr, 0, nullptr, &available, nullptr)) {
                terminalText.stdinAtEnd = true; // the writer closed it
                return false;
            }
            if (available > 0) break;
            if (waitedMs >= timeoutMs || !console.pause(static_cast<int64_t>(pipeLookStepMs) * 1000))
                return false;
        }
    }
    char buffer[256];
    DWORD wanted = type == FILE_TYPE_PIPE ? std::min<DWORD>(available, sizeof buffer) : sizeof buffer;
    DWORD count = 0;
    if (!ReadFile(console.input, buffer, wanted, &count, nullptr) || count == 0) {
        terminalText.stdinAtEnd = true;
        return false;
    }
    terminalText.pendingBytes.append(buffer, count);
    return true;
}

void terminalStart(bool (*pause)(int64_t timeUs)) {
    console.pause = pause;
    // A console that this program alone is attached to was made for it by Windows (a start from Explorer
    // or a shortcut): it is closed again, and the window shows the text.
    DWORD processes[2];
    if (GetConsoleWindow() != nullptr && GetConsoleProcessList(processes, 2) == 1) FreeConsole();
    console.input = GetStdHandle(STD_INPUT_HANDLE);
    console.output = GetStdHandle(STD_OUTPUT_HANDLE);
    terminalText.stdinIsTerminal = isConsole(console.input, &console.savedInputMode);
    terminalText.stdoutIsTerminal = isConsole(console.output, &console.savedOutputMode);
    const DWORD type = console.input == nullptr || console.input == INVALID_HANDLE_VALUE
                           ? FILE_TYPE_UNKNOWN
                           : GetFileType(console.input);
    terminalText.stdinAtEnd =
        !terminalText.stdinIsTerminal && type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK;
    enterRawConsole();
}

void terminalRestore() {
    terminalResetColour();
    if (console.modesChanged) {
        if (terminalText.stdinIsTerminal) SetConsoleMode(console.input, console.savedInputMode);
        if (terminalText.stdoutIsTerminal) {
            SetConsoleMode(console.output, console.savedOutputMode);
            if (console.savedOutputCodePage != 0) SetConsoleOutputCP(console.savedOutputCodePage);
        }
    }
    console.modesChanged = false;
}

bool terminalTakeInput(int timeoutMs) {
    enterRawConsole();
    if (terminalText.stdinIsTerminal)
        return WaitForSingleObject(console.input, static_cast<DWORD>(std::max(timeoutMs, 0))) ==
                   WAIT_OBJECT_0 &&
               takeConsoleKeys();
    return terminalTakeStdinBytes(timeoutMs);
}
