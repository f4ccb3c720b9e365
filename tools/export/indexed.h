// A picture drawn at an output size as palette indices with the picture's own palette: the DAC for the
// graphics screen, the 16 text colours for the text screen. Each pixel's index is the one the screen held
// (the first of equal colours), so a 320x200 frame is the simulator's snap of the same screen. Shared by
// the writers that store palette pictures (PNG frames, GIF).
#pragma once

#include "platform/record/playback.h"

#include <cstdint>
#include <string>
#include <vector>

struct IndexedPicture {
    uint8_t palette[768] = {}; // entries x (R, G, B), 8 bits each
    int entries = 0;           // 256 for the graphics screen, 16 for the text screen
    std::vector<uint8_t> indices;
};

// Fills out from picture, drawn as rgb (width x height words 0xFFRRGGBB, as playbackRender drew it);
// false with error set when a pixel holds a colour outside the picture's palette.
bool indexPicture(const PlaybackPicture& picture, const uint32_t* rgb, int width, int height,
                  IndexedPicture& out, std::string& error);
