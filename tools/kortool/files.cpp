// Whole-file reads and writes and the scoped stream of the tool.
#include "tools/kortool/kortool.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace kortool {

OpenFile::OpenFile(const std::string& path, const char* mode) : file(std::fopen(path.c_str(), mode)) {
    if (!file) throw ToolError{"cannot open " + path + ": " + std::strerror(errno)};
}

OpenFile::~OpenFile() {
    if (file) std::fclose(file);
}

Bytes readWholeFile(const std::string& path) {
    OpenFile in(path, "rb");
    Bytes bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in.file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    if (std::ferror(in.file)) throw ToolError{"cannot read " + path};
    return bytes;
}

void writeWholeFile(const std::string& path, const Bytes& bytes) {
    OpenFile out(path, "wb");
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size())
        throw ToolError{"cannot write " + path};
    if (std::fflush(out.file) != 0) throw ToolError{"cannot write " + path};
}

bool endsWith(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[text.size() - suffix.size() + i]);
        const auto b = static_cast<unsigned char>(suffix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

} // namespace kortool
