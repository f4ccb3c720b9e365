// SDL video: the one window that shows either the mode-13h frame buffer or the in-window text console,
// and the presentation of both. The frame is shown at frame starts, and only when the frame buffer or the
// DAC differs from what was shown last; the DAC is applied at presentation, as the VGA applies it while
// it scans the picture out, so a DAC write recolours what is on show.
#include "platform/sdl/video.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/host/env.h"
#include "platform/host/host.h"
#include "platform/machine/present.h"
#include "platform/pc/framepng.h"
#include "platform/pc/textscreen.h"
#include "platform/sdl/clock.h"
#include "platform/sdl/desktop.h"
#include "platform/sdl/gameport.h"
#include "platform/sdl/menu.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/settings.h"
#include "platform/terminal/terminal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <numeric>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

struct VideoState {
    bool tried = false; // SDL video was brought up (or failed to come up) once
    bool up = false;
    bool lost = false; // the display went away: the window is forgotten and nothing calls SDL's video again
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frameTexture = nullptr; // screenWidth x screenHeight
    SDL_Texture* textTexture = nullptr;  // textPixelWidth x textPixelHeight
    SDL_Texture* prescaled = nullptr;    // smooth scaling: the picture at whole multiples, then filtered
    int prescaledWidth = 0;
    int prescaledHeight = 0;
    // A short notice over the picture (a screenshot was saved), drawn by the presentation only: it is never
    // in the frame buffer, so neither the program, a recording nor a screenshot sees it.
    SDL_Texture* noticeTexture = nullptr;
    int noticeWidth = 0;
    int noticeHeight = 0;
    int64_t noticeEndUs = -1; // -1: no notice on show
    bool settingsLoaded = false;
    WindowSettings settings;
    bool accelerated = false; // the renderer in use
    Uint32 textureFormat = SDL_PIXELFORMAT_ARGB8888;
    Shows shows = Shows::nothing;
    // What the window shows of the frame: the frame buffer and DAC it was made from.
    ShownFrame shown;
    ShownText text; // what the window shows of the text screen
    bool traceFirstFrame = false;
    bool tracePresents = false;
    bool firstFrameTraced = false;
    bool firstVisibleFrameTraced = false;
    int64_t framesPresented = 0;
};

VideoState video;

// How long a notice stays over the picture.
constexpr int64_t noticeShownUs = 2'000'000;
// The notice's margin around its text, and its distance from the picture's edges, in the picture's pixels.
constexpr int noticePadding = 3;
constexpr int noticeInset = 4;

void loadSettings() {
    if (video.settingsLoaded) return;
    video.settings = loadWindowSettings();
    video.settingsLoaded = true;
}

