// Pictures as files: indexed PNGs. The mode-13h picture is a 320x200 PNG whose palette is the DAC (6-bit
// components widened to 8 bits); the simulator's snap and the window's screenshot both write it, so they
// agree byte for byte on the same screen. The simulator's text-screen snap uses the general writer.
#pragma once

#include <cstdint>

// Rows of palette indices (width * height bytes) as an 8-bit indexed PNG; rgb holds entries colours of
// 8-bit red, green and blue. False when the file could not be written.
bool saveIndexedPng(const char* path, int width, int height, const uint8_t* rgb, int entries,
                    const uint8_t* indices);
// frame: screenBytes palette indices; dac: 768 bytes of 6-bit components.
bool saveFramePng(const char* path, const uint8_t* frame, const uint8_t* dac);
