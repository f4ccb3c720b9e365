// Pictures as files: indexed PNGs. The mode-13h picture is a 320x200 PNG whose palette is the DAC (6-bit
// components widened to 8 bits); the simulator's snap and the window's screenshot both write it, so they
// agree pixel for pixel on the same screen. The screenshot adds the picture's shape (a pHYs chunk: pixels
// 5 wide to 6 tall, so that it shows at the VGA monitor's 4:3) and can also be written enlarged to
// 1600x1200 in whole blocks of 5x6, which shows at 4:3 in any viewer. The simulator's text-screen snap
// uses the general writer.
#pragma once

#include <cstdint>
#include <cstdio>

// How wide a pixel is to how tall it is, as a PNG says it: pixels per unit across : pixels per unit down
// (the unit unknown). A 320x200 picture shown at 4:3 has pixels 5 wide to 6 tall: 6 across to 5 down.
struct PixelShape {
    uint32_t perUnitAcross;
    uint32_t perUnitDown;
};
constexpr PixelShape vgaPixelShape{6, 5};
// The enlarged screenshot: each pixel of the frame as a block this many pixels across and down.
constexpr int upscaleAcross = 5;
constexpr int upscaleDown = 6;

// Rows of palette indices (width * height bytes) as an 8-bit indexed PNG; rgb holds entries colours of
// 8-bit red, green and blue; shape, when given, goes into a pHYs chunk. The write... functions write to an
// open file and leave it open; false when libpng or the file reported a failure (the file then holds part
// of a picture). The save... functions create or replace the file at path.
bool writeIndexedPng(std::FILE* file, int width, int height, const uint8_t* rgb, int entries,
                     const uint8_t* indices, const PixelShape* shape);
bool saveIndexedPng(const char* path, int width, int height, const uint8_t* rgb, int entries,
                    const uint8_t* indices);
// frame: screenBytes palette indices; dac: 768 bytes of 6-bit components. Without the pHYs chunk (the
// simulator's snaps and the recorded frames).
bool saveFramePng(const char* path, const uint8_t* frame, const uint8_t* dac);
// The screenshot: the frame with its 4:3 shape, or enlarged to 1600x1200 in blocks of 5x6.
bool writeScreenshotPng(std::FILE* file, const uint8_t* frame, const uint8_t* dac);
bool writeUpscaledScreenshotPng(std::FILE* file, const uint8_t* frame, const uint8_t* dac);
