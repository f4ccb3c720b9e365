// The title sequence: the tall title picture shown in the screen window and scrolled down, up and down
// again with pauses between the scrolls. Any key ends it.
#pragma once

// Plays the title; returns with the palette black and the last view still in video memory. When PICS.DAT
// cannot be opened or the picture's memory block is not available it returns at once, drawing nothing.
void showTitle();
