// The instructions viewer: pages of positioned, coloured text lines read from HELP.DAT.
//
// HELP.DAT is a run of records from offset 0, no header: x, y, colour, length (one byte each), then length
// text bytes (0-41, no terminating zero). Colour 12 marks the last record of a page, colour 0 the last
// record of the file; both records are drawn like any other.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
// The four header bytes of a HELP.DAT record; the text follows.
struct HelpRecord {
    uint8_t x;
    uint8_t y;
    uint8_t colour;
    uint8_t length;
};
#pragma pack(pop)
static_assert(sizeof(HelpRecord) == 4);

constexpr uint8_t helpPageEnd = 12;
constexpr uint8_t helpFileEnd = 0;
constexpr int helpMaxText = 41;

// Shows the pages one by one (draw while black, fade in, a key, fade out) until the file ends or Esc is
// pressed. Fatal errors: "Unable to read HELP.DAT", "Data error in HELP.DAT" (a length above 41).
void showInstructions();
