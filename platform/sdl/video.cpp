// SDL video: the one window that shows either the mode-13h frame buffer or the in-window text console,
// and the presentation of both. The frame is shown at frame starts, and only when the frame buffer or the
// DAC differs from what was shown last; the DAC is applied at presentation, as the VGA applies it while
// it scans the picture out, so a DAC write recolours what is on show.
#include "platform/display.h"
#include "platform/sdl/internal.h"
#include "platform/textscreen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct VideoState {
    bool tried = false; // SDL video was brought up (or failed to come up) once
    bool up = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frameTexture = nullptr; // screenWidth x screenHeight
    SDL_Texture* textTexture = nullptr;  // textPixelWidth x textPixelHeight
    Shows shows = Shows::nothing;
    // What the window shows of the frame: the frame buffer and DAC it was made from.
    uint8_t shownFrame[screenBytes] = {};
    uint8_t shownDac[768] = {};
    bool presentForced = false; // show the frame at the next frame start even if unchanged
    TextScreen textScreen{};
    bool textDirty = false;
    int64_t lastTextPresentUs = -1'000'000;
    bool traceFirstFrame = false;
    bool firstFrameTraced = false;
    bool firstVisibleFrameTraced = false;
};

VideoState video;

// Text written within this long of the last text shown waits for the next wait to be shown.
constexpr int64_t textPresentSpacingUs = 14'000;

void destroyWindow() {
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

// The destination of the picture: the largest 4:3 rectangle that fits the window, centred.
SDL_Rect pictureRect() {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(video.renderer, &width, &height);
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
    if (video.renderer == nullptr) return;
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(video.renderer);
    SDL_Texture* texture = video.shows == Shows::graphics ? video.frameTexture
                           : video.shows == Shows::text   ? video.textTexture
                                                          : nullptr;
    if (texture != nullptr) {
        SDL_Rect rect = pictureRect();
        SDL_RenderCopy(video.renderer, texture, nullptr, &rect);
    }
    SDL_RenderPresent(video.renderer);
}

bool ensureWindow() {
    if (video.window != nullptr) return true;
    if (!videoEnsure()) return false;
    video.window = SDL_CreateWindow("KORVANTHELM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                                    SDL_WINDOW_RESIZABLE);
    if (video.window == nullptr) {
        std::fprintf(stderr, "kor: no window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(video.window, 320, 240);
    video.renderer = SDL_CreateRenderer(video.window, -1, 0);
    if (video.renderer == nullptr)
        video.renderer = SDL_CreateRenderer(video.window, -1, SDL_RENDERER_SOFTWARE);
    if (video.renderer != nullptr) {
        video.frameTexture = SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
        video.textTexture = SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, textPixelWidth, textPixelHeight);
    }
    if (video.frameTexture == nullptr || video.textTexture == nullptr) {
        std::fprintf(stderr, "kor: no renderer: %s\n", SDL_GetError());
        destroyWindow();
        return false;
    }
    SDL_SetTextureScaleMode(video.frameTexture, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(video.textTexture, SDL_ScaleModeNearest);
    SDL_StartTextInput();
    drawWindow();
    return true;
}

void presentText() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(video.textTexture, nullptr, &pixels, &pitch) == 0) {
        textScreenRender(video.textScreen, static_cast<uint32_t*>(pixels), pitch / 4, true);
        SDL_UnlockTexture(video.textTexture);
    }
    drawWindow();
    video.textDirty = false;
    video.lastTextPresentUs = sdlNowUs();
}

bool ensureTextWindow() {
    if (video.shows == Shows::text) return true;
    if (video.shows == Shows::graphics) return false; // text written in graphics mode is kept for later
    if (!ensureWindow()) return false;
    video.shows = Shows::text;
    video.textDirty = true;
    return true;
}

// Shows new text at once unless text came within the last frame; the next wait shows the rest.
void textChanged() {
    video.textDirty = true;
    if (ensureTextWindow() && sdlNowUs() - video.lastTextPresentUs >= textPresentSpacingUs) presentText();
}

} // namespace

void videoStart() {
    video.traceFirstFrame = std::getenv("KOR_TRACE_FIRST_FRAME") != nullptr;
    textScreenClear(&video.textScreen);
}

bool videoEnsure() {
    if (video.tried) return video.up;
    video.tried = true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the backend turns signals into an orderly end itself
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const char* chosenDriver = std::getenv("SDL_VIDEODRIVER");
    bool chosen = chosenDriver != nullptr && *chosenDriver != 0;
    bool x11 = std::getenv("DISPLAY") != nullptr;
    bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    // Only drivers that show a window are tried, in SDL's own order: SDL would otherwise fall back to
    // drivers that show nothing (offscreen, dummy), which count only when asked for by name, and their
    // success would hide why the desktop's driver failed. Without a desktop session only the console's
    // own display can show a window.
    if (!chosen)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland"
                                          : x11          ? "x11"
                                          : wayland      ? "wayland"
                                                         : "kmsdrm");
    // A desktop session that cannot take another client now (its X server at its client limit, or too
    // busy to answer) usually can a moment later: the start tries again for ten seconds rather than
    // reporting no graphics. Without a session there is nothing to wait for.
    bool session = chosen || x11 || wayland;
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
            break;
        }
        if (!session || attempt == attempts || sdlEndPending()) {
            std::fprintf(stderr, "kor: no video: %s\n", error.c_str());
            break;
        }
        if (attempt == 1)
            std::fprintf(stderr, "kor: video not available yet (%s); trying again\n", error.c_str());
        sdlSleepMs(retryDelayMs);
    }
    // Sticks are only read in graphics mode; SDL reports the attached ones as added devices.
    if (video.up) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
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
    video.presentForced = true;
    SDL_RaiseWindow(video.window);
    return true;
}

