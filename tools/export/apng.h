// An animated PNG written chunk by chunk with zlib: RGB frames, each after the first only the rectangle
// that changed, its unchanged pixels see-through and blended over the picture before, and each frame's
// delay a fraction of a second that keeps the frames' start times to within a fraction of a millisecond.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The colour that stands for "as the frame before" in frames after the first (PNG's one transparent colour
// of an RGB picture): 0x010101, which no picture here can hold (the DAC's 6-bit components widen to
// multiples of 4 plus their top bits, the text colours are 00, 55, AA and FF). A frame holding it cannot be
// written: apngAddFrame fails.
constexpr uint32_t apngSeeThrough = 0x010101;

struct ApngWriter {
    std::FILE* file = nullptr;
    int width = 0;
    int height = 0;
    int level = 9;                 // zlib's compression level
    std::vector<uint32_t> canvas;  // what a viewer shows after the frames written so far
    std::vector<uint32_t> pending; // the frame given last, written once its delay is known
    int64_t pendingStartUs = 0;
    bool hasPending = false;
    bool anyWritten = false;
    uint32_t sequence = 0;     // fcTL and fdAT sequence numbers
    uint32_t frames = 0;       // frames written (acTL's count, filled in at the end)
    long frameCountOffset = 0; // where acTL's frame count stands in the file
    int64_t firstStartUs = 0;
    double delaysUs = 0; // the delays written so far, as the viewer adds them up
    bool failed = false;
    std::string error; // what failed, when it was not a write (which leaves errno)
};

// Starts the file: signature, header and animation control. rgb words are 0xFFRRGGBB. The file must be
// seekable (the frame count is written at the end). False when the file reported a failure.
bool apngBegin(ApngWriter& writer, std::FILE* file, int width, int height);
// Adds a frame of width x height words shown from startUs (times grow from frame to frame). A frame equal
// to the one before only lengthens it.
bool apngAddFrame(ApngWriter& writer, const uint32_t* rgb, int64_t startUs);
// Writes the last frame, shown until endUs, the frame count and the end chunk; false when any write failed.
// An animation of no frames cannot be written.
bool apngFinish(ApngWriter& writer, int64_t endUs);

// A delay as APNG gives it: numerator over denominator seconds, both 16 bits. The nearest to wantUs (up to
// 65,535 s), in 1/35,043 s (500 to a display frame, so whole frames are exact) where it fits, else in
// milliseconds, hundredths or whole seconds. A longer hold is written as more than one frame.
struct ApngDelay {
    uint16_t numerator;
    uint16_t denominator;
};
ApngDelay apngDelayFor(double wantUs);
