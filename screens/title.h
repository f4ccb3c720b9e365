// The title sequence: the tall title picture shown in the screen window and scrolled down, up and down
// again with pauses between the scrolls. Any key ends it.
#pragma once

#include <cstdint>

// Plays the title; returns with the palette black and the last view still in video memory. When PICS.DAT
// cannot be opened or the picture's memory block is not available it returns at once, drawing nothing.
void showTitle();

// Frees the memory block that holds the title picture while the title plays; does nothing when none is
// held. fatalError calls it, so a fatal error during the title leaves no block behind.
void releaseTitlePicture();
// The DOS segment of that block while the title plays, 0 otherwise.
uint16_t titlePictureSegment();
