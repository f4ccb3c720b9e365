// The title sequence: the tall title picture shown in the screen window and scrolled down, up and down
// again with pauses between the scrolls. Any key ends it.
#pragma once

#include <cstdint>

// Plays the title; returns with the palette black and the last view still in video memory. When PICS.DAT
// cannot be opened or the picture's memory block is not available it returns at once, drawing nothing.
// The picture's memory block is held only while the title plays and is freed however the title ends: at
// its end, or as an orderly end or the fatal exit unwinds through it.
void showTitle();

// The DOS segment of the title picture's memory block while the title plays, 0 otherwise.
uint16_t titlePictureSegment();
