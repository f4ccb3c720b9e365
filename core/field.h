// Fixed-size text fields of the data files, which a damaged file may leave without a terminating zero.
#pragma once

#include <cstddef>
#include <cstring>

// Copies a fixed-size text field into out (outSize bytes) and ends it with a NUL, never reading past the
// field, so a damaged file without a terminating zero is read only up to its field's end.
inline void copyField(char* out, size_t outSize, const char* field, size_t fieldSize) {
    if (outSize == 0) return;
    size_t length = strnlen(field, fieldSize);
    if (length >= outSize) length = outSize - 1;
    std::memcpy(out, field, length);
    out[length] = '\0';
}
