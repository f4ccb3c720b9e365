// The window's screenshots as files: each a new file of the program's own in the screenshot folder, never
// one that was there before (a file, or a link planted at the name, dangling or not), and never left
// behind empty or cut short when the write fails.
#pragma once

#include <cstdint>
#include <string>

struct SavedScreenshot {
    std::string path;      // the 320x200 picture, empty when it was not written
    std::string largePath; // the 1600x1200 picture, when asked for and written
    std::string error;     // why a picture was not written, empty when all were
};

// Writes the frame (screenBytes palette indices, with dac's 768 6-bit components) into folder, which is
// made when missing, as korvanthelm-STAMP.png (the 320x200 picture with its 4:3 shape), or
// korvanthelm-STAMP-2.png, -3 ... when a name is taken; with upscaled also korvanthelm-STAMP[-N]-1600x1200.png.
// A name that is taken, by anything, is passed over for the next number.
SavedScreenshot saveScreenshot(const std::string& folder, const std::string& stamp, const uint8_t* frame,
                               const uint8_t* dac, bool upscaled);
