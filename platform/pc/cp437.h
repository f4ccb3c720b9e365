// The PC character set, code page 437, and the host's Unicode: conversions both ways and the UTF-8
// decoding that the key input of the backends needs.
#pragma once

#include <cstdint>

// The code page 437 byte of a Unicode code point, 0 when the PC character set has none (controls too).
uint8_t cp437FromUnicode(uint32_t codePoint);
// The Unicode code point of a code page 437 byte 20h-FFh (the printable range); 0 below 20h.
uint32_t unicodeFromCp437(uint8_t character);
// The Unicode character whose picture the PC shows for a code page 437 byte: as unicodeFromCp437 for
// 20h-FEh, the graphic pictures for 01h-1Fh (faces, card suits, arrows, ...), and 0 for the blank cells
// 00h and FFh (the no-break space).
uint32_t unicodePictureOfCp437(uint8_t character);
// The first character of a UTF-8 text as a code page 437 byte, 0 if it has none or the text is empty.
uint8_t cp437FromUtf8(const char* text);

// Decodes the UTF-8 sequence that starts with bytes[0] (a byte of 80h or above). Returns how many bytes it
// took, with *codePoint its character, or 0 when the bytes are only the beginning of a sequence that may
// still go on. A malformed sequence takes the bytes up to where it breaks with *codePoint 0; with complete
// set no more bytes will come, so an unfinished sequence takes what there is.
int utf8Decode(const uint8_t* bytes, int count, bool complete, uint32_t* codePoint);
