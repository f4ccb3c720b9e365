// The folder of PNG frames (see frames.h).
#include "tools/export/frames.h"

#include "platform/display.h"
#include "platform/pc/framepng.h"
#include "tools/export/indexed.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <sys/stat.h>

namespace {

// Writes each picture as a PNG at once but holds back its line in the list, because the line needs
// a duration that only the next picture's start or the end of the clip gives. framesAdd therefore
// writes the waiting line first, then the new file, then fills the pending fields, and
// framesFinish writes the last line. framesBegin has to succeed before either. After a failed add
// the list is still open, and framesClose closes it.
bool writeLine(FramesWriter& writer, int64_t untilUs) {
    if (!writer.hasPending) return true;
    double start = static_cast<double>(writer.pendingStartUs) / 1e6;
    double duration = static_cast<double>(untilUs - writer.pendingStartUs) / 1e6;
    // A picture from 1500000 that lasts until 1750000 gives 1.500000 and 0.250000.
    if (std::fprintf(writer.list, "%s %.6f %.6f %.6f %d %s\n", writer.pendingName.c_str(), start, duration,
                     static_cast<double>(writer.pendingSessionUs) / 1e6, writer.pendingRun,
                     writer.pendingProgram.c_str()) < 0) {
        writer.error = writer.folder + "/frames.txt: " + std::strerror(errno);
        return false;
    }
    writer.hasPending = false;
    return true;
}

} // namespace

bool framesBegin(FramesWriter& writer, const std::string& folder) {
    writer.folder = folder;
    writer.list = std::fopen((folder + "/frames.txt").c_str(), "w");
    if (writer.list == nullptr) {
        writer.error = folder + "/frames.txt: " + std::strerror(errno);
        return false;
    }
    std::fprintf(writer.list, "# file, start and duration (s) in the clip, start in the session (s), program "
                              "run (1 the first), program\n");
    return true;
}

bool framesAdd(FramesWriter& writer, const PlaybackPicture& picture, const uint32_t* rgb, int width,
               int height, int64_t startUs) {
    if (!writeLine(writer, startUs)) return false;
    IndexedPicture& indexed = writer.indexed;
    if (!indexPicture(picture, rgb, width, height, indexed, writer.error)) return false;
    char name[32];
    // frames counts finished files, so the first is 000001.png. Six digits keep the names in order
    // when sorted, up to 999999.
    std::snprintf(name, sizeof name, "%06d.png", writer.frames + 1);
    std::string path = writer.folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        writer.error = path + ": " + std::strerror(errno);
        return false;
    }
    // At 320x200 the pixels are 5 wide to 6 tall, as the screenshot says, so that viewers show 4:3.
    const PixelShape* shape = width == screenWidth && height == screenHeight ? &vgaPixelShape : nullptr;
    bool written =
        writeIndexedPng(file, width, height, indexed.palette, indexed.entries, indexed.indices.data(), shape);
    int savedErrno = errno;
    // Read while the stream is open; a failure gives -1, which adds nothing to bytes.
    long size = std::ftell(file);
    // fclose stands first so that the file is closed even when the PNG failed; it also writes out
    // buffered bytes, so it can fail by itself.
    if (std::fclose(file) != 0 || !written) {
        writer.error = path + ": " + std::strerror(savedErrno != 0 ? savedErrno : EIO);
        return false;
    }
    writer.bytes += size > 0 ? static_cast<uint64_t>(size) : 0;
    ++writer.frames;
    writer.hasPending = true;
    writer.pendingName = name;
    writer.pendingStartUs = startUs;
    writer.pendingSessionUs = picture.startUs;
    writer.pendingRun = picture.segment + 1;
    writer.pendingProgram = picture.program;
    return true;
}

bool framesFinish(FramesWriter& writer, int64_t endUs) {
    bool written = writeLine(writer, endUs);
    int closed = std::fclose(writer.list);
    writer.list = nullptr;
    // A failed line has already set error, and that first reason is kept.
    if (written && closed != 0) writer.error = writer.folder + "/frames.txt: " + std::strerror(errno);
    return written && closed == 0;
}

void framesClose(FramesWriter& writer) {
    if (writer.list != nullptr) std::fclose(writer.list);
    writer.list = nullptr;
}
