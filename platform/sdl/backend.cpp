// The SDL2 backend: a real window for mode 13h and, without a terminal, for the text console; the
// terminal for the console otherwise; keys, joysticks, the clock and the outside world.
//
// Everything runs on the program's own thread: input is only taken in backendWait, which sleeps in
// SDL_WaitEventTimeout or poll() until input arrives or the next thing is due (a deadline or a frame to
// show). This file holds backendWait, which hands the SDL backend's primitives to the presentation policy
// it shares with the web backend (platform/machine/present.h), and the backend's entry points; each part
// has its header: the clock and the end request (clock.h), the window's video (video.h), its events
// (input.h), the game port (gameport.h), the desktop under the window (desktop.h), the watch mode
// (watch.h), and the text console on the terminal (platform/terminal/terminal.h).
#include "platform/machine/backend.h"
#include "platform/display.h"
#include "platform/host/env.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"
#include "platform/machine/present.h"
#include "platform/record/recorder.h"
#include "platform/run.h"
#include "platform/sdl/clock.h"
#include "platform/sdl/desktop.h"
#include "platform/sdl/gameport.h"
#include "platform/sdl/input.h"
#include "platform/sdl/video.h"
#include "platform/sdl/watch.h"
#include "platform/terminal/terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// How long one sleep may last at most, so that a signal (which does not wake SDL's own wait) is noticed.
constexpr int64_t longestSleepUs = 100'000;
// With a joystick open SDL's wait polls every millisecond; the backend sleeps in steps of this instead.
constexpr int64_t joystickPollStepUs = 5'000;

struct WaitState {
    int64_t nextFrameCheckUs = 0; // start of the frame after the last look at the frame buffer
    bool windowJustMade = false;  // a window was made for graphics and no frame has been waited for since
    bool traceActivity = false;
    bool terminalNoteShown = false; // the terminal was told that the window comes after its question
    std::string stdoutTail;         // the end of what went to standard output, for a fatal error's window
};

WaitState waits;

// Takes the display's loss, or an end request that arrived, as an orderly end.
void takeSignals() {
    if (videoDisplayLost() && !orderlyEndRequested()) {
        requestOrderlyEndForLostDisplay();
        inputDelivered = true;
    }
    sdlTakeEndRequest();
}

// The console's pause between looks at a pipe: none once the program is to end.
bool pauseUnlessEnding(int64_t timeUs) {
    takeSignals();
    if (orderlyEndRequested()) return false;
    desktopSleepUs(timeUs);
    return true;
}

// True in a desktop session (where the window will show), by the desktop's own answer.
bool onDesktop() {
    bool session = false;
    desktopVideoDrivers(&session);
    return session;
}

// Keys come from standard input when no window takes them: the terminal, or a pipe or file not at its end.
bool stdinIsInput() {
    return !windowOpen() && !stdinAtEnd();
}

// Sleeps up to timeUs for the window's events on the desktop's own connection, after every event already
// there was taken; false when the desktop has none to sleep on (the wait goes through SDL).
bool waitForDesktopEvents(int64_t timeUs) {
    if (!desktopHasEventWait()) return false;
    // The sleep ends when it was to end: taking the events can take a while (the sticks' first look).
    const int64_t endUs = sdlNowUs() + timeUs;
    inputPumpEvents(nullptr);
    const int64_t restUs = endUs - sdlNowUs();
    if (restUs <= 0 || inputDelivered || videoDisplayLost()) return true;
    switch (desktopWaitForEvents(restUs)) {
    case DesktopWake::events:
        // Events are taken when they came; a sleep that ran out returns at once.
        if (!videoDisplayLost()) inputPumpEvents(nullptr);
        return true;
    case DesktopWake::timeOut:
        return true;
    case DesktopWake::unable:
        break;
    }
    return false;
}

