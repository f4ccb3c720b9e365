// The SDL2 backend: a real window for mode 13h and, without a terminal, for the text console; the
// terminal for the console otherwise; keys, joysticks, the clock and the outside world.
//
// One SDL window serves both the graphics screen and the in-window text console. Everything runs on the
// program's own thread: input is only taken in backendWait, which sleeps in SDL_WaitEventTimeout or
// poll() until input arrives or the next thing is due (a deadline or a frame to show).
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "platform/sdl/keymap.h"
#include "platform/textscreen.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// ---- Clock and signals -------------------------------------------------------------------------------

Clock::time_point startTime = Clock::now();
volatile std::sig_atomic_t signalRaised = 0;
constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction savedSignalActions[3];
bool signalsInstalled = false;

void onSignal(int) {
    signalRaised = 1;
}

// How long one sleep may last at most, so that a signal (which does not wake SDL's own wait) is noticed.
constexpr int64_t longestSleepUs = 100'000;
// With a joystick open SDL's wait polls every millisecond; the backend sleeps in steps of this instead.
constexpr int64_t joystickPollStepUs = 5'000;
// How long the rest of a terminal escape sequence may take to arrive before a lone ESC is the Esc key.
constexpr int escapeSequenceWaitMs = 30;

void installSignalHandlers() {
    if (signalsInstalled) return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a poll() in progress returns at once
    for (int i = 0; i < 3; ++i)
        sigaction(handledSignals[i], &action, &savedSignalActions[i]);
    signalsInstalled = true;
}

void restoreSignalHandlers() {
    if (!signalsInstalled) return;
    for (int i = 0; i < 3; ++i)
        sigaction(handledSignals[i], &savedSignalActions[i], nullptr);
    signalsInstalled = false;
}

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - startTime).count();
}

// Start of frame k: frames begin at 70.086 Hz from the start of the program.
int64_t frameStartUs(int64_t k) {
    return static_cast<int64_t>(std::ceil(k * 1e6 / frameRateHz));
}

int64_t frameStartAfter(int64_t timeUs) {
    auto k = static_cast<int64_t>(std::floor(timeUs * frameRateHz / 1e6));
    while (frameStartUs(k) <= timeUs)
        ++k;
    return frameStartUs(k);
}

// ---- Terminal ----------------------------------------------------------------------------------------

bool stdinIsTerminal = false;
bool stdoutIsTerminal = false;
bool terminalRaw = false;
termios savedTermios{};
bool stdinAtEnd = false;
std::string terminalBytes; // read but not yet decoded
int shownConsoleColour = -1;
bool consoleColourChanged = false;

// Keys are read one by one without echo; Ctrl-C still raises SIGINT, and output processing stays on.
void enterRawTerminal() {
    if (!stdinIsTerminal || terminalRaw) return;
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return; // in the background: leave the terminal alone
    termios settings{};
    if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
    savedTermios = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) terminalRaw = true;
}

void restoreTerminal() {
    if (consoleColourChanged && stdoutIsTerminal) {
        std::fputs("\x1b[0m", stdout);
        consoleColourChanged = false;
        shownConsoleColour = -1;
    }
    std::fflush(stdout);
    if (terminalRaw) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
    terminalRaw = false;
}

void writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// ---- Window ------------------------------------------------------------------------------------------

enum class Shows { nothing, text, graphics };

bool videoTried = false;
bool videoUp = false;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* frameTexture = nullptr; // 320x200
SDL_Texture* textTexture = nullptr;  // 640x200
Shows shows = Shows::nothing;

uint8_t shownFrame[screenBytes];
uint8_t shownDac[768];
bool presentForced = false;   // show the frame at the next frame start even if unchanged
int64_t nextFrameCheckUs = 0; // start of the frame after the last look at the frame buffer
TextScreen textScreen;
bool textDirty = false;
int64_t lastTextPresentUs = -1'000'000;

bool traceFirstFrame = false;
bool firstFrameTraced = false;
bool firstVisibleFrameTraced = false;
bool traceActivity = false;

bool inputDelivered = false;

// ---- Game port ---------------------------------------------------------------------------------------

