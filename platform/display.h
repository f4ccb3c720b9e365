// The mode-13h display: a 320x200 frame buffer of palette indices, a 256-entry DAC of 6-bit components,
// and the start of each frame (70.086 frames a second, the vertical retrace).
#pragma once

#include <cstdint>

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr int screenBytes = screenWidth * screenHeight;
constexpr double frameRateHz = 70.086;
// The vertical retrace runs for the first 1430 microseconds of each frame.
constexpr double retraceUs = 1430.0;

// The frame buffer (video memory at segment A000h), row y at offset 320 * y.
uint8_t* videoMemory();
// Returns at the start of the next frame (the beginning of the next vertical retrace), never part-way
// through one.
void displayWaitFrame();
// Writes count DAC entries from first on, 3 bytes (red, green, blue) each; only the low six bits count.
void displayWriteDac(int first, const uint8_t* rgb, int count);
// The current DAC, 768 bytes.
const uint8_t* displayDac();
// Frames begun since the program started.
uint64_t displayFrameNumber();
// The frame under way at timeUs (microseconds since the start), and the time frame k starts: the one
// frame clock of the machine core, the backends and the recording player.
inline uint64_t displayFrameAt(int64_t timeUs) {
    return static_cast<uint64_t>(static_cast<double>(timeUs) * frameRateHz / 1e6);
}
inline int64_t displayFrameStartUs(uint64_t frame) {
    return static_cast<int64_t>(static_cast<double>(frame) * 1e6 / frameRateHz + 0.999999);
}
// The start of the first frame after timeUs (strictly later), on the same clock.
inline int64_t displayNextFrameStartUs(int64_t timeUs) {
    uint64_t k = displayFrameAt(timeUs) + 1;
    while (displayFrameStartUs(k) <= timeUs)
        ++k;
    return displayFrameStartUs(k);
}
// A 6-bit DAC component as an 8-bit colour component: 0 stays 0 and 63 becomes 255.
constexpr uint8_t dacTo8Bit(uint8_t component) {
    return static_cast<uint8_t>((component & 0x3F) << 2 | (component & 0x3F) >> 4);
}
// A DAC entry (red, green, blue, 6 bits each) as the colour the VGA scans out, 0xFFRRGGBB.
constexpr uint32_t dacColour(const uint8_t* entry) {
    return 0xFF000000u | static_cast<uint32_t>(dacTo8Bit(entry[0])) << 16 |
           static_cast<uint32_t>(dacTo8Bit(entry[1])) << 8 | dacTo8Bit(entry[2]);
}
// True while graphics mode is on (between initgraph and closegraph).
bool displayIsOpen();