// Sleeps up to timeUs (0: only looks) for input from the window or standard input.
void waitForInput(int64_t timeUs) {
    timeUs = std::max<int64_t>(timeUs, 0);
    int timeoutMs = static_cast<int>((timeUs + 999) / 1000);
    if (windowOpen() && !gamePortAnyStick() && waitForDesktopEvents(timeUs)) return;
    if (windowOpen()) {
        // SDL sleeps in whole milliseconds. Those are slept waiting for events; a rest under a millisecond
        // is slept after one look at the events, so that a frame start is met within tens of microseconds
        // rather than up to a millisecond late.
        int wholeMs = static_cast<int>(timeUs / 1000);
        if (wholeMs == 0 || gamePortAnyStick()) {
            inputPumpEvents(nullptr);
            if (timeUs == 0 || inputDelivered) return;
            if (wholeMs == 0) {
                desktopSleepUs(timeUs); // an end request ends it early
                return;
            }
            SDL_Delay(static_cast<Uint32>(std::min<int64_t>(wholeMs, joystickPollStepUs / 1000)));
            return;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, wholeMs) != 0) {
            inputPumpEvents(&event);
        } else {
            inputPumpEvents(nullptr); // SDL may have taken device changes without an event to return
        }
        return;
    }
    if (stdinIsInput()) {
        if (terminalTakeInput(timeoutMs)) inputDelivered = true;
        return;
    }
    if (timeoutMs > 0) desktopSleepUs(static_cast<int64_t>(timeoutMs) * 1000); // an end request ends it early
}

// A recording the settings file asks for: the recorder takes it as it starts, with KOR_RECORD winning.
void applyRecordSetting() {
    recordSetChoice(videoSettings().record);
}

// The frame during which a window was made ends as soon as the program waits for the next one: the
// clock moves on to that frame's start at once instead of sleeping out the rest of it. Making the window
// takes much of a frame, and the program's first picture comes a frame after its first wait for the
// retrace, so the picture appears a frame after the window rather than up to two. The program still
// sees every frame begin at a retrace; it only finds that opening the display took until one began.
void endFrameOfNewWindow(int64_t deadlineUs) {
    waits.windowJustMade = false;
    int64_t now = sdlNowUs();
    int64_t frameUs = displayFrameStartUs(1);
    if (deadlineUs <= now || deadlineUs - now > frameUs) return;
    sdlClockSkip(deadlineUs - now);
}

} // namespace

void backendStart(int, char**) {
    // The window's sessions may be recorded; watching one is not a session of its own.
    sessionControl = sdlWatching() ? nullptr : &recorderControl;
    sdlClockStart();
    waits.nextFrameCheckUs = 0; // the clock starts again
    waits.windowJustMade = false;
    waits.traceActivity = std::getenv(envTraceActivity) != nullptr;
    sdlCatchEndRequests();
    terminalStart(pauseUnlessEnding);
    videoStart();
    if (!sdlWatching()) applyRecordSetting();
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
    // Each line of standard output starts at the left edge, as a DOS program's text-mode output does (the
    // text screen takes a line feed alone as a step down).
    std::string shown;
    for (char c : waits.stdoutTail.substr(start)) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    videoTextWrite(7, shown.c_str());
    videoShowTextForKeyWait();
    // The error is on the text screen's window now (a test waits for this line, not for a time).
    backendNoteActivity("fatal error");
    int pressesBefore = keyPresses;
    while (!orderlyEndRequested() && keyPresses == pressesBefore)
        backendWait(waitForever, WaitKind::keyRead);
}

} // namespace

void backendStop(int status) {
    showFatalInWindow(status);
    videoShutDown();
    terminalRestore();
    sdlReleaseEndRequests();
}

int64_t backendNowUs() {
    return sdlNowUs();
}

