// Turns a fuzz input into a session recording, so that mutations reach the events inside the zlib streams
// and not only their check sums. The first byte picks the form: 0 the rest is the whole file; 1 the rest is
// the events of one finished segment; 2 segments separated by "SEG!", each finished; 3 one segment cut
// short (flushed, never finished), as a killed session leaves it. A finished segment is followed by the
// check of its compressed bytes, as the recorder writes it.
#pragma once

#include "platform/record/format.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace fuzzing {

inline void deflateInto(const uint8_t* data, size_t size, bool finish, std::vector<uint8_t>& out) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) std::abort();
    const size_t start = out.size();
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = static_cast<uInt>(size);
    uint8_t buffer[65536];
    int result;
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        result = deflate(&stream, finish ? Z_FINISH : Z_SYNC_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0 || (finish && result != Z_STREAM_END));
    deflateEnd(&stream);
    if (finish) recordAppendSegmentCheck(recordSegmentCheck(out.data() + start, out.size() - start), out);
}

inline std::vector<uint8_t> recordingFromInput(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    const int form = data[0] % 4;
    ++data;
    --size;
    if (form == 0) return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> file(recordMagic, recordMagic + sizeof recordMagic);
    file.push_back(static_cast<uint8_t>(recordFormatVersion));
    file.push_back(static_cast<uint8_t>(recordFormatVersion >> 8));
    if (form != 2) {
        deflateInto(data, size, form == 1, file);
        return file;
    }
    size_t start = 0;
    for (size_t i = 0; i + 4 <= size; ++i)
        if (std::memcmp(data + i, "SEG!", 4) == 0) {
            deflateInto(data + start, i - start, true, file);
            start = i + 4;
            i += 3;
        }
    deflateInto(data + start, size - start, true, file);
    return file;
}

inline void writeRecording(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
}

} // namespace fuzzing
