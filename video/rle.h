// The run-length codec of the picture files (their layouts are in formats/pics.h and formats/misc.h).
//
// A stream is a sequence of items: a byte 00h-BFh is one pixel of that value; a byte C0h-FFh is a run of
// (byte & 3Fh) pixels of the value in the next byte. A stream is decoded in calls of a fixed length (a
// picture row or a whole screen); consecutive calls continue on the same open file.
#pragma once

#include <cstdint>
#include <cstdio>

// Decodes items from file until at least length pixels were produced, writing at most length bytes to
// destination (a run reaching past the end is cut there; the rest of it is dropped). A file that ends
// early reads as bytes of 255, so the rest of the picture is filled with colour 255.
void decodeRle(uint8_t* destination, std::FILE* file, uint16_t length);
// Stream bytes decodeRle has taken since the program started, reads past the end included: the decoder's
// work, which tests use to bound the cost of a picture by its file.
uint64_t rleBytesTaken();
// Writes one stream that decodeRle with the same length turns back into source.
void encodeRle(const uint8_t* source, std::FILE* file, uint16_t length);