namespace {

// The primitives of the one presentation policy (presentingWait).

bool showsGraphics() {
    return windowShows() == Shows::graphics;
}

void presentFrameAndStartSticks() {
    videoPresentFrame();
    // The sticks come up once the first frame is on show.
    gamePortStart();
}

void presentTextAndNotice(int64_t nowUs) {
    videoPresentTextIfChanged();
    videoEndNoticeIfDue(nowUs);
}

bool noKeyCanCome(WaitKind kind) {
    if (kind != WaitKind::keyRead || windowOpen() || stdinIsInput()) return false;
    // Nothing can ever deliver a key: no window and standard input is at its end.
    endAsInput();
    return true;
}

int64_t wakeByUs(int64_t nowUs) {
    int64_t until = nowUs + longestSleepUs;
    if (windowShows() == Shows::text) until = std::min(until, videoNextTextChangeUs(nowUs));
    if (videoNoticeEndUs() >= 0) until = std::min(until, videoNoticeEndUs());
    return until;
}

void sleepUntil(int64_t nowUs, int64_t untilUs) {
    waitForInput(untilUs - nowUs);
}

void lookOnce() {
    waitForInput(0);
    takeSignals();
}

const WaitHost sdlWaitHost = {
    .nowUs = sdlNowUs,
    .takeArrived = takeSignals,
    .showsGraphics = showsGraphics,
    .framePending = videoFramePending,
    .presentFrame = presentFrameAndStartSticks,
    .presentText = presentTextAndNotice,
    .inputImpossible = noKeyCanCome,
    .wakeByUs = wakeByUs,
    .sleep = sleepUntil,
    .look = lookOnce,
    .inputDelivered = &inputDelivered,
    .nextFrameLookUs = &waits.nextFrameCheckUs,
};

} // namespace

void backendWait(int64_t deadlineUs, WaitKind kind) {
    if (kind == WaitKind::keyRead || kind == WaitKind::peek) videoShowTextForKeyWait();
    if (kind == WaitKind::keyRead && stdinIsTerminal() && !windowOpen() && !waits.terminalNoteShown &&
        onDesktop()) {
        // The question is on the terminal while a player on a desktop may be looking for the window.
        std::fputs("kor: answer here; the window opens after the check\n", stderr);
        waits.terminalNoteShown = true;
    }
    if (kind == WaitKind::frame && waits.windowJustMade) endFrameOfNewWindow(deadlineUs);
    if (kind == WaitKind::keyRead || kind == WaitKind::time) waits.windowJustMade = false;
    presentingWait(sdlWaitHost, deadlineUs, kind);
}

bool backendDisplayAvailable() {
    return videoEnsure();
}

bool backendOpenDisplay() {
    waits.terminalNoteShown = true; // only a question before the window first opens needs the note
    bool made = !windowOpen();
    if (!videoOpenGraphics()) return false;
    waits.windowJustMade = made;
    return true;
}

void backendCloseDisplay() {
    videoCloseGraphics();
    waits.windowJustMade = false;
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

TextPlace backendConsolePlace() {
    if (consoleInWindow()) return TextPlace::screen;
    return stdoutIsTerminal() ? TextPlace::terminal : TextPlace::nowhere;
}

// Standard output never shows in the window while the program runs (only a fatal error's, after it has
// ended): it goes to the terminal or wherever standard output was sent.
TextPlace backendStdoutPlace() {
    return stdoutIsTerminal() ? TextPlace::terminal : TextPlace::nowhere;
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
    sdlReleaseEndRequests();
    hostHandOver(path, argv);
    // Still here: the program goes on (to report the failure), with signals handled as before.
    sdlCatchEndRequests();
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

namespace {
// The window's own options: its watch mode for session recordings.
constexpr PlatformOption WindowOptions[] = {
    {.name = "--watch",
     .leastFollowing = 1,
     .help = "  --watch FILE [FOLDER] [--from SECONDS] [--paused]\n"
             "              play the session recording FILE in the window; Space pauses, Right or . steps a\n"
             "              picture, 1 2 4 set the speed, Esc or Q quits (see docs/replay.md)\n",
     .run = platformWatch},
};
} // namespace

std::span<const PlatformOption> backendOptions() {
    return WindowOptions;
}

void backendIoAccess() {
    // Port accesses take real time here; nothing to count.
}