struct GamePortStick {
    SDL_JoystickID id; // -1: none
    SDL_GameController* controller;
    SDL_Joystick* joystick;
};
GamePortStick sticks[2] = {{-1, nullptr, nullptr}, {-1, nullptr, nullptr}};
bool portShownPresent = false;
uint32_t portShownCounts[4] = {};
uint8_t portShownButtons = 0;

// One-shot time of an axis: the full travel of the stick spans 300 to 7800 timer counts, so that a
// centred stick reads about 250 of the reader's 0-511.
uint32_t axisCount(int16_t position) {
    constexpr int32_t lowest = 300;
    constexpr int32_t span = 7500;
    return static_cast<uint32_t>(lowest + (static_cast<int32_t>(position) + 32768) * span / 65535);
}

bool anyStickOpen() {
    return sticks[0].id >= 0 || sticks[1].id >= 0;
}

void updateGamePort(bool force) {
    uint32_t counts[4] = {};
    uint8_t buttons = 0;
    for (int i = 0; i < 2; ++i) {
        const GamePortStick& stick = sticks[i];
        if (stick.id < 0) continue;
        int16_t x = 0;
        int16_t y = 0;
        bool first = false;
        bool second = false;
        if (stick.controller != nullptr) {
            x = SDL_GameControllerGetAxis(stick.controller, SDL_CONTROLLER_AXIS_LEFTX);
            y = SDL_GameControllerGetAxis(stick.controller, SDL_CONTROLLER_AXIS_LEFTY);
            first = SDL_GameControllerGetButton(stick.controller, SDL_CONTROLLER_BUTTON_A) != 0;
            second = SDL_GameControllerGetButton(stick.controller, SDL_CONTROLLER_BUTTON_B) != 0;
            counts[2 * i] = axisCount(x);
            counts[2 * i + 1] = axisCount(y);
        } else {
            int axes = SDL_JoystickNumAxes(stick.joystick);
            int buttonCount = SDL_JoystickNumButtons(stick.joystick);
            if (axes > 0) counts[2 * i] = axisCount(SDL_JoystickGetAxis(stick.joystick, 0));
            if (axes > 1) counts[2 * i + 1] = axisCount(SDL_JoystickGetAxis(stick.joystick, 1));
            first = buttonCount > 0 && SDL_JoystickGetButton(stick.joystick, 0) != 0;
            second = buttonCount > 1 && SDL_JoystickGetButton(stick.joystick, 1) != 0;
        }
        if (first) buttons |= static_cast<uint8_t>(1 << (2 * i));
        if (second) buttons |= static_cast<uint8_t>(2 << (2 * i));
    }
    bool present = anyStickOpen();
    if (!force && present == portShownPresent && buttons == portShownButtons &&
        std::memcmp(counts, portShownCounts, sizeof counts) == 0)
        return;
    portShownPresent = present;
    portShownButtons = buttons;
    std::memcpy(portShownCounts, counts, sizeof counts);
    gamePortSet(present, counts, buttons);
    inputDelivered = true;
}

void openStick(int deviceIndex) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0 || sticks[0].id == id || sticks[1].id == id) return;
    GamePortStick* slot = sticks[0].id < 0 ? &sticks[0] : sticks[1].id < 0 ? &sticks[1] : nullptr;
    if (slot == nullptr) return; // the game port takes two sticks
    if (SDL_IsGameController(deviceIndex)) {
        slot->controller = SDL_GameControllerOpen(deviceIndex);
        if (slot->controller != nullptr) slot->joystick = SDL_GameControllerGetJoystick(slot->controller);
    } else {
        slot->joystick = SDL_JoystickOpen(deviceIndex);
    }
    if (slot->joystick == nullptr) {
        *slot = {-1, nullptr, nullptr};
        return;
    }
    slot->id = id;
    updateGamePort(false);
}

void closeStick(GamePortStick* stick) {
    if (stick->controller != nullptr) {
        SDL_GameControllerClose(stick->controller);
    } else if (stick->joystick != nullptr) {
        SDL_JoystickClose(stick->joystick);
    }
    *stick = {-1, nullptr, nullptr};
}

