// The run-length codec of the picture files.
#include "video/rle.h"

#include <cstring>

#ifdef _WIN32
// The Windows C run-time's names for the stream calls without their own locking.
#define getc_unlocked _getc_nolock
#define putc_unlocked _putc_nolock
#define flockfile _lock_file
#define funlockfile _unlock_file
#endif

namespace {

// A byte whose two top bits are set starts a run; its low six bits are the count.
constexpr int runFlag = 0xC0;
constexpr int countMask = 0x3F;
constexpr int longestRun = 63;

uint64_t bytesTaken = 0;

// One byte of the stream. At the end of the file getc gives EOF, whose low eight bits (255) are taken as
// the byte: a file that ends early reads as runs of 63 pixels of colour 255.
inline int nextByte(std::FILE* file) {
    ++bytesTaken;
    return getc_unlocked(file) & 0xFF;
}

// Holds the stream's lock for one call so the unlocked byte reads and writes are safe.
struct StreamLock {
    std::FILE* file;
    explicit StreamLock(std::FILE* stream) : file(stream) { flockfile(file); }
    ~StreamLock() { funlockfile(file); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;
};

} // namespace

void decodeRle(uint8_t* destination, std::FILE* file, uint16_t length) {
    StreamLock lock(file);
    if (length == 0) {
        // Outside the format; one item is still consumed, but nothing is stored.
        if ((nextByte(file) & runFlag) == runFlag) nextByte(file);
        return;
    }
    uint32_t position = 0;
    // The test comes after each item, so at least one item is read.
    do {
        const int first = nextByte(file);
        if ((first & runFlag) == runFlag) {
            uint32_t count = static_cast<uint32_t>(first & countMask);
            const int value = nextByte(file);
            // A run reaching past this call's end is cut there; the rest of it is dropped.
            if (count > length - position) count = length - position;
            std::memset(destination + position, value, count);
            position += count;
        } else {
            destination[position++] = static_cast<uint8_t>(first);
        }
    } while (position < length);
}

uint64_t rleBytesTaken() {
    return bytesTaken;
}

void encodeRle(const uint8_t* source, std::FILE* file, uint16_t length) {
    StreamLock lock(file);
    uint32_t position = 0;
    while (position < length) {
        // Count the equal neighbouring pairs from here, comparing only bytes of the source.
        uint32_t pairs = 0;
        while (position + pairs + 1 < length && source[position + pairs] == source[position + pairs + 1] &&
               pairs < longestRun)
            ++pairs;
        const uint8_t value = source[position];
        if (pairs >= 1) {
            putc_unlocked(runFlag | static_cast<int>(pairs), file);
            putc_unlocked(value, file);
            // The last byte of the pairs is looked at again as the start of the next item.
            position += pairs;
        } else {
            if (value >= runFlag) putc_unlocked(runFlag | 1, file);
            putc_unlocked(value, file);
            ++position;
        }
    }
}