// A GPU the renderer could really use: a DRM render node this user may open. Without one SDL's GL
// renderer would run on a software GL stack (many threads, tens of MiB) to show a 320x200 picture, which
// SDL's own software renderer does at a fraction of the cost. Looking for the node loads nothing.
bool gpuPresent() {
    for (int node = 128; node < 192; ++node) {
        std::string path = "/dev/dri/renderD" + std::to_string(node);
        if (access(path.c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

bool wantAccelerated() {
    switch (video.settings.renderer) {
    case RendererChoice::software:
        return false;
    case RendererChoice::accelerated:
        return true;
    case RendererChoice::automatic:
        break;
    }
    return gpuPresent();
}

// True once the display is gone (the X connection broke). The first time, the window, its renderer and
// textures are forgotten, never destroyed (that would call into Xlib on the broken connection), and video
// counts as down: the console and the closing lines go to the terminal or standard output.
bool displayGone() {
    if (video.lost) return true;
    if (!desktopLost()) return false;
    video.lost = true;
    video.up = false;
    video.window = nullptr;
    video.renderer = nullptr;
    video.frameTexture = video.textTexture = video.prescaled = video.noticeTexture = nullptr;
    video.noticeEndUs = -1;
    video.shows = Shows::nothing;
    return true;
}

// Where an ordinary window (not fullscreen or maximised) is, for the settings: the next program of the
// chain, and the next start, open it there. SDL gives the place of the window's inside; a window manager
// that frames it places the frame's top left where a new window asks to be (the usual north-west gravity),
// so the place kept is the frame's. Wayland lets no program place its window.
void rememberPlace() {
    if ((SDL_GetWindowFlags(video.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0) return;
    if (!desktopPlacesWindows()) return;
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(video.window, &x, &y);
    int top = 0;
    int left = 0;
    if (SDL_GetWindowBordersSize(video.window, &top, &left, nullptr, nullptr) == 0) {
        x -= left;
        y -= top;
    }
    if (video.settings.windowPlaced && x == video.settings.windowX && y == video.settings.windowY) return;
    video.settings.windowPlaced = true;
    video.settings.windowX = x;
    video.settings.windowY = y;
    saveWindowSettings(video.settings);
}

// Where a new window goes: its remembered place when its top left is still on a screen, else centred.
void placeFor(int width, int height, int* x, int* y) {
    *x = *y = SDL_WINDOWPOS_CENTERED;
    // Fullscreen too: the screen it fills is the one its place is on, and it returns there when it leaves.
    if (!video.settings.windowPlaced) return;
    // A corner of the window large enough to take hold of it.
    SDL_Rect corner{video.settings.windowX, video.settings.windowY, std::min(width, 64),
                    std::min(height, 64)};
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
        SDL_Rect bounds{};
        SDL_Rect within{};
        if (SDL_GetDisplayBounds(display, &bounds) == 0 && SDL_IntersectRect(&corner, &bounds, &within) &&
            within.w == corner.w && within.h == corner.h) {
            *x = video.settings.windowX;
            *y = video.settings.windowY;
            return;
        }
    }
}

void destroyWindow() {
    if (displayGone()) return;
    if (video.window != nullptr) rememberPlace();
    if (video.noticeTexture != nullptr) SDL_DestroyTexture(video.noticeTexture);
    video.noticeTexture = nullptr;
    video.noticeEndUs = -1;
    if (video.prescaled != nullptr) SDL_DestroyTexture(video.prescaled);
    video.prescaled = nullptr;
    video.prescaledWidth = video.prescaledHeight = 0;
    if (video.textTexture != nullptr) SDL_DestroyTexture(video.textTexture);
    if (video.frameTexture != nullptr) SDL_DestroyTexture(video.frameTexture);
    if (video.renderer != nullptr) SDL_DestroyRenderer(video.renderer);
    if (video.window != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(video.window);
    }
    video.textTexture = video.frameTexture = nullptr;
    video.renderer = nullptr;
    video.window = nullptr;
    video.shows = Shows::nothing;
}

SDL_Rect centred(int width, int height, int w, int h) {
    return SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
}

// The largest 4:3 rectangle that fits width x height, centred.
SDL_Rect aspectRect(int width, int height) {
    int w = width;
    int h = height;
    if (static_cast<int64_t>(width) * 3 > static_cast<int64_t>(height) * 4) {
        w = height * 4 / 3;
    } else {
        h = width * 3 / 4;
    }
    return centred(width, height, w, h);
}

} // namespace

SDL_Rect pictureRect(Scaling scaling, int sourceWidth, int sourceHeight, int width, int height,
                     IntegerFallback fallback) {
    if (scaling != Scaling::integer) return aspectRect(width, height);
    // The 4:3 shape in whole multiples: sourceWidth * across : sourceHeight * down = 4 : 3 (5x6 for
    // 320x200, so 1600x1200 is the smallest such picture).
    int across = 4 * sourceHeight;
    int down = 3 * sourceWidth;
    int common = std::gcd(across, down);
    across /= common;
    down /= common;
    int times = std::min(width / (sourceWidth * across), height / (sourceHeight * down));
    if (times >= 1) return centred(width, height, sourceWidth * across * times, sourceHeight * down * times);
    int mostAcross = width / sourceWidth;
    int mostDown = height / sourceHeight;
    if (fallback == IntegerFallback::wholeRows) {
        // Too small for that: every row the same whole number of rows high, as many as fit, and the width
        // nearest 4:3 for that height (the columns then differ by one pixel at most).
        for (int d = mostDown; d >= 1; --d) {
            int h = sourceHeight * d;
            int w = (8 * h + 3) / 6; // 4h/3 rounded to the nearest
            if (w <= width) return centred(width, height, w, h);
        }
        return aspectRect(width, height);
    }
    if (mostAcross < 1 || mostDown < 1) return aspectRect(width, height);
    // Or whole multiples on each axis, the shape nearest 4:3 (the larger picture among equals).
    int bestAcross = 1;
    int bestDown = 1;
    double bestError = 1e9;
    for (int a = 1; a <= mostAcross; ++a) {
        for (int d = 1; d <= mostDown; ++d) {
            double shape = static_cast<double>(sourceWidth * a) / (sourceHeight * d);
            double error = std::abs(std::log(shape * 3 / 4));
            if (error < bestError - 1e-9 || (error < bestError + 1e-9 && a * d > bestAcross * bestDown)) {
                bestError = error;
                bestAcross = a;
                bestDown = d;
            }
        }
    }
    return centred(width, height, sourceWidth * bestAcross, sourceHeight * bestDown);
}

namespace {

// Smooth scaling: the picture is first made larger by whole multiples with nearest neighbour (the largest
// that does not exceed the destination, at least 1), then filtered to the destination, so pixel edges stay
// sharp and no pixel is wider than its neighbour.
SDL_Texture* prescaledFrom(SDL_Texture* source, int sourceWidth, int sourceHeight, const SDL_Rect& rect) {
    int width = sourceWidth * std::max(1, rect.w / sourceWidth);
    int height = sourceHeight * std::max(1, rect.h / sourceHeight);
    if (video.prescaled == nullptr || video.prescaledWidth != width || video.prescaledHeight != height) {
        if (video.prescaled != nullptr) SDL_DestroyTexture(video.prescaled);
        video.prescaled =
            SDL_CreateTexture(video.renderer, video.textureFormat, SDL_TEXTUREACCESS_TARGET, width, height);
        video.prescaledWidth = width;
        video.prescaledHeight = height;
        if (video.prescaled == nullptr) return source;
        SDL_SetTextureScaleMode(video.prescaled, SDL_ScaleModeLinear);
    }
    SDL_SetRenderTarget(video.renderer, video.prescaled);
    SDL_RenderCopy(video.renderer, source, nullptr, nullptr);
    SDL_SetRenderTarget(video.renderer, nullptr);
    return video.prescaled;
}

// Where the picture on show goes in a window (or screen) of width x height.
SDL_Rect currentPictureRect(int width, int height) {
    bool text = video.shows == Shows::text;
    // The graphics picture falls back to whole rows at 4:3; the text screen, whose cells were never
    // square, to the whole multiples nearest its 4:3 shape.
    return pictureRect(video.settings.scaling, text ? textPixelWidth : screenWidth,
                       text ? textPixelHeight : screenHeight, width, height,
                       text ? IntegerFallback::nearestShape : IntegerFallback::wholeRows);
}

void drawWindow() {
    if (displayGone() || video.renderer == nullptr) return;
    bool text = video.shows == Shows::text;
    SDL_Texture* texture = video.shows == Shows::graphics ? video.frameTexture
                           : text                         ? video.textTexture
                                                          : nullptr;
    int width = 0;
    int height = 0;
    videoOutputSize(&width, &height);
    SDL_Rect rect = currentPictureRect(width, height);
    // Black borders, unless the picture covers the whole window (a 4:3 window, as by default).
    if (texture == nullptr || rect.x > 0 || rect.y > 0 || rect.w < width || rect.h < height) {
        SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
        SDL_RenderClear(video.renderer);
    }
    if (texture != nullptr) {
        if (video.settings.scaling == Scaling::smooth)
            texture = prescaledFrom(texture, text ? textPixelWidth : screenWidth,
                                    text ? textPixelHeight : screenHeight, rect);
        SDL_RenderCopy(video.renderer, texture, nullptr, &rect);
    }
    if (video.noticeEndUs >= 0 && video.noticeTexture != nullptr && !text) {
        // In the picture's own pixel size, at its bottom left.
        int scale = std::max(1, rect.h / screenHeight);
        SDL_Rect notice{rect.x + noticeInset * scale,
                        rect.y + rect.h - (noticeInset + video.noticeHeight) * scale,
                        video.noticeWidth * scale, video.noticeHeight * scale};
        SDL_RenderCopy(video.renderer, video.noticeTexture, nullptr, &notice);
    }
    menuDrawOver(video.renderer, width, height);
    SDL_RenderPresent(video.renderer);
}

// Puts text (8x8 characters, white on black) over the picture for a moment, and shows it at once.
void showNotice(const char* text) {
    if (video.renderer == nullptr) return;
    int length = static_cast<int>(std::strlen(text));
    int width = 8 * length + 2 * noticePadding;
    int height = 8 + 2 * noticePadding;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF000000u);
    for (int i = 0; i < length; ++i) {
        const uint8_t* glyph = FontGlyphs[static_cast<unsigned char>(text[i])];
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                if (glyph[row] & (0x80 >> column))
                    pixels[static_cast<size_t>(noticePadding + row) * width + noticePadding + 8 * i +
                           column] = 0xFFFFFFFFu;
    }
    if (video.noticeTexture != nullptr) SDL_DestroyTexture(video.noticeTexture);
    video.noticeTexture =
        SDL_CreateTexture(video.renderer, video.textureFormat, SDL_TEXTUREACCESS_STATIC, width, height);
    if (video.noticeTexture == nullptr) return;
    SDL_SetTextureScaleMode(video.noticeTexture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(video.noticeTexture, SDL_BLENDMODE_NONE);
    SDL_UpdateTexture(video.noticeTexture, nullptr, pixels.data(), width * 4);
    video.noticeWidth = width;
    video.noticeHeight = height;
    video.noticeEndUs = sdlNowUs() + noticeShownUs;
    drawWindow();
}

bool ensureWindow() {
    if (displayGone()) return false;
    if (video.window != nullptr) return true;
    if (!videoEnsure()) return false;
    Uint32 flags = SDL_WINDOW_RESIZABLE | (video.settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    int x = 0;
    int y = 0;
    placeFor(video.settings.windowWidth, video.settings.windowHeight, &x, &y);
    video.window =
        SDL_CreateWindow("KORVANTHELM", x, y, video.settings.windowWidth, video.settings.windowHeight, flags);
    if (video.window == nullptr) {
        std::fprintf(stderr, "kor: no window: %s\n", SDL_GetError());
        return false;
    }
    desktopWatchWindow(video.window);
    SDL_SetWindowMinimumSize(video.window, 320, 240);
    video.renderer = nullptr;
    if (wantAccelerated()) video.renderer = SDL_CreateRenderer(video.window, -1, SDL_RENDERER_ACCELERATED);
    video.accelerated = video.renderer != nullptr;
    if (video.renderer == nullptr)
        video.renderer =
            SDL_CreateRenderer(video.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    // The textures take the window's own pixel layout when it is 32-bit XRGB (as on a 24-bit X display):
    // the software renderer then scales the picture with a plain stretch instead of converting every
    // pixel. Both layouts hold the colours the same way, 0xRRGGBB with the top byte unused or opaque.
    video.textureFormat = SDL_GetWindowPixelFormat(video.window) == SDL_PIXELFORMAT_RGB888
                              ? SDL_PIXELFORMAT_RGB888
                              : SDL_PIXELFORMAT_ARGB8888;
    if (video.renderer != nullptr) {
        video.frameTexture = SDL_CreateTexture(video.renderer, video.textureFormat,
                                               SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
        video.textTexture = SDL_CreateTexture(video.renderer, video.textureFormat,
                                              SDL_TEXTUREACCESS_STREAMING, textPixelWidth, textPixelHeight);
    }
    if (video.frameTexture == nullptr || video.textTexture == nullptr) {
        std::fprintf(stderr, "kor: no renderer: %s\n", SDL_GetError());
        destroyWindow();
        return false;
    }
    SDL_SetTextureScaleMode(video.frameTexture, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(video.textTexture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(video.frameTexture, SDL_BLENDMODE_NONE);
    SDL_SetTextureBlendMode(video.textTexture, SDL_BLENDMODE_NONE);
    SDL_StartTextInput();
    if (video.settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    // Nothing is drawn yet: what the window shows first is presented at the program's next wait.
    return true;
}

void presentText() {
    if (displayGone()) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(video.textTexture, nullptr, &pixels, &pitch) == 0) {
        shownTextTaken(&video.text, sdlNowUs());
        textScreenRender(video.text.screen, static_cast<uint32_t*>(pixels), pitch / 4,
                         video.text.cursorShown);
        SDL_UnlockTexture(video.textTexture);
    } else {
        shownTextTaken(&video.text, sdlNowUs());
    }
    drawWindow();
}

bool ensureTextWindow() {
    if (video.shows == Shows::text) return true;
    if (video.shows == Shows::graphics) return false; // text written in graphics mode is kept for later
    if (!ensureWindow()) return false;
    video.shows = Shows::text;
    video.text.dirty = true;
    return true;
}

// Shows new text at once unless text came within the last frame; the next wait shows the rest.
void textChanged() {
    video.text.dirty = true;
    if (ensureTextWindow() && textShowsAtOnce(video.text, sdlNowUs())) presentText();
}

} // namespace

void videoStart() {
    video.traceFirstFrame = std::getenv(envTraceFirstFrame) != nullptr;
    video.tracePresents = std::getenv(envTracePresents) != nullptr;
    textScreenClear(&video.text.screen);
}

bool videoEnsure() {
    if (video.tried) return video.up;
    video.tried = true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the backend turns signals into an orderly end itself
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    loadSettings();
    // The software path: the window's own framebuffer (shared memory under X11), not one made by GL.
    if (!wantAccelerated()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* chosenDriver = std::getenv("SDL_VIDEODRIVER");
    bool chosen = chosenDriver != nullptr && *chosenDriver != 0;
    bool desktopSession = false;
    const char* drivers = desktopVideoDrivers(&desktopSession);
    // Only drivers that show a window are tried, in SDL's own order: SDL would otherwise fall back to
    // drivers that show nothing (offscreen, dummy), which count only when asked for by name, and their
    // success would hide why the desktop's driver failed.
    if (!chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    // A desktop session that cannot take another client now (its X server at its client limit, or too
    // busy to answer) usually can a moment later: the start tries again for ten seconds rather than
    // reporting no graphics. Without a session there is nothing to wait for.
    bool session = chosen || desktopSession;
    desktopBeforeVideo();
    constexpr int attempts = 50;
    constexpr int retryDelayMs = 200;
    for (int attempt = 1;; ++attempt) {
        std::string error;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
        } else if (SDL_GetNumVideoDisplays() < 1) {
            error = std::string("no display (") + SDL_GetError() + ")";
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        } else {
            video.up = true;
            desktopVideoUp();
            break;
        }
        if (!session || attempt == attempts || sdlTakeEndRequest()) {
            std::fprintf(stderr, "kor: no video: %s\n", error.c_str());
            break;
        }
        if (attempt == 1)
            std::fprintf(stderr, "kor: video not available yet (%s); trying again\n", error.c_str());
        desktopSleepUs(static_cast<int64_t>(retryDelayMs) * 1000);
    }
    desktopAfterVideo();
    return video.up;
}

bool windowOpen() {
    return video.window != nullptr;
}

Shows windowShows() {
    return video.shows;
}

bool videoOpenGraphics() {
    if (!ensureWindow()) return false;
    video.shows = Shows::graphics;
    video.shown.forced = true;
    SDL_RaiseWindow(video.window);
    return true;
}

void videoCloseGraphics() {
    // Back to the text mode: the text screen starts blank, and the window returns when text needs it.
    destroyWindow();
    textScreenClear(&video.text.screen);
    video.text.dirty = false;
}

void videoShutDown() {
    destroyWindow();
    gamePortCloseAll();
    // After a lost display SDL is left as it is: its shutdown would call into Xlib on the broken
    // connection. The process is ending then.
    if (displayGone()) return;
    if (video.tried) {
        desktopForgetWindow();
        SDL_Quit();
    }
    video.tried = video.up = false;
}

bool videoDisplayLost() {
    return displayGone();
}

void videoRedraw() {
    drawWindow();
}

bool videoFramePending() {
    return video.shows == Shows::graphics && shownFrameStale(video.shown, videoMemory(), displayDac());
}

// Turns the palette indices into colours through the DAC, as the VGA does while it scans the picture out.
void videoPresentFrame() {
    if (displayGone()) return;
    uint32_t colours[256];
    shownFrameTake(&video.shown, videoMemory(), displayDac(), colours);
    void* pixels = nullptr;
    int pitch = 0;
    bool visible = false;
    if (SDL_LockTexture(video.frameTexture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < screenHeight; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
            const uint8_t* in = video.shown.frame + y * screenWidth;
            uint32_t any = 0;
            for (int x = 0; x < screenWidth; ++x)
                any |= out[x] = colours[in[x]];
            visible = visible || (any & 0xFFFFFF) != 0;
        }
        SDL_UnlockTexture(video.frameTexture);
    }
    drawWindow();
    ++video.framesPresented;
    if (video.tracePresents)
        std::fprintf(stderr, "kor: frame %lld presented at %lld us\n",
                     static_cast<long long>(video.framesPresented), static_cast<long long>(sdlNowUs()));
    if (video.traceFirstFrame && !video.firstFrameTraced) {
        std::fprintf(stderr, "kor: first frame presented at %lld us\n", static_cast<long long>(sdlNowUs()));
        video.firstFrameTraced = true;
    }
    if (video.traceFirstFrame && visible && !video.firstVisibleFrameTraced) {
        std::fprintf(stderr, "kor: first visible frame presented at %lld us\n",
                     static_cast<long long>(sdlNowUs()));
        // The same moment on the wall clock, for measuring from the launch (bench/window_bench.sh).
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        std::fprintf(stderr, "kor: first visible frame on the wall clock at %lld us\n",
                     static_cast<long long>(wall.tv_sec) * 1'000'000 + wall.tv_nsec / 1000);
        video.firstVisibleFrameTraced = true;
    }
}

bool consoleInWindow() {
    return !stdinIsTerminal() && videoEnsure();
}

void videoTextClear() {
    textScreenClear(&video.text.screen);
    textChanged();
}

void videoTextWrite(int colour, const char* text) {
    textScreenWrite(&video.text.screen, colour, text);
    textChanged();
}

void videoPresentTextIfChanged() {
    if (video.shows != Shows::text) return;
    if (shownTextStale(video.text, sdlNowUs())) presentText();
}

int64_t videoNextTextChangeUs(int64_t nowUs) {
    return displayFrameStartUs(textCursorNextBlink(displayFrameAt(nowUs)));
}

void videoToggleFullscreen() {
    if (video.window == nullptr) return;
    bool on = (SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN) == 0;
    if (SDL_SetWindowFullscreen(video.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "kor: cannot change fullscreen: %s\n", SDL_GetError());
        return;
    }
    if (displayGone()) return;
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    video.settings.fullscreen = on;
    saveWindowSettings(video.settings);
    drawWindow();
}

void videoWindowResized() {
    if (video.window == nullptr) return;
    drawWindow();
    if (video.window == nullptr) return; // the display went away while it was drawn
    if ((SDL_GetWindowFlags(video.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(video.window, &width, &height);
    if (width == video.settings.windowWidth && height == video.settings.windowHeight) return;
    if (width < 320 || height < 240) return;
    video.settings.windowWidth = width;
    video.settings.windowHeight = height;
    saveWindowSettings(video.settings);
}

void videoMouseMoved(int x, int y) {
    if (displayGone() || video.window == nullptr ||
        (SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN) == 0)
        return;
    // In fullscreen the pointer hides over the picture and shows over the borders.
    int width = 0;
    int height = 0;
    videoOutputSize(&width, &height);
    SDL_Rect rect = currentPictureRect(width, height);
    SDL_Point point{x, y};
    SDL_ShowCursor(SDL_PointInRect(&point, &rect) ? SDL_DISABLE : SDL_ENABLE);
}

const WindowSettings& videoSettings() {
    loadSettings();
    return video.settings;
}

SavedScreenshot videoScreenshot() {
    if (video.shows != Shows::graphics) {
        std::fprintf(stderr, "kor: no screenshot: the window shows the text console\n");
        return {"", "", "the window shows the text console"};
    }
    std::string folder =
        video.settings.screenshotFolder.empty() ? defaultScreenshotFolder() : video.settings.screenshotFolder;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    const std::tm local = hostLocalTime(now);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    SavedScreenshot saved =
        saveScreenshot(folder, stamp, video.shown.frame, video.shown.dac, video.settings.screenshotUpscaled);
    if (!saved.path.empty()) std::fprintf(stderr, "kor: screenshot saved to %s\n", saved.path.c_str());
    if (!saved.largePath.empty())
        std::fprintf(stderr, "kor: screenshot saved to %s\n", saved.largePath.c_str());
    if (!saved.error.empty())
        std::fprintf(stderr, "kor: cannot save a screenshot: %s\n", saved.error.c_str());
    showNotice(saved.error.empty() ? "Screenshot saved" : "Screenshot not saved");
    return saved;
}

void videoChangeSettings(const WindowSettings& changed) {
    const bool fullscreen = changed.fullscreen;
    const bool sized = changed.windowWidth != video.settings.windowWidth ||
                       changed.windowHeight != video.settings.windowHeight;
    video.settings.scaling = changed.scaling;
    video.settings.screenshotUpscaled = changed.screenshotUpscaled;
    video.settings.record = changed.record;
    video.settings.windowWidth = changed.windowWidth;
    video.settings.windowHeight = changed.windowHeight;
    if (video.window != nullptr && sized &&
        (SDL_GetWindowFlags(video.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) == 0)
        SDL_SetWindowSize(video.window, changed.windowWidth, changed.windowHeight);
    const bool isFullscreen =
        video.window != nullptr && (SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN) != 0;
    // The toggle writes the file itself; otherwise it is written here.
    if (video.window != nullptr && fullscreen != isFullscreen) {
        videoToggleFullscreen();
        return;
    }
    video.settings.fullscreen = fullscreen;
    saveWindowSettings(video.settings);
    drawWindow();
}

int64_t videoNoticeEndUs() {
    return video.noticeEndUs;
}

void videoEndNoticeIfDue(int64_t nowUs) {
    if (video.noticeEndUs < 0 || nowUs < video.noticeEndUs) return;
    video.noticeEndUs = -1;
    drawWindow();
}

int64_t videoFramesPresented() {
    return video.framesPresented;
}

bool videoAccelerated() {
    return video.accelerated;
}

void videoOutputSize(int* width, int* height) {
    *width = *height = 0;
    if (video.renderer != nullptr) SDL_GetRendererOutputSize(video.renderer, width, height);
}

bool videoShowTextScreen(const TextScreen& screen) {
    if (!ensureWindow()) return false;
    video.shows = Shows::text;
    video.text.screen = screen;
    presentText();
    return true;
}

void videoShowTextForKeyWait() {
    if (video.shows == Shows::nothing && consoleInWindow()) ensureTextWindow();
}
