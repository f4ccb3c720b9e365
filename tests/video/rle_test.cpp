// The run-length codec: the decoder and encoder examples, the end-of-file rule, the guard against runs
// reaching past a call, and a round trip over generated pictures.
#include "support/test_support.h"
#include "video/rle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A temporary stream holding bytes, positioned at its start.
struct TempStream {
    std::FILE* file = scratchStream();
    TempStream() = default;
    explicit TempStream(const Bytes& bytes) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
    }
    ~TempStream() {
        if (file) std::fclose(file);
    }
    TempStream(const TempStream&) = delete;
    TempStream& operator=(const TempStream&) = delete;
    long position() const { return std::ftell(file); }
    Bytes contents() const {
        Bytes bytes;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;)
            bytes.push_back(static_cast<uint8_t>(c));
        return bytes;
    }
};

Bytes encoded(const Bytes& source) {
    TempStream stream;
    encodeRle(source.data(), stream.file, static_cast<uint16_t>(source.size()));
    return stream.contents();
}

struct DecodeCase {
    const char* name;
    Bytes stream;
    uint16_t length;
    Bytes pixels;
    long endPosition;
};

// The case's name stands for it in test output.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesPixelsAndLeavesFileAfterLastItem) {
    const DecodeCase& c = GetParam();
    TempStream stream(c.stream);
    Bytes out(c.length + 4u, 0xEE);
    decodeRle(out.data(), stream.file, c.length);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + c.length), c.pixels);
    EXPECT_EQ(stream.position(), c.endPosition);
    for (size_t i = c.length; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "written past the end at " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Rle, DecodeTable,
    testing::Values(
        // The count-0 run stores nothing but still consumes its value byte (09h).
        DecodeCase{"mixed", {0x05, 0xC3, 0x07, 0xC0, 0x09, 0x12}, 5, {0x05, 0x07, 0x07, 0x07, 0x12}, 6},
        DecodeCase{"literal", {0xBF}, 1, {0xBF}, 1},
        DecodeCase{"single high value", {0xC1, 0xC5}, 1, {0xC5}, 2},
        DecodeCase{"run of 63", {0xFF, 0x20}, 63, Bytes(63, 0x20), 2},
        // Length 1 from a literal consumes exactly one byte.
        DecodeCase{"length one", {0x33, 0x44, 0x55}, 1, {0x33}, 1},
        // Consecutive items until the length is reached, and not one item more.
        DecodeCase{"stops at length", {0xC2, 0x01, 0x02, 0xC3, 0x04}, 3, {0x01, 0x01, 0x02}, 3},
        // A file that ends early: the missing byte reads as 255, a run of 63 of value 255 (also missing).
        DecodeCase{"empty file", {}, 70, Bytes(70, 0xFF), 0},
        DecodeCase{"ends inside", {0x01, 0x02}, 6, {0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}, 2},
        DecodeCase{"ends after run byte", {0xC2}, 4, {0xFF, 0xFF, 0xFF, 0xFF}, 1},
        // A run reaching past the call's end is cut there and its rest dropped; the next call goes on
        // with the following item.
        DecodeCase{"run cut at end", {0xC8, 0x07, 0x09}, 3, {0x07, 0x07, 0x07}, 2},
        DecodeCase{"run cut after literal", {0x01, 0xFF, 0x07}, 2, {0x01, 0x07}, 3}),
    [](const testing::TestParamInfo<DecodeCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(Rle, ConsecutiveCallsContinueOnTheSameStream) {
    TempStream stream({0xC3, 0x01, 0x02, 0xC2, 0x03, 0x04});
    Bytes row(3);
    decodeRle(row.data(), stream.file, 3);
    EXPECT_EQ(row, (Bytes{0x01, 0x01, 0x01}));
    decodeRle(row.data(), stream.file, 3);
    EXPECT_EQ(row, (Bytes{0x02, 0x03, 0x03}));
    EXPECT_EQ(stream.position(), 5);
}

TEST(Rle, FullScreenFromShortFileFillsRestWith255) {
    // A picture cut short inside its stream shows the missing part in colour 255.
    Bytes source(64000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>((i / 7) % 90);
    Bytes stream = encoded(source);
    stream.resize(stream.size() / 2);
    TempStream file(stream);
    Bytes screen(64000, 0);
    decodeRle(screen.data(), file.file, 64000);
    size_t firstFill = 0;
    while (firstFill < screen.size() && screen[firstFill] == source[firstFill])
        ++firstFill;
    ASSERT_LT(firstFill, screen.size());
    for (size_t i = firstFill; i < screen.size(); ++i)
        ASSERT_EQ(screen[i], 0xFF) << i;
}

struct EncodeCase {
    const char* name;
    Bytes source;
    Bytes stream;
};

void PrintTo(const EncodeCase& c, std::ostream* out) {
    *out << c.name;
}

class EncodeTable : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, WritesStream) {
    EXPECT_EQ(encoded(GetParam().source), GetParam().stream);
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Rle, EncodeTable,
    testing::Values(
        EncodeCase{"three_and_one", {0x41, 0x41, 0x41, 0x42}, {0xC2, 0x41, 0x41, 0x42}},
        EncodeCase{"single_high", {0xC5}, {0xC1, 0xC5}}, EncodeCase{"single_low", {0xBF}, {0xBF}},
        EncodeCase{"pair", {0x07, 0x07}, {0xC1, 0x07, 0x07}},
        EncodeCase{"pair_high", {0xE0, 0xE0}, {0xC1, 0xE0, 0xC1, 0xE0}},
        EncodeCase{"sixty_four", Bytes(64, 0x00), {0xFF, 0x00, 0x00}},
        EncodeCase{"sixty_three", Bytes(63, 0x05), {0xFE, 0x05, 0x05}},
        EncodeCase{"hundred_thirty", Bytes(130, 0x10), {0xFF, 0x10, 0xFF, 0x10, 0xC3, 0x10, 0x10}},
        EncodeCase{"run_then_high", concat(Bytes(3, 0x01), {0xD0}), {0xC2, 0x01, 0x01, 0xC1, 0xD0}}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// Pictures built of stretches of 1-200 equal bytes, with values drawn mostly from C0h-FFh (the values
// that need a run even alone) and the neighbouring literal range.
Bytes generatedSource(std::mt19937& random, size_t length) {
    Bytes source;
    source.reserve(length);
    std::uniform_int_distribution<int> stretch(1, 200);
    std::uniform_int_distribution<int> high(0xC0, 0xFF);
    std::uniform_int_distribution<int> any(0, 0xFF);
    std::bernoulli_distribution pickHigh(0.5);
    while (source.size() < length) {
        const uint8_t value = static_cast<uint8_t>(pickHigh(random) ? high(random) : any(random));
        const size_t count = std::min<size_t>(static_cast<size_t>(stretch(random)), length - source.size());
        source.insert(source.end(), count, value);
    }
    return source;
}

TEST(Rle, RoundTripOverGeneratedSources) {
    std::mt19937 random(1234);
    std::vector<size_t> lengths = {1, 2, 3, 62, 63, 64, 65, 126, 127, 128, 199, 200, 201, 320, 1000, 64000};
    std::uniform_int_distribution<int> anyLength(1, 64000);
    for (int i = 0; i < 40; ++i)
        lengths.push_back(static_cast<size_t>(anyLength(random)));
    for (size_t length : lengths) {
        const Bytes source = generatedSource(random, length);
        TempStream stream(encoded(source));
        // Guard bytes after the destination catch a decoder writing past its length.
        Bytes out(length + 64, 0x5A);
        decodeRle(out.data(), stream.file, static_cast<uint16_t>(length));
        ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)), source) << "length " << length;
        ASSERT_EQ(Bytes(out.begin() + static_cast<long>(length), out.end()), Bytes(64, 0x5A));
        // The stream ends exactly where the decoder stops: nothing is left over.
        ASSERT_EQ(std::fgetc(stream.file), EOF) << "length " << length;
    }
}

TEST(Rle, EncoderNeverLetsRunCrossRowEnd) {
    // Rows encoded one call each decode back row by row: no run of a row reaches into the next.
    std::mt19937 random(99);
    const Bytes picture = generatedSource(random, 320 * 50);
    TempStream stream;
    for (int row = 0; row < 50; ++row)
        encodeRle(picture.data() + row * 320, stream.file, 320);
    std::rewind(stream.file);
    Bytes out(picture.size());
    for (int row = 0; row < 50; ++row)
        decodeRle(out.data() + row * 320, stream.file, 320);
    EXPECT_EQ(out, picture);
    EXPECT_EQ(std::fgetc(stream.file), EOF);
}

} // namespace