void stickRemoved(SDL_JoystickID id) {
    for (GamePortStick& stick : sticks)
        if (stick.id == id) closeStick(&stick);
    updateGamePort(false);
}

// ---- SDL set-up --------------------------------------------------------------------------------------

bool ensureVideo() {
    if (videoTried) return videoUp;
    videoTried = true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the backend turns signals into an orderly end itself
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const char* chosenDriver = std::getenv("SDL_VIDEODRIVER");
    bool chosen = chosenDriver != nullptr && *chosenDriver != 0;
    // Without a desktop session only the console's own display can show a window.
    if (!chosen && std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm");
    videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // SDL falls back to drivers that show nothing; they count only when asked for by name.
    const char* driver = videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
    if (videoUp && !chosen && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoUp = false;
    }
    if (videoUp && SDL_GetNumVideoDisplays() < 1) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoUp = false;
    }
    // Sticks are only read in graphics mode; SDL reports the attached ones as added devices.
    if (videoUp) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    return videoUp;
}

void destroyWindow() {
    if (textTexture != nullptr) SDL_DestroyTexture(textTexture);
    if (frameTexture != nullptr) SDL_DestroyTexture(frameTexture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window);
    }
    textTexture = frameTexture = nullptr;
    renderer = nullptr;
    window = nullptr;
    shows = Shows::nothing;
}

void shutDownSdl() {
    destroyWindow();
    for (GamePortStick& stick : sticks)
        closeStick(&stick);
    if (videoTried) SDL_Quit();
    videoTried = videoUp = false;
    if (portShownPresent) updateGamePort(true);
}

// The destination of the picture: the largest 4:3 rectangle that fits the window, centred.
SDL_Rect pictureRect() {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_Rect rect{0, 0, width, height};
    if (static_cast<int64_t>(width) * 3 > static_cast<int64_t>(height) * 4) {
        rect.w = height * 4 / 3;
    } else {
        rect.h = width * 3 / 4;
    }
    rect.x = (width - rect.w) / 2;
    rect.y = (height - rect.h) / 2;
    return rect;
}

void drawWindow() {
    if (renderer == nullptr) return;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Texture* texture = shows == Shows::graphics ? frameTexture
                           : shows == Shows::text   ? textTexture
                                                    : nullptr;
    if (texture != nullptr) {
        SDL_Rect rect = pictureRect();
        SDL_RenderCopy(renderer, texture, nullptr, &rect);
    }
    SDL_RenderPresent(renderer);
}

bool ensureWindow() {
    if (window != nullptr) return true;
    if (!ensureVideo()) return false;
    window = SDL_CreateWindow("KORVANTHELM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                              SDL_WINDOW_RESIZABLE);
    if (window == nullptr) return false;
    SDL_SetWindowMinimumSize(window, 320, 240);
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer != nullptr) {
        frameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         screenWidth, screenHeight);
        textTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        textPixelWidth, textPixelHeight);
    }
    if (frameTexture == nullptr || textTexture == nullptr) {
        destroyWindow();
        return false;
    }
    SDL_SetTextureScaleMode(frameTexture, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(textTexture, SDL_ScaleModeNearest);
    SDL_StartTextInput();
    drawWindow();
    return true;
}

// ---- Presentation ------------------------------------------------------------------------------------

bool frameChanged() {
    return std::memcmp(videoMemory(), shownFrame, screenBytes) != 0 ||
           std::memcmp(displayDac(), shownDac, sizeof shownDac) != 0;
}

