// The window's screenshots as files (see screenshot.h).
#include "platform/sdl/screenshot.h"

#include "platform/host/host.h"
#include "platform/pc/framepng.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Names tried for one second's screenshots before giving up.
constexpr int mostNames = 1000;

// The file at path made new: it fails on any name that exists, a link included (wherever it points), so
// nothing of anyone else's is written into or followed. -1 (with errno) when it cannot be made.
int createNew(const std::string& path) {
    return hostOpenForWriting(path, HostCreate::newOnly);
}

using PictureWriter = bool (*)(std::FILE* file, const uint8_t* frame, const uint8_t* dac);

// Writes the picture into the new file fd at path and closes it; a failed write removes the file, so that
// no empty or partial picture stays. The reason goes to error.
bool writeNew(int fd, const std::string& path, PictureWriter writer, const uint8_t* frame, const uint8_t* dac,
              std::string* error) {
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        close(fd);
        hostRemoveFile(path);
        return false;
    }
    errno = 0;
    bool written = writer(file, frame, dac);
    int writeError = errno;
    bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    if (written) writeError = errno;
    *error = path + ": " + (writeError != 0 ? std::strerror(writeError) : "the picture could not be written");
    hostRemoveFile(path);
    return false;
}

} // namespace

SavedScreenshot saveScreenshot(const std::string& folder, const std::string& stamp, const uint8_t* frame,
                               const uint8_t* dac, bool upscaled) {
    SavedScreenshot saved;
    hostMakeFolders(folder);
    for (int n = 1; n <= mostNames; ++n) {
        std::string stem = folder + "/korvanthelm-" + stamp;
        if (n > 1) {
            stem += '-';
            stem += std::to_string(n);
        }
        std::string path = stem + ".png";
        int fd = createNew(path);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            saved.error = path + ": " + std::strerror(errno);
            return saved;
        }
        std::string largePath = stem + "-1600x1200.png";
        int largeFd = -1;
        if (upscaled) {
            largeFd = createNew(largePath);
            if (largeFd < 0) {
                int createError = errno;
                close(fd);
                hostRemoveFile(path);
                if (createError == EEXIST) continue;
                saved.error = largePath + ": " + std::strerror(createError);
                return saved;
            }
        }
        if (writeNew(fd, path, writeScreenshotPng, frame, dac, &saved.error)) saved.path = path;
        if (largeFd >= 0 &&
            writeNew(largeFd, largePath, writeUpscaledScreenshotPng, frame, dac, &saved.error))
            saved.largePath = largePath;
        return saved;
    }
    saved.error = folder + ": no free name for korvanthelm-" + stamp + ".png";
    return saved;
}
