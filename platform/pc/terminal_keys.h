// The keys a terminal sends as bytes (letters, control characters, escape sequences, UTF-8) decoded to
// the PC keys they stand for. Free of any backend, so the decoder is tested on its own.
#pragma once

#include <cstdint>

// One key typed on a terminal.
struct TerminalKey {
    uint8_t scanCode;  // set-1 make code, 0 when the bytes name no key of the PC keyboard
    bool extended;     // sent after an E0 prefix (the gray cursor block)
    uint8_t character; // the character for the BIOS to store, 0 to let its own table decide
};

// Decodes the key at the start of bytes[0..count). Returns how many bytes it took, or 0 when the bytes
// are only the beginning of a sequence that may still go on; with complete set no more bytes will come,
// so a lone ESC is the Esc key and an unfinished sequence is dropped. Bytes that form no known key are
// taken with a key of scan code 0.
int decodeTerminalKey(const uint8_t* bytes, int count, bool complete, TerminalKey* key);
