// The web backend: the program runs in a browser tab, built with Emscripten.
//
// The program keeps its plain blocking code: every wait suspends the WebAssembly stack (ASYNCIFY) on a
// promise that the page resolves when the deadline comes or a key arrives, so the tab sleeps while
// nothing happens. The page (platform/web/page/) owns the canvas, the key listeners, the game folder in
// IndexedDB and the navigation between the programs; this file talks to it through the korWeb object of
// korweb.js. Presentation happens only at frame starts and only when the frame buffer or the DAC
// changed, as with the real window.
#include "platform/machine/backend.h"
#include "platform/display.h"
#include "platform/machine/machine.h"
#include "platform/machine/present.h"
#include "platform/pc/cp437.h"
#include "platform/pc/textscreen.h"
#include "platform/run.h"
#include "platform/web/keymap.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// ---- The page ---------------------------------------------------------------------------------------------

// Sleeps until ms have passed or input arrived (ms < 0: until input only).
EM_ASYNC_JS(void, webSleep, (double ms), { await korWeb.sleep(ms); });
// Takes the oldest key event: 0 none, 1 pressed (or repeated), 2 released. code receives its
// KeyboardEvent.code, character the character the layout typed (empty for none).
EM_JS(int, webTakeKey, (char* code, int codeSize, char* character, int characterSize), {
    const event = korWeb.takeKey();
    if (!event) return 0;
    stringToUTF8(event.code, code, codeSize);
    stringToUTF8(event.character, character, characterSize);
    return event.down ? 1 : 2;
});
// Shows width x height pixels (RGBA bytes in memory order) in the canvas; picture is set for a graphics
// frame with something lit on it (the page notes when the first one came).
EM_JS(void, webShow, (const uint8_t* pixels, int width, int height, int picture),
      { korWeb.show(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height, picture != 0); });
// The first two gamepads: axes receives x and y of each (-1 to 1), buttons bit 2i the first and bit 2i+1
// the second button of pad i. Returns how many pads are connected (at most 2).
EM_JS(int, webReadGamepads, (double* axes, int* buttons), { return korWeb.readGamepads(axes, buttons); });
// Seconds since 1970 on the page's clock (which a test may fix).
EM_JS(double, webClockSeconds, (), { return korWeb.clockSeconds(); });
EM_JS(void, webNoteActivity, (const char* label), { korWeb.noteActivity(UTF8ToString(label)); });
EM_JS(void, webStdout, (const char* text), { korWeb.stdout(UTF8ToString(text)); });
EM_JS(void, webEnded, (int status), { korWeb.ended(status); });
// Writes the game folder to IndexedDB, then loads the web build of program with the arguments (a list
// of NUL-terminated texts ending with an empty one). Returns 0 when the page has no such program;
// otherwise the page goes away and this never returns.
EM_ASYNC_JS(int, webExec, (const char* program, const char* argumentList), {
    const list = [];
    for (let at = argumentList; HEAPU8[at] != 0; at += lengthBytesUTF8(list[list.length - 1]) + 1)
        list.push(UTF8ToString(at));
    return await korWeb.exec(UTF8ToString(program), list);
});