// Turns the palette indices into colours through the DAC, as the VGA does while it scans the picture out.
void presentFrame() {
    machineTakeFrameDirty();
    std::memcpy(shownFrame, videoMemory(), screenBytes);
    std::memcpy(shownDac, displayDac(), sizeof shownDac);
    presentForced = false;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        uint32_t rgb = 0;
        for (int c = 0; c < 3; ++c) {
            uint32_t component = shownDac[3 * i + c] & 0x3F;
            rgb = rgb << 8 | component << 2 | component >> 4;
        }
        colours[i] = 0xFF000000 | rgb;
    }
    void* pixels = nullptr;
    int pitch = 0;
    bool visible = false;
    if (SDL_LockTexture(frameTexture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < screenHeight; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
            const uint8_t* in = shownFrame + y * screenWidth;
            uint32_t any = 0;
            for (int x = 0; x < screenWidth; ++x)
                any |= out[x] = colours[in[x]];
            visible = visible || (any & 0xFFFFFF) != 0;
        }
        SDL_UnlockTexture(frameTexture);
    }
    drawWindow();
    if (traceFirstFrame && !firstFrameTraced) {
        std::fprintf(stderr, "kor: first frame presented at %lld us\n", static_cast<long long>(nowUs()));
        firstFrameTraced = true;
    }
    if (traceFirstFrame && visible && !firstVisibleFrameTraced) {
        std::fprintf(stderr, "kor: first visible frame presented at %lld us\n",
                     static_cast<long long>(nowUs()));
        firstVisibleFrameTraced = true;
    }
}

void presentText() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(textTexture, nullptr, &pixels, &pitch) == 0) {
        textScreenRender(textScreen, static_cast<uint32_t*>(pixels), pitch / 4, true);
        SDL_UnlockTexture(textTexture);
    }
    drawWindow();
    textDirty = false;
    lastTextPresentUs = nowUs();
}

// The console goes to the window when there is no terminal to type on and a window can be opened.
bool consoleInWindow() {
    return !stdinIsTerminal && ensureVideo();
}

bool ensureTextWindow() {
    if (shows == Shows::text) return true;
    if (shows == Shows::graphics) return false; // text written in graphics mode is kept for later
    if (!ensureWindow()) return false;
    shows = Shows::text;
    textDirty = true;
    return true;
}

// ---- Input -------------------------------------------------------------------------------------------

void pushKey(const KeyBytes& keyBytes, uint8_t character) {
    for (int i = 0; i < keyBytes.count; ++i)
        keyboardControllerPush(keyBytes.bytes[i], i == keyBytes.count - 1 ? character : 0);
    if (keyBytes.count > 0) inputDelivered = true;
}

bool isControlKey(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_TAB:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
        return true;
    default:
        return false;
    }
}

void orderlyEnd() {
    requestOrderlyEnd();
    inputDelivered = true;
}

void handleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        orderlyEnd();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
        drawWindow();
        break;
    default:
        break;
    }
}

