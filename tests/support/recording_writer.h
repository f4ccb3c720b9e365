// A session recording written event by event, as the recorder writes it, for tests that need a session no
// real run makes (a claim past a limit, an hour on one screen) in a few bytes.
#pragma once

#include "platform/record/format.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <zlib.h>

// One zlib stream per program run: begin, its events, end. A recording of the first format version, as
// older recorders wrote it, when version is 1; from version 2 each finished stream is followed by its
// check.
struct RecordingWriter {
    explicit RecordingWriter(uint16_t version = recordFormatVersion)
        : file{'K',
               'O',
               'R',
               'R',
               'E',
               'C',
               static_cast<uint8_t>(version),
               static_cast<uint8_t>(version >> 8)},
          version(version) {}
    Bytes file;
    Bytes run;
    uint16_t version;

    void unsignedNumber(uint64_t value) {
        for (; value >= 0x80; value >>= 7)
            run.push_back(static_cast<uint8_t>(value | 0x80));
        run.push_back(static_cast<uint8_t>(value));
    }
    void number(int64_t value) {
        unsignedNumber((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
    }
    void event(RecordTag tag, std::initializer_list<int64_t> numbers, const Bytes& data = {}) {
        run.push_back(static_cast<uint8_t>(tag));
        for (int64_t n : numbers)
            number(n);
        run.insert(run.end(), data.begin(), data.end());
    }
    void text(const std::string& value) {
        unsignedNumber(value.size());
        run.insert(run.end(), value.begin(), value.end());
    }
    void begin(const std::string& program, int64_t clockUs) {
        run.push_back(static_cast<uint8_t>(RecordTag::segment));
        unsignedNumber(program.size());
        run.insert(run.end(), program.begin(), program.end());
        unsignedNumber(0); // no arguments
        number(clockUs);
        number(0);
        unsignedNumber(0); // no files
    }
    void end() {
        uLongf size = compressBound(static_cast<uLong>(run.size()));
        Bytes packed(size);
        ASSERT_EQ(compress(packed.data(), &size, run.data(), static_cast<uLong>(run.size())), Z_OK);
        file.insert(file.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
        if (version >= 2) recordAppendSegmentCheck(recordSegmentCheck(packed.data(), size), file);
        run.clear();
    }
};
