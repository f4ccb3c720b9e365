// The run-length decoder on any stream: one to four consecutive calls of any length (0 included) into
// buffers of exactly that length, so a write past a row shows as a heap overflow; then the encoder on any
// pixels, whose stream must decode to the same pixels and end exactly where the encoder stopped.
#include "video/rle.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int calls = 1 + data[0] % 4;
    size_t used = 1;
    std::vector<uint16_t> lengths;
    for (int i = 0; i < calls && used + 2 <= size; ++i, used += 2)
        lengths.push_back(static_cast<uint16_t>(data[used] | data[used + 1] << 8));
    std::vector<uint8_t> stream(data + used, data + size);
    stream.push_back(0); // fmemopen refuses a size of 0
    if (std::FILE* file = fmemopen(stream.data(), stream.size() - 1, "rb")) {
        for (uint16_t length : lengths) {
            std::vector<uint8_t> row(length);
            decodeRle(row.data(), file, length);
        }
        std::fclose(file);
    }

    // Round trip of the same bytes taken as pixels.
    const uint16_t length = static_cast<uint16_t>(std::min<size_t>(size, 65535));
    char* encoded = nullptr;
    size_t encodedSize = 0;
    std::FILE* out = open_memstream(&encoded, &encodedSize);
    if (out == nullptr) return 0;
    encodeRle(data, out, length);
    std::fclose(out);
    std::vector<uint8_t> decoded(length);
    if (std::FILE* in = fmemopen(encoded, encodedSize == 0 ? 1 : encodedSize, "rb")) {
        decodeRle(decoded.data(), in, length);
        if (std::memcmp(decoded.data(), data, length) != 0) std::abort();
        if (static_cast<size_t>(std::ftell(in)) != encodedSize) std::abort();
        std::fclose(in);
    }
    std::free(encoded);
    return 0;
}
