// The cost of one present of the real window: opens the window as START does (renderer, scaling, look and
// fullscreen from the window settings file), then shows frames that each differ from the last and times
// videoPresentFrame, from the frame buffer to the finished SDL_RenderPresent.
// Usage: present_bench [FRAMES]   (run on a display; prints one line)
#include "platform/display.h"
#include "platform/machine/backend.h"
#include "platform/sdl/desktop.h"
#include "platform/sdl/input.h"
#include "platform/sdl/video.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    backendStart(argc, argv);
    if (!backendDisplayAvailable() || !backendOpenDisplay()) {
        std::fprintf(stderr, "present_bench: no window\n");
        return 1;
    }
    // Let the window manager map the window (and make it fullscreen) before timing.
    for (int i = 0; i < 50; ++i) {
        inputPumpEvents(nullptr);
        desktopSleepUs(10'000);
    }
    std::vector<double> times;
    uint8_t* frame = videoMemory();
    for (int i = 0; i < frames; ++i) {
        for (int y = 0; y < screenHeight; ++y)
            frame[y * screenWidth + (i + y) % screenWidth] = static_cast<uint8_t>(i + y);
        auto before = std::chrono::steady_clock::now();
        videoPresentFrame();
        auto after = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(after - before).count());
        inputPumpEvents(nullptr);
    }
    std::sort(times.begin(), times.end());
    int width = 0;
    int height = 0;
    videoOutputSize(&width, &height);
    std::printf("%dx%d %s: one present median %.0f us, 90th percentile %.0f us\n", width, height,
                videoAccelerated() ? "accelerated" : "software", times[times.size() / 2],
                times[times.size() * 9 / 10]);
    backendStop(0);
    return 0;
}