void videoCloseGraphics() {
    // Back to the text mode: the text screen starts blank, and the window returns when text needs it.
    destroyWindow();
    textScreenClear(&video.textScreen);
    video.textDirty = false;
}

void videoShutDown() {
    destroyWindow();
    gamePortCloseAll();
    if (video.tried) SDL_Quit();
    video.tried = video.up = false;
}

void videoRedraw() {
    drawWindow();
}

bool videoFramePending() {
    return video.shows == Shows::graphics &&
           (video.presentForced || std::memcmp(videoMemory(), video.shownFrame, screenBytes) != 0 ||
            std::memcmp(displayDac(), video.shownDac, sizeof video.shownDac) != 0);
}

// Turns the palette indices into colours through the DAC, as the VGA does while it scans the picture out.
void videoPresentFrame() {
    std::memcpy(video.shownFrame, videoMemory(), screenBytes);
    std::memcpy(video.shownDac, displayDac(), sizeof video.shownDac);
    video.presentForced = false;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = video.shownDac + 3 * i;
        colours[i] = 0xFF000000u | static_cast<uint32_t>(dacTo8Bit(entry[0])) << 16 |
                     static_cast<uint32_t>(dacTo8Bit(entry[1])) << 8 | dacTo8Bit(entry[2]);
    }
    void* pixels = nullptr;
    int pitch = 0;
    bool visible = false;
    if (SDL_LockTexture(video.frameTexture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < screenHeight; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
            const uint8_t* in = video.shownFrame + y * screenWidth;
            uint32_t any = 0;
            for (int x = 0; x < screenWidth; ++x)
                any |= out[x] = colours[in[x]];
            visible = visible || (any & 0xFFFFFF) != 0;
        }
        SDL_UnlockTexture(video.frameTexture);
    }
    drawWindow();
    if (video.traceFirstFrame && !video.firstFrameTraced) {
        std::fprintf(stderr, "kor: first frame presented at %lld us\n", static_cast<long long>(sdlNowUs()));
        video.firstFrameTraced = true;
    }
    if (video.traceFirstFrame && visible && !video.firstVisibleFrameTraced) {
        std::fprintf(stderr, "kor: first visible frame presented at %lld us\n",
                     static_cast<long long>(sdlNowUs()));
        video.firstVisibleFrameTraced = true;
    }
}

bool consoleInWindow() {
    return !stdinIsTerminal() && videoEnsure();
}

void videoTextClear() {
    textScreenClear(&video.textScreen);
    textChanged();
}

void videoTextWrite(int colour, const char* text) {
    textScreenWrite(&video.textScreen, colour, text);
    textChanged();
}

void videoPresentTextIfChanged() {
    if (video.shows == Shows::text && video.textDirty) presentText();
}

void videoShowTextForKeyWait() {
    if (video.shows == Shows::nothing && consoleInWindow()) ensureTextWindow();
}
