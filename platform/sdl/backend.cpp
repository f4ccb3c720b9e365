// The SDL2 backend: a real window for mode 13h and, without a terminal, for the text console; the
// terminal for the console otherwise; keys, joysticks, the clock and the outside world.
//
// Everything runs on the program's own thread: input is only taken in backendWait, which sleeps in
// SDL_WaitEventTimeout or poll() until input arrives or the next thing is due (a deadline or a frame to
// show). This file holds the clock, the signals and the wait loop; internal.h lists the other parts.
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "platform/sdl/internal.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <string>
#include <unistd.h>

bool inputDelivered = false;
int keyPresses = 0;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int handledSignalCount = static_cast<int>(std::size(handledSignals));

// How long one sleep may last at most, so that a signal (which does not wake SDL's own wait) is noticed.
constexpr int64_t longestSleepUs = 100'000;
// With a joystick open SDL's wait polls every millisecond; the backend sleeps in steps of this instead.
constexpr int64_t joystickPollStepUs = 5'000;

struct WaitState {
    Clock::time_point startTime = Clock::now();
    struct sigaction savedSignalActions[handledSignalCount] = {};
    bool signalsInstalled = false;
    int64_t nextFrameCheckUs = 0; // start of the frame after the last look at the frame buffer
    bool traceActivity = false;
    bool terminalNoteShown = false; // the terminal was told that the window comes after its question
    std::string stdoutTail;         // the end of what went to standard output, for a fatal error's window
};

WaitState waits;
volatile std::sig_atomic_t signalRaised = 0;

void onSignal(int) {
    signalRaised = 1;
}

void installSignalHandlers() {
    if (waits.signalsInstalled) return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a poll() in progress returns at once
    for (int i = 0; i < handledSignalCount; ++i)
        sigaction(handledSignals[i], &action, &waits.savedSignalActions[i]);
    waits.signalsInstalled = true;
}

void restoreSignalHandlers() {
    if (!waits.signalsInstalled) return;
    for (int i = 0; i < handledSignalCount; ++i)
        sigaction(handledSignals[i], &waits.savedSignalActions[i], nullptr);
    waits.signalsInstalled = false;
}

void takeSignals() {
    if (signalRaised == 0) return;
    signalRaised = 0;
    orderlyEnd();
}

// Sleeps up to timeUs (0: only looks) for input from the window or standard input.
void waitForInput(int64_t timeUs) {
    int timeoutMs = static_cast<int>((std::max<int64_t>(timeUs, 0) + 999) / 1000);
    if (windowOpen()) {
        if (timeoutMs == 0 || gamePortAnyStick()) {
            inputPumpEvents(nullptr);
            if (timeoutMs > 0 && !inputDelivered)
                SDL_Delay(static_cast<Uint32>(std::min<int64_t>(timeoutMs, joystickPollStepUs / 1000)));
            return;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeoutMs) != 0) {
            inputPumpEvents(&event);
        } else {
            inputPumpEvents(nullptr); // SDL may have taken device changes without an event to return
        }
        return;
    }
    if (stdinIsInput()) {
        terminalTakeInput(timeoutMs);
        return;
    }
    if (timeoutMs > 0) poll(nullptr, 0, timeoutMs); // a signal ends it early
}

} // namespace

int64_t sdlNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - waits.startTime).count();
}

void orderlyEnd() {
    requestOrderlyEnd();
    inputDelivered = true;
}

bool sdlEndPending() {
    takeSignals();
    return orderlyEndRequested();
}

void sdlSleepMs(int ms) {
    poll(nullptr, 0, ms);
}

namespace {

// A recording the settings file asks for: it stands in for KOR_RECORD, which wins when set (the recorder
// reads the variable once the backend is up).
void applyRecordSetting() {
    const std::string& record = videoSettings().record;
    if (!record.empty() && std::getenv("KOR_RECORD") == nullptr) setenv("KOR_RECORD", record.c_str(), 0);
}

} // namespace

void backendStart(int, char**) {
    waits.startTime = Clock::now();
    waits.traceActivity = std::getenv("KOR_TRACE_ACTIVITY") != nullptr;
    signalRaised = 0;
    installSignalHandlers();
    terminalStart();
    videoStart();
    applyRecordSetting();
    gamePortUpdate(true); // no stick until SDL reports one
}

namespace {

// A program that ends with an error while its standard output goes nowhere the player looks (a desktop
// launcher) shows that output in the window until a key or the window's close.
void showFatalInWindow(int status) {
    if (status == 0 || stdoutIsTerminal() || waits.stdoutTail.empty() || orderlyEndRequested()) return;
    if (!videoEnsure()) return;
    videoCloseGraphics();
    size_t start = waits.stdoutTail.find_first_not_of('\n');
    if (start == std::string::npos) return;
    videoTextWrite(7, waits.stdoutTail.c_str() + start);
    videoShowTextForKeyWait();
    int pressesBefore = keyPresses;
    while (!orderlyEndRequested() && keyPresses == pressesBefore)
        backendWait(waitForever, WaitKind::keyRead);
}

} // namespace

