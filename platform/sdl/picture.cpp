// The window's picture: the mode-13h frame and the in-window text console as textures, and their
// presentation. The frame is shown at frame starts, and only when the frame buffer or the DAC differs from
// what was shown last; the DAC is applied at presentation, as the VGA applies it while it scans the picture
// out, so a DAC write recolours what is on show.
#include "platform/sdl/picture.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/host/env.h"
#include "platform/host/host.h"
#include "platform/machine/present.h"
#include "platform/pc/picture_rect.h"
#include "platform/pc/textscreen.h"
#include "platform/sdl/clock.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/settings.h"
#include "platform/sdl/video.h"
#include "platform/sdl/window.h"
#include "platform/terminal/terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

struct PictureState {
    SDL_Texture* frameTexture = nullptr; // screenWidth x screenHeight
    SDL_Texture* textTexture = nullptr;  // textPixelWidth x textPixelHeight
    SDL_Texture* prescaled = nullptr;    // smooth scaling: the picture at whole multiples, then filtered
    int prescaledWidth = 0;
    int prescaledHeight = 0;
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

PictureState picture;

// Smooth scaling: the picture is first made larger by whole multiples with nearest neighbour (the largest
// that does not exceed the destination, at least 1), then filtered to the destination, so pixel edges stay
// sharp and no pixel is wider than its neighbour.
SDL_Texture* prescaledFrom(SDL_Texture* source, int sourceWidth, int sourceHeight, const SDL_Rect& rect) {
    SDL_Renderer* renderer = windowRenderer();
    int width = sourceWidth * std::max(1, rect.w / sourceWidth);
    int height = sourceHeight * std::max(1, rect.h / sourceHeight);
    if (picture.prescaled == nullptr || picture.prescaledWidth != width ||
        picture.prescaledHeight != height) {
        if (picture.prescaled != nullptr) SDL_DestroyTexture(picture.prescaled);
        picture.prescaled =
            SDL_CreateTexture(renderer, windowTextureFormat(), SDL_TEXTUREACCESS_TARGET, width, height);
        picture.prescaledWidth = width;
        picture.prescaledHeight = height;
        if (picture.prescaled == nullptr) return source;
        SDL_SetTextureScaleMode(picture.prescaled, SDL_ScaleModeLinear);
    }
    SDL_SetRenderTarget(renderer, picture.prescaled);
    SDL_RenderCopy(renderer, source, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    return picture.prescaled;
}

void presentText() {
    if (windowGone()) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture.textTexture, nullptr, &pixels, &pitch) == 0) {
        shownTextTaken(&picture.text, sdlNowUs());
        textScreenRender(picture.text.screen, static_cast<uint32_t*>(pixels), pitch / 4,
                         picture.text.cursorShown);
        SDL_UnlockTexture(picture.textTexture);
    } else {
        shownTextTaken(&picture.text, sdlNowUs());
    }
    pictureDraw();
}

bool ensureTextWindow() {
    if (picture.shows == Shows::text) return true;
    if (picture.shows == Shows::graphics) return false; // text written in graphics mode is kept for later
    if (!windowEnsure()) return false;
    picture.shows = Shows::text;
    picture.text.dirty = true;
    return true;
}

// Shows new text at once unless text came within the last frame; the next wait shows the rest.
void textChanged() {
    picture.text.dirty = true;
    if (ensureTextWindow() && textShowsAtOnce(picture.text, sdlNowUs())) presentText();
}

} // namespace

