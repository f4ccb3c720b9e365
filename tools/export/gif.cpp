// The animated GIF writer (see gif.h).
#include "tools/export/gif.h"

#include "platform/display.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes the GIF one picture behind its input: a picture waits as pending until the next one's
// start, or the end, gives its delay. The order is gifBegin, gifAddFrame in rising time,
// gifFinish. writePending hands the waiting picture to writeFrame, which compares it with canvas,
// stores only the rectangle that changed, packed by gifCompress, and brings canvas up to date.
// Output goes through put, which sets failed at the first short write and then writes nothing
// more, so the steps between need no checks.
void put(GifWriter& writer, const void* data, size_t size) {
    if (!writer.failed && std::fwrite(data, 1, size, writer.file) != size) writer.failed = true;
}

void putByte(GifWriter& writer, uint8_t byte) {
    put(writer, &byte, 1);
}

// Low byte first, as GIF stores its numbers: 320 (0x0140) goes out as 40 01.
void put16(GifWriter& writer, uint32_t value) {
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    put(writer, bytes, 2);
}

// Pictures are compared by colour, since the same index can mean another colour under the next
// palette.
void toRgb(const IndexedPicture& picture, std::vector<uint32_t>& rgb) {
    uint32_t colours[256] = {};
    for (int i = 0; i < picture.entries; ++i)
        colours[i] = static_cast<uint32_t>(picture.palette[3 * i]) << 16 |
                     static_cast<uint32_t>(picture.palette[3 * i + 1]) << 8 | picture.palette[3 * i + 2];
    rgb.resize(picture.indices.size());
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = colours[picture.indices[i]];
}

// The bits of a colour table that holds entries colours (GIF's tables hold 2 to 256, a power of two).
int tableBits(int entries) {
    int bits = 1;
    while ((1 << bits) < entries)
        ++bits;
    return bits;
}

// One frame: the rectangle of picture that differs from the canvas (a single pixel that changes nothing
// when none does), shown for delayCs.
void writeFrame(GifWriter& writer, const IndexedPicture& picture, const std::vector<uint32_t>& rgb,
                int64_t delayCs) {
    int left = writer.width, top = writer.height, right = -1, bottom = -1;
    // The first frame is written whole: canvas starts as zeros, so black pixels would count as
    // already shown.
    if (!writer.anyWritten) {
        left = top = 0, right = writer.width - 1, bottom = writer.height - 1;
    } else {
        for (int y = 0; y < writer.height; ++y) {
            const uint32_t* row = rgb.data() + static_cast<size_t>(y) * writer.width;
            const uint32_t* shown = writer.canvas.data() + static_cast<size_t>(y) * writer.width;
            if (std::memcmp(row, shown, static_cast<size_t>(writer.width) * sizeof *row) == 0) continue;
            top = std::min(top, y);
            bottom = y;
            for (int x = 0; x < left; ++x)
                if (row[x] != shown[x]) left = x;
            for (int x = writer.width - 1; x > right; --x)
                if (row[x] != shown[x]) right = x;
        }
        if (right < 0) left = top = right = bottom = 0;
    }
    const int width = right - left + 1, height = bottom - top + 1;
    const int bits = tableBits(picture.entries);

    const uint8_t control[] = {0x21,
                               0xF9,
                               4,
                               1 << 2 /* left in place */,
                               static_cast<uint8_t>(delayCs),
                               static_cast<uint8_t>(delayCs >> 8),
                               0,
                               0};
    put(writer, control, sizeof control);
    putByte(writer, 0x2C);
    put16(writer, static_cast<uint32_t>(left));
    put16(writer, static_cast<uint32_t>(top));
    put16(writer, static_cast<uint32_t>(width));
    put16(writer, static_cast<uint32_t>(height));
    // The high bit announces a table for this frame; the low bits hold its size in bits less one,
    // so 16 colours give 0x83.
    putByte(writer, static_cast<uint8_t>(0x80 | (bits - 1)));
    uint8_t table[768] = {};
    std::memcpy(table, picture.palette, static_cast<size_t>(picture.entries) * 3);
    put(writer, table, static_cast<size_t>(3) << bits);

    std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const size_t from = static_cast<size_t>(top + y) * writer.width + left;
        std::memcpy(indices.data() + static_cast<size_t>(y) * width, picture.indices.data() + from,
                    static_cast<size_t>(width));
        // canvas must follow each frame, or the next comparison would start from a picture no
        // viewer shows. Pixels outside the rectangle are equal already.
        std::memcpy(writer.canvas.data() + from, rgb.data() + from,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    }
    const int minimumCodeSize = std::max(2, bits);
    putByte(writer, static_cast<uint8_t>(minimumCodeSize));
    std::vector<uint8_t> data = gifCompress(indices.data(), indices.size(), minimumCodeSize);
    put(writer, data.data(), data.size());
    writer.anyWritten = true;
    ++writer.frames;
}

// The pending picture, shown for delayCs: as more frames when the delay is longer than one frame holds.
void writePending(GifWriter& writer, int64_t delayCs) {
    writeFrame(writer, writer.pending, writer.pendingRgb, std::min(delayCs, gifLongestDelayCs));
    // 150000 becomes 65535, 65535 and 18930; exactly 65535 stays one frame. The later frames match
    // canvas, so each is a single pixel.
    for (delayCs -= gifLongestDelayCs; delayCs > 0; delayCs -= gifLongestDelayCs)
        writeFrame(writer, writer.pending, writer.pendingRgb, std::min(delayCs, gifLongestDelayCs));
}

