// MISC.DAT: bytes 0-11 unused, at byte 12 the u32 offset of the options-screen background, a RowCodedScreen
// (200 streams of one 320-pixel row each). The tool writes the picture right after the offset, at 16.
#pragma once

#include <cstdint>

constexpr uint32_t miscBackgroundPointer = 12;
