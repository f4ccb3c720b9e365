// A level file (.LVL): the fields the front-end and the stand-in game read; every other byte belongs to the
// game. A file shorter than levelFileSize reads as zero where it ends.
#pragma once

#include <cstddef>

constexpr long levelNameOffset = 47;
constexpr size_t levelNameSize = 40; // NUL-terminated inside the field; the briefing shows at most 39
constexpr long levelXOffset = 87;    // u16, the target on the briefing map, 0..319
constexpr long levelYOffset = 89;    // u16, 0..199
constexpr long levelFileSize = 91;   // the bytes up to the last field's end
