// The animated PNG writer (see apng.h).
#include "tools/export/apng.h"

#include "platform/display.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>

namespace {

// Display frames in 1/70,086 s, halved to fit 16 bits: 500 units to a frame.
constexpr uint16_t frameUnitsDenominator = static_cast<uint16_t>(frameRateHz * 1000 / 2 + 0.5);
// The longest delay one frame holds, in microseconds (65,535 whole seconds).
constexpr double longestDelayUs = 65535.0 * 1e6;

enum : uint8_t { disposeNone = 0 };
enum : uint8_t { blendSource = 0, blendOver = 1 };

void put32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// One chunk: length, type, data, and the CRC of type and data.
bool writeChunk(ApngWriter& writer, const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> head;
    put32(head, static_cast<uint32_t>(data.size()));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    std::vector<uint8_t> tail;
    put32(tail, static_cast<uint32_t>(crc));
    if (std::fwrite(head.data(), 1, head.size(), writer.file) != head.size() ||
        (!data.empty() && std::fwrite(data.data(), 1, data.size(), writer.file) != data.size()) ||
        std::fwrite(tail.data(), 1, tail.size(), writer.file) != tail.size())
        writer.failed = true;
    return !writer.failed;
}

// The picture's rows, each behind PNG's filter byte for "none", as one zlib stream; empty if zlib failed.
// Filters do not pay here: the pictures are blocks of few colours, whose edges a filter turns into noise,
// and a row repeated by the enlargement deflate finds whole one row back (measured on the title: the
// filter of the smallest sum per row gave files 14% larger at 960x720, 45% at 320x200).
std::vector<uint8_t> compressRows(const std::vector<uint8_t>& rgb, int width, int height, int level) {
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> rows;
    rows.reserve((stride + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        const uint8_t* row = rgb.data() + stride * static_cast<size_t>(y);
        rows.insert(rows.end(), row, row + stride);
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, rows.data(), static_cast<uLong>(rows.size()), level) != Z_OK) return {};
    out.resize(size);
    return out;
}

// Writes frame (the pending one) with a delay of delayUs: its fcTL and its data, the first frame as the
// file's default image (IDAT), every later one as the rectangle that differs from the canvas.
bool writeFrame(ApngWriter& writer, const std::vector<uint32_t>& frame, double delayUs) {
    int left = 0, top = 0, right = writer.width, bottom = writer.height;
    if (writer.anyWritten) {
        left = writer.width, top = writer.height, right = 0, bottom = 0;
        for (int y = 0; y < writer.height; ++y) {
            const uint32_t* a = frame.data() + static_cast<size_t>(y) * writer.width;
            const uint32_t* b = writer.canvas.data() + static_cast<size_t>(y) * writer.width;
            if (std::memcmp(a, b, static_cast<size_t>(writer.width) * 4) == 0) continue;
            top = std::min(top, y);
            bottom = y + 1;
            int x0 = 0, x1 = writer.width;
            while (a[x0] == b[x0])
                ++x0;
            while (a[x1 - 1] == b[x1 - 1])
                --x1;
            left = std::min(left, x0);
            right = std::max(right, x1);
        }
        // Nothing changed (a hold longer than one delay can say): a single transparent pixel.
        if (right <= left) left = 0, top = 0, right = 1, bottom = 1;
    }
    // The rectangle twice: its unchanged pixels see-through, and every pixel as it is (blended over the
    // canvas, an opaque pixel is simply shown). Which packs smaller depends on the picture: see-through
    // wins where a few pixels change among many that stay, the pixels themselves where most change and
    // the unchanged ones would cut the picture's runs (a scroll): the smaller is written (the title 18%
    // smaller than either alone).
    const int width = right - left, height = bottom - top;
    std::vector<uint8_t> seeThrough(static_cast<size_t>(width) * height * 3), opaque(seeThrough.size());
    bool anyUnchanged = false;
    size_t at = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, at += 3) {
            size_t i = static_cast<size_t>(y) * writer.width + x;
            uint32_t word = frame[i];
            if ((word & 0xFFFFFFu) == apngSeeThrough) {
                writer.error = "a picture holds the colour kept for see-through pixels";
                return writer.failed = true, false;
            }
            opaque[at] = static_cast<uint8_t>(word >> 16);
            opaque[at + 1] = static_cast<uint8_t>(word >> 8);
            opaque[at + 2] = static_cast<uint8_t>(word);
            if (writer.anyWritten && word == writer.canvas[i]) {
                word = apngSeeThrough; // the frame before shows
                anyUnchanged = true;
            }
            seeThrough[at] = static_cast<uint8_t>(word >> 16);
            seeThrough[at + 1] = static_cast<uint8_t>(word >> 8);
            seeThrough[at + 2] = static_cast<uint8_t>(word);
        }
    std::vector<uint8_t> data = compressRows(opaque, width, height, writer.level);
    if (anyUnchanged) {
        std::vector<uint8_t> other = compressRows(seeThrough, width, height, writer.level);
        if (data.empty() || (!other.empty() && other.size() < data.size())) data = std::move(other);
    }
    if (data.empty()) return writer.failed = true, false;