// Handles a batch of events taken together, so that a key press meets the text it typed: SDL sends the
// SDL_TEXTINPUT of a key right after its SDL_KEYDOWN.
void handleEvents(SDL_Event* events, int count) {
    bool sticksMoved = false;
    for (int i = 0; i < count; ++i) {
        const SDL_Event& event = events[i];
        switch (event.type) {
        case SDL_QUIT:
            orderlyEnd();
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN: {
            SDL_Scancode scancode = event.key.keysym.scancode;
            uint8_t character = 0;
            if (i + 1 < count && events[i + 1].type == SDL_TEXTINPUT) {
                if (!isControlKey(scancode)) character = cp437FromUtf8(events[i + 1].text.text);
                ++i;
            }
            pushKey(scancodeKeyBytes(scancode, true), character);
            break;
        }
        case SDL_KEYUP:
            pushKey(scancodeKeyBytes(event.key.keysym.scancode, false), 0);
            break;
        case SDL_JOYDEVICEADDED:
            openStick(event.jdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            stickRemoved(event.jdevice.which);
            break;
        case SDL_JOYAXISMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        case SDL_JOYHATMOTION:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            sticksMoved = true;
            break;
        default:
            break;
        }
    }
    if (sticksMoved) updateGamePort(false);
}

// Takes every event waiting (the first one may have been taken by a wait already).
void pumpEvents(const SDL_Event* first) {
    constexpr int batchSize = 64;
    SDL_Event events[batchSize];
    int count = 0;
    if (first != nullptr) events[count++] = *first;
    for (;;) {
        while (count < batchSize && SDL_PollEvent(&events[count]) != 0)
            ++count;
        if (count == 0) return;
        // Keep a key press that ends the batch together with the text that follows it.
        int handled = count;
        if (count == batchSize && events[count - 1].type == SDL_KEYDOWN) --handled;
        handleEvents(events, handled);
        int kept = count - handled;
        if (kept > 0) events[0] = events[handled];
        if (count < batchSize) return;
        count = kept;
    }
}

void pushTerminalKey(const TerminalKey& key) {
    if (key.scanCode == 0) return; // a character without a key of the PC keyboard
    if (key.extended) keyboardControllerPush(0xE0);
    keyboardControllerPush(key.scanCode, key.character);
    if (key.extended) keyboardControllerPush(0xE0);
    keyboardControllerPush(static_cast<uint8_t>(key.scanCode | 0x80));
    inputDelivered = true;
}

void decodeTerminalBytes(bool complete) {
    while (!terminalBytes.empty()) {
        if (terminalBytes[0] == 0x03) { // Ctrl-C while the terminal does not raise SIGINT for it
            terminalBytes.erase(0, 1);
            orderlyEnd();
            continue;
        }
        TerminalKey key{};
        int used = decodeTerminalKey(reinterpret_cast<const uint8_t*>(terminalBytes.data()),
                                     static_cast<int>(terminalBytes.size()), complete, &key);
        if (used == 0) return;
        terminalBytes.erase(0, static_cast<size_t>(used));
        pushTerminalKey(key);
    }
}

// Keys come from standard input when no window takes them: the terminal, or a pipe or file.
bool stdinIsInput() {
    return window == nullptr && !stdinAtEnd;
}

bool readStdin(int timeoutMs) {
    pollfd descriptor{STDIN_FILENO, POLLIN, 0};
    if (poll(&descriptor, 1, timeoutMs) <= 0) return false;
    char buffer[256];
    ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        terminalBytes.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        stdinAtEnd = true;
    }
    return true;
}

// Waits up to timeoutMs for standard input and turns what came into keys.
void takeStdin(int timeoutMs) {
    enterRawTerminal();
    readStdin(timeoutMs);
    decodeTerminalBytes(false);
    if (!terminalBytes.empty()) { // the beginning of an escape sequence: give the rest a moment
        while (!terminalBytes.empty() && readStdin(escapeSequenceWaitMs))
            decodeTerminalBytes(false);
        decodeTerminalBytes(true);
    }
}

void takeSignals() {
    if (signalRaised == 0) return;
    signalRaised = 0;
    orderlyEnd();
}

// Sleeps up to timeUs (0: only looks) for input from the window or standard input.
void waitForInput(int64_t timeUs) {
    int timeoutMs = static_cast<int>((std::max<int64_t>(timeUs, 0) + 999) / 1000);
    if (window != nullptr) {
        if (timeoutMs == 0 || anyStickOpen()) {
            pumpEvents(nullptr);
            if (timeoutMs > 0 && !inputDelivered)
                SDL_Delay(static_cast<Uint32>(std::min<int64_t>(timeoutMs, joystickPollStepUs / 1000)));
            return;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeoutMs) != 0) {
            pumpEvents(&event);
        } else {
            pumpEvents(nullptr); // SDL may have taken device changes without an event to return
        }
        return;
    }
    if (stdinIsInput()) {
        takeStdin(timeoutMs);
        return;
    }
    if (timeoutMs > 0) poll(nullptr, 0, timeoutMs); // a signal ends it early
}

} // namespace

void backendStart(int, char**) {
    startTime = Clock::now();
    stdinIsTerminal = isatty(STDIN_FILENO) != 0;
    stdoutIsTerminal = isatty(STDOUT_FILENO) != 0;
    traceFirstFrame = std::getenv("KOR_TRACE_FIRST_FRAME") != nullptr;
    traceActivity = std::getenv("KOR_TRACE_ACTIVITY") != nullptr;
    signalRaised = 0;
    installSignalHandlers();
    enterRawTerminal();
    textScreenClear(&textScreen);
    updateGamePort(true); // no stick until SDL reports one
}

void backendStop(int /*status*/) {
    shutDownSdl();
    restoreTerminal();
    restoreSignalHandlers();
}

