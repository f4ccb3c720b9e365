// Whole-file reads and writes and the scoped stream of the tool.
#include "tools/kortool/kortool.h"

#include "platform/host/host.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kortool {

OpenFile::OpenFile(const std::string& path, const char* mode) : file(std::fopen(path.c_str(), mode)) {
    if (!file) {
        // Windows refuses to open a folder at all (EACCES): the folder is named as such there too.
        const int error = errno;
        // errno is already saved, since this stat may overwrite the reason fopen gave.
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            throw ToolError{path + ": is a folder, not a file"};
        throw ToolError{path + ": cannot open: " + std::strerror(error)};
    }
    struct stat info {};
    // On POSIX hosts fopen can open a folder for reading and only the reads fail, so it is refused
    // here.
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        // A constructor that throws gets no destructor call, so the stream is closed by hand.
        std::fclose(file);
        file = nullptr;
        throw ToolError{path + ": is a folder, not a file"};
    }
}

OpenFile::~OpenFile() {
    if (file) std::fclose(file);
}

// Reads until a block comes back empty, so the size need not be known beforehand. End and error
// both give 0; ferror tells them apart.
Bytes readWholeFile(const std::string& path) {
    OpenFile in(path, "rb");
    Bytes bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in.file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    if (std::ferror(in.file)) throw ToolError{path + ": cannot read: " + std::strerror(errno)};
    return bytes;
}

// Opening with "wb" empties an existing file at once, so a failed write leaves it cut short. The
// flush brings out errors of buffered data here, because the destructor ignores the result of
// fclose.
void writeWholeFile(const std::string& path, const Bytes& bytes) {
    OpenFile out(path, "wb");
    if ((!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) ||
        std::fflush(out.file) != 0)
        throw ToolError{path + ": cannot write: " + std::strerror(errno)};
}

RegularFile::RegularFile(const std::string& path, bool followLink) {
    // A FIFO put where a file was cannot hold the open; it is refused below.
    descriptor = hostOpenForReading(path, followLink);
    // ELOOP is the error of an open that was told not to follow a link and met one.
    if (descriptor < 0)
        throw ToolError{
            path + (errno == ELOOP ? ": is a link" : ": cannot open: " + std::string(std::strerror(errno)))};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The destructor will not run after this throw, so the descriptor is closed here.
        close(descriptor);
        throw ToolError{path + ": is not a regular file"};
    }
}

RegularFile::~RegularFile() {
    close(descriptor);
}

// Reads on from the descriptor's current position, so a second call returns no bytes. path serves
// only the message.
Bytes RegularFile::read(const std::string& path) const {
    Bytes bytes;
    uint8_t block[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ToolError{path + ": cannot read: " + std::strerror(errno)};
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), block, block + got);
    }
}

// Leaves the stream at its end: a caller must seek back before reading.
long fileSize(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) throw ToolError{"cannot seek to its end"};
    const long size = std::ftell(file);
    if (size < 0) throw ToolError{"cannot tell its size"};
    return size;
}

void makeFolder(const std::string& path) {
    std::error_code error;
    // A folder that already exists is no error.
    std::filesystem::create_directories(path, error);
    if (error) throw ToolError{path + ": cannot create the folder: " + error.message()};
    if (!std::filesystem::is_directory(path, error)) throw ToolError{path + ": is not a folder"};
}

// Ignores case: "A.DAT" ends with ".dat". An empty suffix matches any text.
bool endsWith(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char above 127 can have.
        const auto a = static_cast<unsigned char>(text[text.size() - suffix.size() + i]);
        const auto b = static_cast<unsigned char>(suffix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

} // namespace kortool