namespace {

// ---- Clock ------------------------------------------------------------------------------------------------

double startMs = emscripten_get_now();

int64_t nowUs() {
    return static_cast<int64_t>((emscripten_get_now() - startMs) * 1000.0);
}

// ---- Presentation -----------------------------------------------------------------------------------------

Shows shows = Shows::text;
ShownFrame shown;
int64_t nextFrameCheckUs = 0; // start of the frame after the last look at the frame buffer
ShownText shownText;          // the page draws the cursor steadily: its blink phase is not used
// RGBA bytes for the canvas, large enough for the text screen and the graphics screen.
std::vector<uint8_t>
    canvasPixels(static_cast<size_t>(std::max(textPixelWidth* textPixelHeight, screenBytes)) * 4);

// A 0xAARRGGBB word as the canvas's R, G, B, A bytes.
void putCanvasPixel(uint8_t* out, uint32_t word) {
    out[0] = static_cast<uint8_t>(word >> 16);
    out[1] = static_cast<uint8_t>(word >> 8);
    out[2] = static_cast<uint8_t>(word);
    out[3] = 0xFF;
}

bool framePending() {
    return shows == Shows::graphics && shownFrameStale(shown, videoMemory(), displayDac());
}

void presentFrame() {
    uint32_t colours[256];
    shownFrameTake(&shown, videoMemory(), displayDac(), colours);
    bool lit = false;
    uint8_t* out = canvasPixels.data();
    for (int i = 0; i < screenBytes; ++i, out += 4) {
        uint32_t colour = colours[shown.frame[i]];
        putCanvasPixel(out, colour);
        lit = lit || (colour & 0xFFFFFF) != 0;
    }
    webShow(canvasPixels.data(), screenWidth, screenHeight, lit ? 1 : 0);
}

void presentText() {
    auto* pixels = reinterpret_cast<uint32_t*>(canvasPixels.data());
    textScreenRender(shownText.screen, pixels, textPixelWidth, true);
    uint8_t* out = canvasPixels.data();
    for (int i = 0; i < textPixelWidth * textPixelHeight; ++i, out += 4)
        putCanvasPixel(out, pixels[i]);
    webShow(canvasPixels.data(), textPixelWidth, textPixelHeight, 0);
    shownTextTaken(&shownText, nowUs());
}

// Text appears at once unless text came within the last frame; the next wait shows the rest.
void textChanged() {
    shownText.dirty = true;
    if (shows == Shows::text && textShowsAtOnce(shownText, nowUs())) presentText();
}

// ---- Input ------------------------------------------------------------------------------------------------

bool inputDelivered = false;

void takeKeys() {
    char code[40];
    char character[8];
    for (;;) {
        int kind = webTakeKey(code, sizeof code, character, sizeof character);
        if (kind == 0) return;
        bool pressed = kind == 1;
        KeyBytes keyBytes = webKeyBytes(code, pressed);
        uint8_t typed = pressed && !webIsControlKey(code) ? cp437FromUtf8(character) : 0;
        if (pushPcKey(keyBytes, typed)) inputDelivered = true;
    }
}

// ---- Game port --------------------------------------------------------------------------------------------

// While a gamepad is connected the wait sleeps in steps of this, reading the pads after each step: the
// Gamepad API has no event for a moved stick.
constexpr int64_t gamepadPollStepUs = 5'000;
int gamepadsShown = -1; // pads connected at the last look, -1 before the first
uint32_t portShownCounts[4] = {};
uint8_t portShownButtons = 0;

// A Gamepad API axis position (-1 to 1) as the game port's one-shot time.
uint32_t axisCount(double position) {
    return gamePortAxisCount((position + 1.0) / 2.0);
}

// Puts the pads' state on the game port when it changed; true when it did.
bool updateGamePort() {
    double axes[4] = {};
    int pressed = 0;
    int pads = webReadGamepads(axes, &pressed);
    uint32_t counts[4] = {};
    for (int i = 0; i < 2 * pads; ++i)
        counts[i] = axisCount(axes[i]);
    auto buttons = static_cast<uint8_t>(pressed & 0x0F);
    if (pads == gamepadsShown && buttons == portShownButtons &&
        std::memcmp(counts, portShownCounts, sizeof counts) == 0)
        return false;
    gamepadsShown = pads;
    portShownButtons = buttons;
    std::memcpy(portShownCounts, counts, sizeof counts);
    gamePortSet(pads > 0, counts, buttons);
    return true;
}

} // namespace

void backendStart(int, char**) {
    startMs = emscripten_get_now();
    shows = Shows::text;
    textScreenClear(&shownText.screen);
    gamepadsShown = -1;
    updateGamePort();
}

