// An animated GIF written frame by frame: each frame with a colour table of its own, the picture's palette
// (the DAC as it stood, so every step of a fade keeps its exact colours; the 16 colours of the text
// screen), each after the first only the rectangle that changed, and the frames' start times kept on the
// centisecond grid that GIF's delays count in.
//
// Viewers and browsers hold a delay under 2 centiseconds for a tenth of a second, so no frame is shorter
// than 20 ms: a picture that would be on show for less gives way to the one after it, which then stands
// from the earlier picture's start (the display's 70 pictures a second become at most 50, each within
// 20 ms of its time). Times round to the nearest centisecond from the clip's start, not from frame to
// frame, so that they never drift.
#pragma once

#include "tools/export/indexed.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The shortest delay a frame is given, in centiseconds.
constexpr int64_t gifShortestDelayCs = 2;
// The longest delay of one frame (16 bits of centiseconds); a longer hold is written as more frames.
constexpr int64_t gifLongestDelayCs = 65535;

struct GifWriter {
    std::FILE* file = nullptr;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> canvas; // what a viewer shows after the frames written so far (0xRRGGBB)
    IndexedPicture pending;       // the picture given last, written once its delay is known
    std::vector<uint32_t> pendingRgb;
    int64_t pendingStartCs = 0;
    bool hasPending = false;
    bool anyWritten = false;
    uint32_t frames = 0; // frames written
    bool failed = false;
};

// Starts the file: header, screen descriptor (the pixels' shape at 320x200, 5 wide to 6 tall) and the
// loop for ever. False when the file reported a failure.
bool gifBegin(GifWriter& writer, std::FILE* file, int width, int height);
// Adds a picture of width x height indices shown from startUs (times grow). A picture equal to the one
// before only lengthens it.
bool gifAddFrame(GifWriter& writer, const IndexedPicture& picture, int64_t startUs);
// Writes the last picture, shown until endUs, and the trailer; false when any write failed. An animation of
// no frames cannot be written.
bool gifFinish(GifWriter& writer, int64_t endUs);

// GIF's LZW compression of indices (each below 2^minimumCodeSize, which is 2 to 8), as the data
// sub-blocks that follow the minimum code size in an image: 255-byte blocks and the empty block at the
// end. Exposed for its tests.
std::vector<uint8_t> gifCompress(const uint8_t* indices, size_t count, int minimumCodeSize);
