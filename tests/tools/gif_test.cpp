// The GIF writer on its own, read back by a small reader of this test's own: the compression round trip,
// the rectangles and colour tables of the frames, and their delays on the centisecond grid.
#include "tools/export/gif.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// GIF's LZW: the indices of the data sub-blocks that follow a minimum code size, or empty when the stream
// is malformed (a code out of the table, no end code).
Bytes decompress(const Bytes& blocks, int minimumCodeSize, bool* ended) {
    Bytes data;
    // Each sub-block is a length byte followed by that many data bytes, and a zero length ends the
    // chain. The payloads are joined first because a code may straddle two sub-blocks.
    for (size_t at = 0; at < blocks.size() && blocks[at] != 0; at += blocks[at] + 1u)
        data.insert(data.end(), blocks.begin() + static_cast<long>(at) + 1,
                    blocks.begin() + static_cast<long>(at) + 1 + blocks[at]);
    // With a minimum code size of 2, indices 0 to 3 stand for themselves, 4 clears, 5 ends and 6
    // is the first code the table can add.
    const int clearCode = 1 << minimumCodeSize, endCode = clearCode + 1;
    std::vector<Bytes> table;
    auto reset = [&] {
        // The slots of the clear and end codes stay empty, so the next push_back lands on the
        // first free code.
        table.assign(static_cast<size_t>(endCode) + 1, {});
        for (int i = 0; i < clearCode; ++i)
            table[static_cast<size_t>(i)] = {static_cast<uint8_t>(i)};
    };
    reset();
    int codeSize = minimumCodeSize + 1;
    Bytes out, previous;
    size_t bit = 0;
    *ended = false;
    // Running out of bits without meeting the end code leaves the loop and returns nothing, with
    // ended still false.
    while (bit + static_cast<size_t>(codeSize) <= data.size() * 8) {
        int code = 0;
        // Codes are packed lowest bit first and may cross a byte boundary.
        for (int i = 0; i < codeSize; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        if (code == clearCode) {
            reset();
            codeSize = minimumCodeSize + 1;
            previous.clear();
            continue;
        }
        if (code == endCode) {
            *ended = true;
            return out;
        }
        Bytes entry;
        if (code < static_cast<int>(table.size()) && !table[static_cast<size_t>(code)].empty()) {
            entry = table[static_cast<size_t>(code)];
        } else if (code == static_cast<int>(table.size()) && !previous.empty()) {
            // The code may be the very one this step is about to add; it can only be the previous
            // entry plus its own first index. Indices 1, 1, 1 at size 2 can arrive as codes 1 and
            // 6: 6 is not in the table yet, and becomes {1, 1}.
            entry = previous;
            entry.push_back(previous[0]);
        } else {
            return {};
        }
        out.insert(out.end(), entry.begin(), entry.end());
        // The first code after a clear has no predecessor, so it adds nothing. At 4096 entries the
        // table stays as it is until a clear, since codes have at most 12 bits.
        if (!previous.empty() && table.size() < 4096) {
            Bytes added = previous;
            added.push_back(entry[0]);
            table.push_back(added);
        }
        // The width grows once the table holds every code of the present width. At size 2 the
        // table starts with 6 entries and 3-bit codes; the third code after a clear brings it to
        // 8, so the fourth is read with 4 bits.
        if (table.size() == (1u << codeSize) && codeSize < 12) ++codeSize;
        previous = entry;
    }
    return {};
}

struct Frame {
    int left, top, width, height;
    // Stays -1 when no graphic control extension preceded the image.
    int delayCs;
    // Stays 0 when the image has no local colour table.
    int tableEntries;
    Bytes indices;
};

struct Read {
    bool whole = false; // header, frames and trailer all well formed
    int width = 0, height = 0;
    std::vector<Frame> frames;
};

// Walks the blocks from the signature to the trailer. On malformed input it returns what it has
// read so far with whole still false, so callers must check whole before trusting the frames.
Read readGif(const Bytes& file) {
    Read read;
    if (file.size() < 13 || std::string(file.begin(), file.begin() + 6) != "GIF89a") return read;
    read.width = file[6] | file[7] << 8;
    read.height = file[8] | file[9] << 8;
    // Six signature bytes and the seven of the screen descriptor; the walk expects the first block
    // right there, with no global colour table between.
    size_t at = 13;
    int delay = -1;
    // Returns the offset just past the terminating zero. When the terminator is missing the result
    // lies beyond the file's size, which the image branch tests for.
    auto subBlocks = [&](size_t from) {
        while (from < file.size() && file[from] != 0)
            from += file[from] + 1u;
        return from + 1;
    };
    while (at < file.size()) {
        uint8_t kind = file[at];
        if (kind == 0x3B) {
            // Bytes after the trailer make the file not whole.
            read.whole = at + 1 == file.size();
            return read;
        }
        if (kind == 0x21 && at + 1 < file.size() && file[at + 1] == 0xF9) {
            // The delay follows the introducer, label, block size and flags, low byte first.
            delay = file[at + 4] | file[at + 5] << 8;
            at = subBlocks(at + 2);
        } else if (kind == 0x21) {
            at = subBlocks(at + 2);
        } else if (kind == 0x2C && at + 10 < file.size()) {
            Frame frame{file[at + 1] | file[at + 2] << 8,
                        file[at + 3] | file[at + 4] << 8,
                        file[at + 5] | file[at + 6] << 8,
                        file[at + 7] | file[at + 8] << 8,
                        delay,
                        0,
                        {}};
            uint8_t packed = file[at + 9];
            at += 10;
            if (packed & 0x80) {
                // The low three bits hold the size as a power of two: 7 gives 256 entries, 3 gives
                // 16, each of three bytes.
                frame.tableEntries = 2 << (packed & 7);
                at += 3u * static_cast<size_t>(frame.tableEntries);
            }
            if (at >= file.size()) return read;
            int minimumCodeSize = file[at++];
            size_t end = subBlocks(at);
            if (end > file.size()) return read;
            bool ended = false;
            frame.indices =
                decompress(Bytes(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(end)),
                           minimumCodeSize, &ended);
            if (!ended) return read;
            read.frames.push_back(frame);
            at = end;
            // A delay belongs to the one image after it, so a later image without its own
            // extension shows up as -1.
            delay = -1;
        } else {
            return read;
        }
    }
    return read;
}

// A picture of width x height, every pixel index, with a grey ramp of entries colours (step brightens).
IndexedPicture picture(int width, int height, int entries, uint8_t index, int step = 0) {
    IndexedPicture p;
    p.entries = entries;
    // All three channels of entry n get n + step, capped at 255: entry 5 is grey 5, or 45 with a
    // step of 40.
    for (int i = 0; i < entries * 3; ++i)
        p.palette[i] = static_cast<uint8_t>(std::min(255, i / 3 + step));
    p.indices.assign(static_cast<size_t>(width) * height, index);
    return p;
}

Read writeAndRead(int width, int height, const std::vector<std::pair<IndexedPicture, int64_t>>& pictures,
                  int64_t endUs) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    GifWriter writer;
    bool ok = gifBegin(writer, file, width, height);
    // After the first failure, ok short-circuits the remaining calls.
    for (const auto& [p, atUs] : pictures)
        ok = ok && gifAddFrame(writer, p, atUs);
    ok = ok && gifFinish(writer, endUs);
    EXPECT_TRUE(ok);
    // The file position after gifFinish is taken as the length, so it must be read before the
    // rewind.
    Bytes bytes(static_cast<size_t>(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return readGif(bytes);
}

TEST(GifWriter, CompressedIndicesComeBackAsTheyWent) {
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    auto noise = [&](size_t count, int below) {
        Bytes b(count);
        for (uint8_t& v : b)
            v = static_cast<uint8_t>(random() % static_cast<unsigned>(below));
        return b;
    };
    struct Case {
        const char* what;
        Bytes indices;
        int minimumCodeSize;
    } cases[] = {
        {"one pixel", {3}, 2},
        {"a run that grows the codes to 12 bits", Bytes(100000, 1), 2},
        {"noise that fills the dictionary many times", noise(200000, 256), 8},
        {"noise of the text screen's 16 colours", noise(50000, 16), 4},
        {"two colours at the smallest code size", noise(9000, 2), 2},
        {"a picture's rows",
         [] {
             Bytes b;
             for (int y = 0; y < 200; ++y)
                 for (int x = 0; x < 320; ++x)
                     b.push_back(static_cast<uint8_t>((x / 7 + y / 5) & 255));
             return b;
         }(),
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes blocks = gifCompress(c.indices.data(), c.indices.size(), c.minimumCodeSize);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks.back(), 0) << "the data ends with the empty block";
        for (size_t at = 0; at < blocks.size() && blocks[at] != 0; at += blocks[at] + 1u)
            EXPECT_LE(blocks[at], 255);
        bool ended = false;
        EXPECT_EQ(decompress(blocks, c.minimumCodeSize, &ended), c.indices);
        EXPECT_TRUE(ended);
    }
}

TEST(GifWriter, EachFrameIsTheChangedRectangleWithItsOwnColours) {
    IndexedPicture first = picture(8, 6, 256, 5);
    IndexedPicture dot = first;
    // The dots sit at column 3, row 2 and column 6, row 4, so the smallest rectangle round both
    // starts at 3, 2 and measures 4 by 3.
    dot.indices[2 * 8 + 3] = 9;
    dot.indices[4 * 8 + 6] = 9;
    IndexedPicture faded = picture(8, 6, 256, 5, 40); // the same indices, brighter colours: all changed
    // Index 5 is grey 45 in both palettes, so no pixel looks different although the tables differ
    // in size.
    IndexedPicture text = picture(8, 6, 16, 5, 40);   // the same colours as faded, 16 entries
    Read read = writeAndRead(8, 6, {{first, 0}, {dot, 100'000}, {faded, 200'000}, {text, 300'000}}, 400'000);
    ASSERT_TRUE(read.whole);
    EXPECT_EQ(read.width, 8);
    EXPECT_EQ(read.height, 6);
    ASSERT_EQ(read.frames.size(), 3u) << "the text picture shows what faded showed: no frame of its own";
    const Frame& a = read.frames[0];
    EXPECT_EQ((std::vector<int>{a.left, a.top, a.width, a.height}), (std::vector<int>{0, 0, 8, 6}));
    EXPECT_EQ(a.tableEntries, 256);
    EXPECT_EQ(a.indices, first.indices);
    const Frame& b = read.frames[1];
    EXPECT_EQ((std::vector<int>{b.left, b.top, b.width, b.height}), (std::vector<int>{3, 2, 4, 3}));
    // Row by row, the two dots are the first and last of the twelve pixels, with unchanged ones
    // between.
    EXPECT_EQ(b.indices, (Bytes{9, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 9}));
    const Frame& c = read.frames[2];
    EXPECT_EQ((std::vector<int>{c.left, c.top, c.width, c.height}), (std::vector<int>{0, 0, 8, 6}));
    // Shown from 200,000 to 400,000 us, which is 20 cs.
    EXPECT_EQ(c.delayCs, 20) << "the text picture only lengthened it";
}

TEST(GifWriter, DelaysKeepTheTimesOnTheCentisecondGridWithoutDrift) {
    // Pictures alternating between two looks at the given times (us); the frames' delays (cs) expected.
    struct Case {
        const char* what;
        std::vector<int64_t> times;
        int64_t endUs;
        std::vector<int> delays;
    } cases[] = {
        {"a thirtieth of a second each: 3 or 4 cs, never drifting",
         {0, 33'333, 66'667, 100'000, 133'333},
         166'667,
         {3, 4, 3, 3, 4}},
        {"the display's frames: one under 2 cs gives way to the next",
         {0, 14'286, 28'571, 42'857, 57'143},
         71'429,
         {3, 3, 2}},
        {"a hold longer than one frame's delay is more frames",
         {0, 1'000'000},
         700'000'000,
         {100, 65535, 4365}},
        {"the last picture lasts at least 2 cs", {0, 500'000}, 505'000, {50, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<IndexedPicture, int64_t>> pictures;
        // Neighbouring pictures always differ, so none is dropped for looking like the one before.
        for (size_t i = 0; i < c.times.size(); ++i)
            pictures.push_back({picture(4, 4, 16, static_cast<uint8_t>(i % 2 == 0 ? 1 : 2)), c.times[i]});
        Read read = writeAndRead(4, 4, pictures, c.endUs);
        ASSERT_TRUE(read.whole);
        std::vector<int> delays;
        for (const Frame& frame : read.frames)
            delays.push_back(frame.delayCs);
        // Comparing the whole list checks the number of frames too. In the display case the frames
        // start at 0, 3 and 6 cs, and the last, with only 1 cs left, is held for 2. In the long
        // hold, 69,900 cs exceed a 16-bit delay and split into 65535 and 4365.
        EXPECT_EQ(delays, c.delays);
    }
}

} // namespace