void backendStop(int status) {
    if (shownText.dirty) presentText();
    webEnded(status);
}

int64_t backendNowUs() {
    return nowUs();
}

namespace {

// The primitives of the one presentation policy (presentingWait).

void takeArrived() {
    takeKeys();
    if (updateGamePort()) inputDelivered = true;
}

bool showsGraphics() {
    return shows == Shows::graphics;
}

void presentTextIfChanged(int64_t) {
    if (shows == Shows::text && shownText.dirty) presentText();
}

// The Gamepad API has no event for a moved stick: while a pad is connected the sleep ends in steps.
int64_t wakeByUs(int64_t now) {
    return gamepadsShown > 0 ? now + gamepadPollStepUs : waitForever;
}

void sleepUntil(int64_t now, int64_t untilUs) {
    if (untilUs == waitForever) {
        webSleep(-1);
    } else {
        webSleep(static_cast<double>(untilUs - now) / 1000.0);
    }
}

// The page gets one turn to hand over keys that came meanwhile.
void lookOnce() {
    webSleep(0);
    takeKeys();
}

const WaitHost webWaitHost = {
    .nowUs = nowUs,
    .takeArrived = takeArrived,
    .showsGraphics = showsGraphics,
    .framePending = framePending,
    .presentFrame = presentFrame,
    .presentText = presentTextIfChanged,
    .wakeByUs = wakeByUs,
    .sleep = sleepUntil,
    .look = lookOnce,
    .inputDelivered = &inputDelivered,
    .nextFrameLookUs = &nextFrameCheckUs,
};

} // namespace

void backendWait(int64_t deadlineUs, WaitKind kind) {
    presentingWait(webWaitHost, deadlineUs, kind);
}

bool backendDisplayAvailable() {
    return true;
}

bool backendOpenDisplay() {
    shows = Shows::graphics;
    shown.forced = true;
    return true;
}

void backendCloseDisplay() {
    // Back to the text mode: the text screen starts blank.
    shows = Shows::text;
    textScreenClear(&shownText.screen);
    textChanged();
}

void backendDacWritten(int, int) {
    // The DAC is compared with the one last shown at each frame start; nothing to do here.
}

void backendConsoleClear() {
    textScreenClear(&shownText.screen);
    textChanged();
}

void backendConsoleWrite(int colour, const char* text) {
    textScreenWrite(&shownText.screen, colour, text);
    textChanged();
}

TextPlace backendConsolePlace() {
    return TextPlace::screen;
}

TextPlace backendStdoutPlace() {
    return TextPlace::screen;
}

// Standard output goes where DOS puts it, on the text screen (in light grey), and to the browser's
// console for whoever debugs the page.
void backendStdout(const char* text) {
    std::string screenText;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\n') screenText += '\r'; // DOS's text mode starts a line on LF only with CR
        screenText += *p;
    }
    textScreenWrite(&shownText.screen, 7, screenText.c_str());
    textChanged();
    webStdout(text);
}

void backendIoAccess() {
    // Port accesses take real time here; nothing to count.
}

void backendExecRefused(const char* const* /*argv*/) {}

int backendExec(const char* path, const char* const* argv) {
    const char* program = std::strrchr(path, '/');
    program = program != nullptr ? program + 1 : path;
    std::string arguments;
    for (int i = 1; argv[i] != nullptr; ++i) {
        arguments += argv[i];
        arguments += '\0';
    }
    arguments += '\0';
    std::fflush(stdout);
    if (webExec(program, arguments.data()) == 0) return -1;
    return 0; // not reached: the page has gone on to the other program
}

uint32_t backendTime() {
    return static_cast<uint32_t>(webClockSeconds());
}

void backendNoteActivity(const char* label) {
    webNoteActivity(label);
}

std::span<const PlatformOption> backendOptions() {
    return {};
}
