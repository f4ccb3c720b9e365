// HELP.DAT: a run of records from offset 0, no header. Each record is x, y, colour, length (one byte each),
// then length text bytes (0-41, no terminating zero). Colour 12 marks the last record of a page, colour 0
// the last record of the file; both records are drawn like any other.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
// The four bytes that open a HELP.DAT record; the text follows.
struct HelpRecordHeader {
    uint8_t x;
    uint8_t y;
    uint8_t colour;
    uint8_t length;
};
#pragma pack(pop)
static_assert(sizeof(HelpRecordHeader) == 4);

constexpr uint8_t helpPageEnd = 12; // a record of this colour ends its page
constexpr uint8_t helpFileEnd = 0;  // a record of this colour ends the file
constexpr int helpTextLimit = 41;   // the longest text a record may carry
