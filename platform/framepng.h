// The mode-13h picture as a file: an indexed 320x200 PNG whose palette is the DAC (6-bit components
// widened to 8 bits). The simulator's snap and the window's screenshot both write it, so they agree
// byte for byte on the same screen.
#pragma once

#include <cstdint>

// frame: screenBytes palette indices; dac: 768 bytes of 6-bit components. False when the file could not
// be written.
bool saveFramePng(const char* path, const uint8_t* frame, const uint8_t* dac);
