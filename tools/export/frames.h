// A folder of numbered PNG frames, one for each picture of the recording, each indexed with the picture's
// own colours, and frames.txt listing their times.
#pragma once

#include "platform/record/playback.h"
#include "tools/export/indexed.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct FramesWriter {
    std::string folder;
    std::FILE* list = nullptr; // frames.txt
    int frames = 0;
    bool hasPending = false; // the picture written last, whose line waits for its duration
    std::string pendingName;
    int64_t pendingStartUs = 0;
    int64_t pendingSessionUs = 0;
    int pendingRun = 0;
    std::string pendingProgram;
    uint64_t bytes = 0;     // the size of the files written
    IndexedPicture indexed; // the picture being written, kept to reuse its memory
    std::string error;
};

// Starts frames.txt in folder (which exists); false with error set when it cannot be created.
bool framesBegin(FramesWriter& writer, const std::string& folder);
// Writes picture, drawn as rgb (width x height words 0xFFRRGGBB), as the next numbered PNG, shown from
// startUs on the output's clock, with the picture's own palette (indexPicture), so that a 320x200 frame is
// the simulator's snap of the same screen.
bool framesAdd(FramesWriter& writer, const PlaybackPicture& picture, const uint32_t* rgb, int width,
               int height, int64_t startUs);
// The last picture's line, shown until endUs; closes frames.txt.
bool framesFinish(FramesWriter& writer, int64_t endUs);
// Closes frames.txt if it is still open (after a failure).
void framesClose(FramesWriter& writer);