    ApngDelay delay = apngDelayFor(delayUs);
    writer.delaysUs += 1e6 * delay.numerator / delay.denominator;
    std::vector<uint8_t> control;
    put32(control, writer.sequence++);
    put32(control, static_cast<uint32_t>(width));
    put32(control, static_cast<uint32_t>(height));
    put32(control, static_cast<uint32_t>(left));
    put32(control, static_cast<uint32_t>(top));
    put16(control, delay.numerator);
    put16(control, delay.denominator);
    control.push_back(disposeNone);
    control.push_back(writer.anyWritten ? blendOver : blendSource);
    if (!writeChunk(writer, "fcTL", control)) return false;
    if (!writer.anyWritten) {
        if (!writeChunk(writer, "IDAT", data)) return false;
    } else {
        std::vector<uint8_t> frameData;
        frameData.reserve(data.size() + 4);
        put32(frameData, writer.sequence++);
        frameData.insert(frameData.end(), data.begin(), data.end());
        if (!writeChunk(writer, "fdAT", frameData)) return false;
    }
    writer.anyWritten = true;
    writer.canvas = frame;
    ++writer.frames;
    return true;
}

// Writes the pending frame, shown until untilUs. A hold longer than a minute is cut into whole seconds and
// a last part under a minute, so that the delays add up to within half a millisecond.
bool flushPending(ApngWriter& writer, int64_t untilUs) {
    auto remainingUs = [&] { return static_cast<double>(untilUs - writer.firstStartUs) - writer.delaysUs; };
    while (remainingUs() > 60e6) {
        double seconds = std::min(65535.0, std::floor(remainingUs() / 1e6) - 1);
        if (!writeFrame(writer, writer.pending, seconds * 1e6)) return false;
    }
    return writeFrame(writer, writer.pending, remainingUs());
}

} // namespace

ApngDelay apngDelayFor(double wantUs) {
    wantUs = std::clamp(wantUs, 0.0, longestDelayUs);
    const uint16_t denominators[] = {frameUnitsDenominator, 1000, 100, 1};
    for (uint16_t denominator : denominators) {
        double units = std::round(wantUs * denominator / 1e6);
        if (units <= 65535) return {static_cast<uint16_t>(units), denominator};
    }
    return {65535, 1};
}

bool apngBegin(ApngWriter& writer, std::FILE* file, int width, int height) {
    writer.file = file;
    writer.width = width;
    writer.height = height;
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::fwrite(signature, 1, sizeof signature, file) != sizeof signature)
        return writer.failed = true, false;
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, filters, no interlace
    if (!writeChunk(writer, "IHDR", header)) return false;
    // The see-through colour, as 16-bit samples.
    std::vector<uint8_t> seeThrough;
    for (int shift : {16, 8, 0})
        put16(seeThrough, static_cast<uint16_t>(apngSeeThrough >> shift & 0xFF));
    if (!writeChunk(writer, "tRNS", seeThrough)) return false;
    writer.frameCountOffset = std::ftell(file) + 8;
    std::vector<uint8_t> control;
    put32(control, 0); // the frame count, written at the end
    put32(control, 0); // plays for ever
    return writeChunk(writer, "acTL", control);
}

bool apngAddFrame(ApngWriter& writer, const uint32_t* rgb, int64_t startUs) {
    if (writer.failed) return false;
    const size_t count = static_cast<size_t>(writer.width) * writer.height;
    if (writer.hasPending) {
        if (std::memcmp(writer.pending.data(), rgb, count * 4) == 0) return true;
        if (!flushPending(writer, startUs)) return false;
    } else {
        writer.firstStartUs = startUs;
    }
    writer.pending.assign(rgb, rgb + count);
    writer.pendingStartUs = startUs;
    writer.hasPending = true;
    return true;
}

bool apngFinish(ApngWriter& writer, int64_t endUs) {
    if (writer.failed || !writer.hasPending) return false;
    if (!flushPending(writer, std::max(endUs, writer.pendingStartUs + 1))) return false;
    if (!writeChunk(writer, "IEND", {})) return false;
    // The frame count in acTL, and acTL's CRC after it.
    std::vector<uint8_t> control;
    put32(control, writer.frames);
    put32(control, 0);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>("acTL"), 4);
    crc = crc32(crc, control.data(), static_cast<uInt>(control.size()));
    put32(control, static_cast<uint32_t>(crc));
    if (std::fseek(writer.file, writer.frameCountOffset, SEEK_SET) != 0 ||
        std::fwrite(control.data(), 1, control.size(), writer.file) != control.size() ||
        std::fseek(writer.file, 0, SEEK_END) != 0 || std::fflush(writer.file) != 0)
        writer.failed = true;
    return !writer.failed;
}