bool pictureCreate(SDL_Renderer* renderer, Uint32 format) {
    picture.frameTexture =
        SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
    picture.textTexture =
        SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, textPixelWidth, textPixelHeight);
    if (picture.frameTexture == nullptr || picture.textTexture == nullptr) return false;
    SDL_SetTextureScaleMode(picture.frameTexture, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(picture.textTexture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(picture.frameTexture, SDL_BLENDMODE_NONE);
    SDL_SetTextureBlendMode(picture.textTexture, SDL_BLENDMODE_NONE);
    return true;
}

void pictureDestroy() {
    if (picture.prescaled != nullptr) SDL_DestroyTexture(picture.prescaled);
    picture.prescaled = nullptr;
    picture.prescaledWidth = picture.prescaledHeight = 0;
    if (picture.textTexture != nullptr) SDL_DestroyTexture(picture.textTexture);
    if (picture.frameTexture != nullptr) SDL_DestroyTexture(picture.frameTexture);
    picture.textTexture = picture.frameTexture = nullptr;
    picture.shows = Shows::nothing;
}

void pictureForget() {
    picture.frameTexture = picture.textTexture = picture.prescaled = nullptr;
    picture.shows = Shows::nothing;
}

SDL_Rect pictureRectNow(int width, int height) {
    bool text = picture.shows == Shows::text;
    // The graphics picture falls back to whole rows at 4:3; the text screen, whose cells were never
    // square, to the whole multiples nearest its 4:3 shape.
    PictureRect rect = pictureRect(videoSettings().scaling, text ? textPixelWidth : screenWidth,
                                   text ? textPixelHeight : screenHeight, width, height,
                                   text ? IntegerFallback::nearestShape : IntegerFallback::wholeRows);
    return SDL_Rect{rect.x, rect.y, rect.w, rect.h};
}

void pictureDraw() {
    SDL_Renderer* renderer = windowRenderer();
    if (windowGone() || renderer == nullptr) return;
    bool text = picture.shows == Shows::text;
    SDL_Texture* texture = picture.shows == Shows::graphics ? picture.frameTexture
                           : text                           ? picture.textTexture
                                                            : nullptr;
    int width = 0;
    int height = 0;
    videoOutputSize(&width, &height);
    SDL_Rect rect = pictureRectNow(width, height);
    // Black borders, unless the picture covers the whole window (a 4:3 window, as by default).
    if (texture == nullptr || rect.x > 0 || rect.y > 0 || rect.w < width || rect.h < height) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    if (texture != nullptr) {
        if (videoSettings().scaling == Scaling::smooth)
            texture = prescaledFrom(texture, text ? textPixelWidth : screenWidth,
                                    text ? textPixelHeight : screenHeight, rect);
        SDL_RenderCopy(renderer, texture, nullptr, &rect);
    }
    if (!text) windowDrawNotice(rect);
    SDL_RenderPresent(renderer);
}

void videoStart() {
    picture.traceFirstFrame = std::getenv(envTraceFirstFrame) != nullptr;
    picture.tracePresents = std::getenv(envTracePresents) != nullptr;
    textScreenClear(&picture.text.screen);
}

Shows windowShows() {
    return picture.shows;
}

bool videoOpenGraphics() {
    if (!windowEnsure()) return false;
    picture.shows = Shows::graphics;
    picture.shown.forced = true;
    SDL_RaiseWindow(windowSdl());
    return true;
}

void videoCloseGraphics() {
    // Back to the text mode: the text screen starts blank, and the window returns when text needs it.
    windowDestroy();
    textScreenClear(&picture.text.screen);
    picture.text.dirty = false;
}

void videoRedraw() {
    pictureDraw();
}

bool videoFramePending() {
    return picture.shows == Shows::graphics && shownFrameStale(picture.shown, videoMemory(), displayDac());
}

// Turns the palette indices into colours through the DAC, as the VGA does while it scans the picture out.
void videoPresentFrame() {
    if (windowGone()) return;
    uint32_t colours[256];
    shownFrameTake(&picture.shown, videoMemory(), displayDac(), colours);
    void* pixels = nullptr;
    int pitch = 0;
    bool visible = false;
    if (SDL_LockTexture(picture.frameTexture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < screenHeight; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
            const uint8_t* in = picture.shown.frame + y * screenWidth;
            uint32_t any = 0;
            for (int x = 0; x < screenWidth; ++x)
                any |= out[x] = colours[in[x]];
            visible = visible || (any & 0xFFFFFF) != 0;
        }
        SDL_UnlockTexture(picture.frameTexture);
    }
    pictureDraw();
    ++picture.framesPresented;
    if (picture.tracePresents)
        std::fprintf(stderr, "kor: frame %lld presented at %lld us\n",
                     static_cast<long long>(picture.framesPresented), static_cast<long long>(sdlNowUs()));
    if (picture.traceFirstFrame && !picture.firstFrameTraced) {
        std::fprintf(stderr, "kor: first frame presented at %lld us\n", static_cast<long long>(sdlNowUs()));
        picture.firstFrameTraced = true;
    }
    if (picture.traceFirstFrame && visible && !picture.firstVisibleFrameTraced) {
        std::fprintf(stderr, "kor: first visible frame presented at %lld us\n",
                     static_cast<long long>(sdlNowUs()));
        // The same moment on the wall clock, for measuring from the launch (bench/window_bench.sh).
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        std::fprintf(stderr, "kor: first visible frame on the wall clock at %lld us\n",
                     static_cast<long long>(wall.tv_sec) * 1'000'000 + wall.tv_nsec / 1000);
        picture.firstVisibleFrameTraced = true;
    }
}

bool consoleInWindow() {
    return !stdinIsTerminal() && videoEnsure();
}

void videoTextClear() {
    textScreenClear(&picture.text.screen);
    textChanged();
}

void videoTextWrite(int colour, const char* text) {
    textScreenWrite(&picture.text.screen, colour, text);
    textChanged();
}

void videoPresentTextIfChanged() {
    if (picture.shows != Shows::text) return;
    if (shownTextStale(picture.text, sdlNowUs())) presentText();
}

int64_t videoNextTextChangeUs(int64_t nowUs) {
    return displayFrameStartUs(textCursorNextBlink(displayFrameAt(nowUs)));
}

void videoScreenshot() {
    if (picture.shows != Shows::graphics) {
        std::fprintf(stderr, "kor: no screenshot: the window shows the text console\n");
        return;
    }
    const WindowSettings& settings = videoSettings();
    std::string folder =
        settings.screenshotFolder.empty() ? defaultScreenshotFolder() : settings.screenshotFolder;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    const std::tm local = hostLocalTime(now);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    SavedScreenshot saved =
        saveScreenshot(folder, stamp, picture.shown.frame, picture.shown.dac, settings.screenshotUpscaled);
    if (!saved.path.empty()) std::fprintf(stderr, "kor: screenshot saved to %s\n", saved.path.c_str());
    if (!saved.largePath.empty())
        std::fprintf(stderr, "kor: screenshot saved to %s\n", saved.largePath.c_str());
    if (!saved.error.empty())
        std::fprintf(stderr, "kor: cannot save a screenshot: %s\n", saved.error.c_str());
    windowShowNotice(saved.error.empty() ? "Screenshot saved" : "Screenshot not saved");
}

int64_t videoFramesPresented() {
    return picture.framesPresented;
}

bool videoShowTextScreen(const TextScreen& screen) {
    if (!windowEnsure()) return false;
    picture.shows = Shows::text;
    picture.text.screen = screen;
    presentText();
    return true;
}

void videoShowTextForKeyWait() {
    if (picture.shows == Shows::nothing && consoleInWindow()) ensureTextWindow();
}
