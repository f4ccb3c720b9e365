// Speed of the picture codec on a full 64,000-pixel screen, next to a plain copy of the same size.
//
// Goal: decoding a full screen (what the high-score background, the briefing map and each half of the title
// cost) stays well under 1 ms, so a screen is drawn long before the fade-in starts. The memcpy line is the
// ceiling no decoder can beat.
#include "video/rle.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int screenBytes = 64000;

// A picture like the real ones: a sky of long runs in bands, dithered hills and fine detail below.
std::vector<uint8_t> realisticPicture() {
    std::vector<uint8_t> pixels(screenBytes);
    uint32_t noise = 12345;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            noise = noise * 1103515245u + 12345u;
            uint8_t value;
            if (y < 80)
                value = static_cast<uint8_t>(160 + y / 10); // sky bands
            else if (y < 140)
                value = static_cast<uint8_t>(40 + ((x + y) & 1) + y / 20); // dither
            else
                value = static_cast<uint8_t>((noise >> 16) % 48 + 200); // detail
            pixels[static_cast<size_t>(y * 320 + x)] = value;
        }
    }
    return pixels;
}

struct Stream {
    std::FILE* file = std::tmpfile();
    ~Stream() { std::fclose(file); }
};

void decodeFullScreen(benchmark::State& state) {
    const std::vector<uint8_t> picture = realisticPicture();
    Stream stream;
    encodeRle(picture.data(), stream.file, screenBytes);
    std::vector<uint8_t> screen(screenBytes);
    for (auto _ : state) {
        std::rewind(stream.file);
        decodeRle(screen.data(), stream.file, screenBytes);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * screenBytes);
}
BENCHMARK(decodeFullScreen)->Unit(benchmark::kMicrosecond);

void encodeFullScreen(benchmark::State& state) {
    const std::vector<uint8_t> picture = realisticPicture();
    Stream stream;
    for (auto _ : state) {
        std::rewind(stream.file);
        encodeRle(picture.data(), stream.file, screenBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * screenBytes);
}
BENCHMARK(encodeFullScreen)->Unit(benchmark::kMicrosecond);

void copyFullScreen(benchmark::State& state) {
    const std::vector<uint8_t> picture = realisticPicture();
    std::vector<uint8_t> screen(screenBytes);
    for (auto _ : state) {
        std::memcpy(screen.data(), picture.data(), screenBytes);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * screenBytes);
}
BENCHMARK(copyFullScreen)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