void backendStop(int status) {
    showFatalInWindow(status);
    videoShutDown();
    terminalRestore();
    restoreSignalHandlers();
}

int64_t backendNowUs() {
    return sdlNowUs();
}

void backendWait(int64_t deadlineUs, WaitKind kind) {
    inputDelivered = false;
    bool takesInput = kind == WaitKind::keyRead || kind == WaitKind::peek || kind == WaitKind::poll;
    if (kind == WaitKind::keyRead || kind == WaitKind::peek) videoShowTextForKeyWait();
    if (kind == WaitKind::keyRead && stdinIsTerminal() && !windowOpen() && !waits.terminalNoteShown &&
        (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr)) {
        // The question is on the terminal while a player on a desktop may be looking for the window.
        std::fputs("kor: answer here; the window opens after the check\n", stderr);
        waits.terminalNoteShown = true;
    }
    const int64_t entryUs = sdlNowUs();
    if (kind == WaitKind::poll) deadlineUs = std::min(deadlineUs, entryUs + 1000);
    // The program does not run while it waits, so one look at the frame buffer per wait is enough: at the
    // first frame start within the wait, and only if something is there to show.
    bool frameLooked = false;
    bool inputLooked = false;
    bool framePending = videoFramePending();
    for (;;) {
        takeSignals();
        int64_t now = sdlNowUs();
        bool graphics = windowShows() == Shows::graphics;
        if (graphics && !frameLooked && now >= waits.nextFrameCheckUs) {
            if (framePending) videoPresentFrame();
            waits.nextFrameCheckUs = displayNextFrameStartUs(now);
            frameLooked = true;
        }
        videoPresentTextIfChanged();
        if (orderlyEndRequested()) return;
        if (takesInput && inputDelivered) return;
        if (kind == WaitKind::peek || (now >= deadlineUs && takesInput && !inputLooked)) {
            // A peek only looks (its deadline is now), and so does an input wait whose time is up.
            waitForInput(0);
            takeSignals();
            return;
        }
        if (now >= deadlineUs) return;
        if (kind == WaitKind::keyRead && !windowOpen() && !stdinIsInput()) {
            // Nothing can ever deliver a key: no window and standard input is at its end.
            orderlyEnd();
            return;
        }
        int64_t until = std::min(deadlineUs, now + longestSleepUs);
        if (graphics && !frameLooked && framePending) until = std::min(until, waits.nextFrameCheckUs);
        if (windowShows() == Shows::text) until = std::min(until, videoNextTextChangeUs(now));
        waitForInput(until - now);
        inputLooked = true;
    }
}

bool backendDisplayAvailable() {
    return videoEnsure();
}

bool backendOpenDisplay() {
    waits.terminalNoteShown = true; // only a question before the window first opens needs the note
    return videoOpenGraphics();
}

void backendCloseDisplay() {
    videoCloseGraphics();
}

void backendDacWritten(int, int) {
    // The window compares the DAC with the one it showed last at each frame start.
}

void backendConsoleClear() {
    if (consoleInWindow()) {
        videoTextClear();
    } else {
        terminalConsoleClear();
    }
}

void backendConsoleWrite(int colour, const char* text) {
    if (consoleInWindow()) {
        videoTextWrite(colour, text);
    } else {
        terminalConsoleWrite(colour, text);
    }
}

void backendStdout(const char* text) {
    if (!stdoutIsTerminal()) {
        constexpr size_t kept = 1600; // the last twenty lines of the text screen, roughly
        waits.stdoutTail += text;
        if (waits.stdoutTail.size() > kept) waits.stdoutTail.erase(0, waits.stdoutTail.size() - kept);
    }
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void backendExecRefused(const char* const* /*argv*/) {}

int backendExec(const char* path, const char* const* argv) {
    std::fflush(stdout);
    std::fflush(stderr);
    videoShutDown();
    terminalRestore();
    restoreSignalHandlers();
    execv(path, const_cast<char* const*>(argv));
    // Still here: the program goes on (to report the failure), with signals handled as before.
    installSignalHandlers();
    return -1;
}

uint32_t backendTime() {
    return static_cast<uint32_t>(std::time(nullptr));
}

void backendNoteActivity(const char* label) {
    if (waits.traceActivity)
        std::fprintf(stderr, "kor: %s at %lld us, %lld frames presented\n", label,
                     static_cast<long long>(sdlNowUs()), static_cast<long long>(videoFramesPresented()));
}

void backendIoAccess() {
    // Port accesses take real time here; nothing to count.
}