int64_t backendNowUs() {
    return nowUs();
}

void backendWait(int64_t deadlineUs, WaitKind kind) {
    inputDelivered = false;
    bool takesInput = kind == WaitKind::keyRead || kind == WaitKind::peek || kind == WaitKind::poll;
    if ((kind == WaitKind::keyRead || kind == WaitKind::peek) && shows == Shows::nothing && consoleInWindow())
        ensureTextWindow();
    const int64_t entryUs = nowUs();
    if (kind == WaitKind::poll) deadlineUs = std::min(deadlineUs, entryUs + 1000);
    // The program does not run while it waits, so one look at the frame buffer per wait is enough: at the
    // first frame start within the wait, and only if something is there to show.
    bool frameLooked = false;
    bool inputLooked = false;
    bool framePending = shows == Shows::graphics && (presentForced || frameChanged());
    for (;;) {
        takeSignals();
        int64_t now = nowUs();
        if (shows == Shows::graphics && !frameLooked && now >= nextFrameCheckUs) {
            if (framePending) presentFrame();
            nextFrameCheckUs = frameStartAfter(now);
            frameLooked = true;
        }
        if (shows == Shows::text && textDirty) presentText();
        if (orderlyEndRequested()) return;
        if (takesInput && inputDelivered) return;
        if (kind == WaitKind::peek || (now >= deadlineUs && takesInput && !inputLooked)) {
            // A peek only looks (its deadline is now), and so does an input wait whose time is up.
            waitForInput(0);
            takeSignals();
            return;
        }
        if (now >= deadlineUs) return;
        if (kind == WaitKind::keyRead && window == nullptr && !stdinIsInput()) {
            // Nothing can ever deliver a key: no window and standard input is at its end.
            orderlyEnd();
            return;
        }
        int64_t until = std::min(deadlineUs, now + longestSleepUs);
        if (shows == Shows::graphics && !frameLooked && framePending)
            until = std::min(until, nextFrameCheckUs);
        waitForInput(until - now);
        inputLooked = true;
    }
}

bool backendDisplayAvailable() {
    return ensureVideo();
}

bool backendOpenDisplay() {
    if (!ensureWindow()) return false;
    shows = Shows::graphics;
    presentForced = true;
    SDL_RaiseWindow(window);
    return true;
}

void backendCloseDisplay() {
    // Back to the text mode: the text screen starts blank, and the window returns when text needs it.
    destroyWindow();
    textScreenClear(&textScreen);
    textDirty = false;
}

void backendDacWritten(int, int) {
    // The DAC is compared with the one last shown at each frame start; nothing to do here.
}

void backendConsoleClear() {
    if (consoleInWindow()) {
        textScreenClear(&textScreen);
        textDirty = true;
        if (ensureTextWindow() && nowUs() - lastTextPresentUs >= 14'000) presentText();
        return;
    }
    if (stdoutIsTerminal) {
        writeOut("\x1b[0m\x1b[2J\x1b[H");
        shownConsoleColour = -1;
    }
}

void backendConsoleWrite(int colour, const char* text) {
    if (consoleInWindow()) {
        textScreenWrite(&textScreen, colour, text);
        textDirty = true;
        // Show it at once unless text came within the last frame; the next wait shows the rest.
        if (ensureTextWindow() && nowUs() - lastTextPresentUs >= 14'000) presentText();
        return;
    }
    std::string out;
    terminalConsoleText(colour, text, stdoutIsTerminal, &shownConsoleColour, &out);
    if (stdoutIsTerminal) consoleColourChanged = true;
    writeOut(out);
}

void backendStdout(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void backendExecRefused(const char* const* /*argv*/) {}

int backendExec(const char* path, const char* const* argv) {
    std::fflush(stdout);
    std::fflush(stderr);
    shutDownSdl();
    restoreTerminal();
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
    if (traceActivity) std::fprintf(stderr, "kor: %s at %lld us\n", label, static_cast<long long>(nowUs()));
}

void backendIoAccess() {
    // Port accesses take real time here; nothing to count.
}