int64_t centiseconds(int64_t us) {
    // Rounds to the nearest: starts at 14285, 28571 and 42857 us become 1, 3 and 4.
    return (us + 5000) / 10000;
}

} // namespace

std::vector<uint8_t> gifCompress(const uint8_t* indices, size_t count, int minimumCodeSize) {
    const uint32_t clearCode = 1u << minimumCodeSize, endCode = clearCode + 1;
    // The dictionary: the code of (prefix code, next index), valid when stamped with this generation, so
    // that a clear is a new generation rather than a wipe of the table.
    static thread_local std::vector<uint32_t> table;
    static thread_local uint32_t generation = 0;
    // One slot for each pair of 4096 prefixes and 256 indices. Fresh slots are 0, and generation
    // is at least 1 once clear has run, so they never match.
    table.resize(size_t{4096} << 8);
    std::vector<uint8_t> out, block;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    int codeSize = minimumCodeSize + 1;
    auto flushBlock = [&] {
        out.push_back(static_cast<uint8_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
        block.clear();
    };
    auto emit = [&](uint32_t code) {
        // Codes are packed from the low bit up. At most 7 bits are left over and a code has at
        // most 12, so 32 bits are enough.
        bitBuffer |= code << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            block.push_back(static_cast<uint8_t>(bitBuffer));
            bitBuffer >>= 8;
            bitCount -= 8;
            if (block.size() == 255) flushBlock();
        }
    };
    auto clear = [&] {
        // A stamp has the 20 bits above the 12-bit code; at 2^20 it would no longer fit, so the
        // table is wiped and counting restarts.
        if (++generation == 1u << 20) {
            std::fill(table.begin(), table.end(), 0u);
            generation = 1;
        }
    };
    clear();
    emit(clearCode);
    uint32_t largest = endCode; // the last code given out
    if (count > 0) {
        uint32_t prefix = indices[0];
        for (size_t i = 1; i < count; ++i) {
            const size_t key = static_cast<size_t>(prefix) << 8 | indices[i];
            const uint32_t entry = table[key];
            // The run with this index added is known: take its code and go on, so that one code
            // covers the longest run found.
            if (entry >> 12 == generation) {
                prefix = entry & 0xFFF;
                continue;
            }
            emit(prefix);
            table[key] = generation << 12 | ++largest;
            // The next code sent may be the one just added, so the width grows as soon as that one
            // needs it: 512 turns 9 bits into 10.
            if (largest >= 1u << codeSize) ++codeSize;
            if (largest == 4095) {
                // The dictionary is full: start a new one.
                emit(clearCode);
                clear();
                // Reset only after the clear code has gone out, as that is still read at 12 bits.
                codeSize = minimumCodeSize + 1;
                largest = endCode;
            }
            prefix = indices[i];
        }
        emit(prefix);
    }
    emit(endCode);
    if (bitCount > 0) block.push_back(static_cast<uint8_t>(bitBuffer));
    if (!block.empty()) flushBlock();
    out.push_back(0);
    return out;
}

bool gifBegin(GifWriter& writer, std::FILE* file, int width, int height) {
    writer = GifWriter{};
    writer.file = file;
    writer.width = width;
    writer.height = height;
    writer.canvas.assign(static_cast<size_t>(width) * height, 0);
    put(writer, "GIF89a", 6);
    put16(writer, static_cast<uint32_t>(width));
    put16(writer, static_cast<uint32_t>(height));
    putByte(writer, 0); // no global colour table: each frame has its own
    putByte(writer, 0);
    // The pixel aspect ratio, (N + 15) / 64 wide to tall: at 320x200 the screen's 5 to 6 (38: 0.83).
    putByte(writer, width == screenWidth && height == screenHeight ? 38 : 0);
    const uint8_t loop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                            'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
    put(writer, loop, sizeof loop);
    return !writer.failed;
}

bool gifAddFrame(GifWriter& writer, const IndexedPicture& picture, int64_t startUs) {
    if (writer.failed) return false;
    static thread_local std::vector<uint32_t> rgb;
    toRgb(picture, rgb);
    const int64_t startCs = centiseconds(startUs);
    if (writer.hasPending) {
        if (rgb == writer.pendingRgb) return true;
        // With the pending start at 10, a picture at 11 replaces the pending one and keeps 10; one
        // at 13 then gives it a delay of 3.
        if (startCs - writer.pendingStartCs >= gifShortestDelayCs) {
            writePending(writer, startCs - writer.pendingStartCs);
            writer.pendingStartCs = startCs;
        }
        // else: on show too briefly for a frame of its own; the new picture stands from its start.
    } else {
        writer.pendingStartCs = startCs;
    }
    writer.pending = picture;
    // Swapped rather than copied, so that both buffers keep their memory for later pictures.
    writer.pendingRgb.swap(rgb);
    writer.hasPending = true;
    return !writer.failed;
}

bool gifFinish(GifWriter& writer, int64_t endUs) {
    if (!writer.hasPending) return false;
    // A last picture whose time rounds to 0 or 1 still gets 2.
    writePending(writer, std::max(gifShortestDelayCs, centiseconds(endUs) - writer.pendingStartCs));
    writer.hasPending = false;
    putByte(writer, 0x3B);
    // Flushes so that a write error shows here; closing the file is left to the caller.
    return !writer.failed && std::fflush(writer.file) == 0;
}
