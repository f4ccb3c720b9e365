// The window: SDL video brought up once, the one window with its renderer (software or accelerated), its
// place on the desktop, fullscreen and size changes, the lost display, and the notice over the picture.
#include "platform/sdl/window.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/sdl/clock.h"
#include "platform/sdl/desktop.h"
#include "platform/sdl/gameport.h"
#include "platform/sdl/picture.h"
#include "platform/sdl/settings.h"
#include "platform/sdl/video.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct WindowState {
    bool tried = false; // SDL video was brought up (or failed to come up) once
    bool up = false;
    bool lost = false; // the display went away: the window is forgotten and nothing calls SDL's video again
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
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
};

WindowState video;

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

} // namespace

// True once the display is gone (the X connection broke). The first time, the window, its renderer and
// textures are forgotten, never destroyed (that would call into Xlib on the broken connection), and video
// counts as down: the console and the closing lines go to the terminal or standard output.
bool windowGone() {
    if (video.lost) return true;
    if (!desktopLost()) return false;
    video.lost = true;
    video.up = false;
    video.window = nullptr;
    video.renderer = nullptr;
    video.noticeTexture = nullptr;
    video.noticeEndUs = -1;
    pictureForget();
    return true;
}

void windowDestroy() {
    if (windowGone()) return;
    if (video.window != nullptr) rememberPlace();
    if (video.noticeTexture != nullptr) SDL_DestroyTexture(video.noticeTexture);
    video.noticeTexture = nullptr;
    video.noticeEndUs = -1;
    pictureDestroy();
    if (video.renderer != nullptr) SDL_DestroyRenderer(video.renderer);
    if (video.window != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(video.window);
    }
    video.renderer = nullptr;
    video.window = nullptr;
}

SDL_Window* windowSdl() {
    return video.window;
}

SDL_Renderer* windowRenderer() {
    return video.renderer;
}

Uint32 windowTextureFormat() {
    return video.textureFormat;
}

void windowShowNotice(const char* text) {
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
    pictureDraw();
}

void windowDrawNotice(const SDL_Rect& picture) {
    if (video.noticeEndUs < 0 || video.noticeTexture == nullptr) return;
    // In the picture's own pixel size, at its bottom left.
    int scale = std::max(1, picture.h / screenHeight);
    SDL_Rect notice{picture.x + noticeInset * scale,
                    picture.y + picture.h - (noticeInset + video.noticeHeight) * scale,
                    video.noticeWidth * scale, video.noticeHeight * scale};
    SDL_RenderCopy(video.renderer, video.noticeTexture, nullptr, &notice);
}

bool windowEnsure() {
    if (windowGone()) return false;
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
    if (video.renderer == nullptr || !pictureCreate(video.renderer, video.textureFormat)) {
        std::fprintf(stderr, "kor: no renderer: %s\n", SDL_GetError());
        windowDestroy();
        return false;
    }
    SDL_StartTextInput();
    if (video.settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    // Nothing is drawn yet: what the window shows first is presented at the program's next wait.
    return true;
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

void videoShutDown() {
    windowDestroy();
    gamePortCloseAll();
    // After a lost display SDL is left as it is: its shutdown would call into Xlib on the broken
    // connection. The process is ending then.
    if (windowGone()) return;
    if (video.tried) {
        desktopForgetWindow();
        SDL_Quit();
    }
    video.tried = video.up = false;
}

bool videoDisplayLost() {
    return windowGone();
}

void videoToggleFullscreen() {
    if (video.window == nullptr) return;
    bool on = (SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN) == 0;
    if (SDL_SetWindowFullscreen(video.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "kor: cannot change fullscreen: %s\n", SDL_GetError());
        return;
    }
    if (windowGone()) return;
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    video.settings.fullscreen = on;
    saveWindowSettings(video.settings);
    pictureDraw();
}

void videoWindowResized() {
    if (video.window == nullptr) return;
    pictureDraw();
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
    if (windowGone() || video.window == nullptr ||
        (SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN) == 0)
        return;
    // In fullscreen the pointer hides over the picture and shows over the borders.
    int width = 0;
    int height = 0;
    videoOutputSize(&width, &height);
    SDL_Rect rect = pictureRectNow(width, height);
    SDL_Point point{x, y};
    SDL_ShowCursor(SDL_PointInRect(&point, &rect) ? SDL_DISABLE : SDL_ENABLE);
}

const WindowSettings& videoSettings() {
    loadSettings();
    return video.settings;
}

int64_t videoNoticeEndUs() {
    return video.noticeEndUs;
}

void videoEndNoticeIfDue(int64_t nowUs) {
    if (video.noticeEndUs < 0 || nowUs < video.noticeEndUs) return;
    video.noticeEndUs = -1;
    pictureDraw();
}

bool videoAccelerated() {
    return video.accelerated;
}

void videoOutputSize(int* width, int* height) {
    *width = *height = 0;
    if (video.renderer != nullptr) SDL_GetRendererOutputSize(video.renderer, width, height);
}
