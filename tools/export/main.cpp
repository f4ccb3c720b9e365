// korexport: turns a session recording into a video (VP9 in WebM, H.264 in MP4, FFV1 in Matroska), an
// animated GIF or PNG, or a folder of numbered PNG frames, every picture at the time the session showed it,
// through every program run of the session; or, with --fps, the picture on show at each frame of a constant
// frame rate.
#include "platform/record/playback.h"
#include "tools/export/apng.h"
#include "tools/export/frames.h"
#include "tools/export/gif.h"
#include "tools/export/indexed.h"
#include "tools/export/limits.h"
#include "tools/export/video.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Format { webm, mp4, ffv1, apng, gif, png };

struct Size {
    int width;
    int height;
};
// 4:3 in whole blocks of the 320x200 screen's pixels (3 by 3 or 4, 5 by 6), and the screen itself.
const Size Sizes[] = {{960, 720}, {1600, 1200}, {320, 200}};

const char* formatName(Format format, bool lossless) {
    switch (format) {
    case Format::webm:
        return lossless ? "lossless VP9 WebM" : "VP9 WebM";
    case Format::mp4:
        return "H.264 MP4";
    case Format::ffv1:
        return "FFV1 Matroska";
    case Format::apng:
        return "APNG";
    case Format::gif:
        return "GIF";
    case Format::png:
        return "PNG frames";
    }
    return "";
}

// The status of a run that a signal stopped; 0 while none came.
volatile std::sig_atomic_t stopSignal = 0;

// Only records the number, since little else may be done inside a signal handler. exportRecording
// looks at it between pictures and does the cleaning up in ordinary code.
void onStopSignal(int signal) {
    stopSignal = signal;
}

// Thrown by the helpers and exportRecording, and turned into the exit status by main: 2 when the
// recording cannot be read, 1 for other failures, 128 plus the signal's number for a stopped run,
// whose message stays empty because it is not printed.
struct Failure {
    int status;
    std::string message;
};

// What the output is while it is written: a file or folder of a temporary name beside the output, which is
// renamed to the output's name only once it is whole and removed on any failure. The name is short and
// the same for every output (.korexport.part-XXXXXX), so that any output name the file system takes works.
// The export holds an exclusive lock on it while it lives: a part that nobody holds was left by an export
// that was killed, and the next export into the folder removes it.
struct Temporary {
    std::string path;
    bool folder = false;
    int fd = -1;     // the file's descriptor, while the export writes it through this one
    int lockFd = -1; // holds the lock: a descriptor of the file or the folder of its own
};

constexpr const char* partPrefix = ".korexport.part-";
// A part untouched this long and unlocked is stale: younger ones may be an export's that has just made its
// part and not locked it yet, or has unlocked it to rename it.
constexpr int64_t stalePartSeconds = 60;

void removeTemporary(Temporary& temporary) {
    if (temporary.fd >= 0) close(temporary.fd);
    temporary.fd = -1;
    if (!temporary.path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary.path, ignored);
        temporary.path.clear();
    }
    if (temporary.lockFd >= 0) close(temporary.lockFd);
    temporary.lockFd = -1;
}

// The mask can be read only by setting it, so it is 0 for a moment and then put back; no other
// thread should be creating files meanwhile.
mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The folder the output goes into, and the output's name in it.
std::filesystem::path outputFolder(const std::string& output) {
    std::string trimmed = output;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::filesystem::path parent = std::filesystem::path(trimmed).parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Removes the parts of this user's exports in folder that were left behind: of the temporary name's
// pattern, a file or folder (never a link), unchanged for a while and locked by no running export.
void removeStaleParts(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with(partPrefix) || name.size() != std::strlen(partPrefix) + 6) continue;
        int fd = open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat status {};
        bool stale = fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) &&
                     status.st_uid == geteuid() && now - status.st_mtime >= stalePartSeconds &&
                     flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale) {
            std::filesystem::remove_all(entry.path(), error);
            if (!error)
                std::fprintf(stderr, "korexport: removed %s, left by an export that did not finish\n",
                             entry.path().c_str());
        }
        close(fd);
    }
}

// What stands at the output's name: nothing, a regular file (replaced, its mode kept in mode) or, for
// frames, an empty folder. Anything else (a link, a device, a FIFO, a socket) is never replaced.
void checkOutputName(const std::string& output, bool folder, mode_t& mode) {
    std::string trimmed = output;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    struct stat status {};
    mode = 0;
    if (lstat(trimmed.c_str(), &status) != 0) {
        if (errno == ENOENT) return;
        throw Failure{1, output + ": " + std::strerror(errno)};
    }
    if (folder) {
        if (!S_ISDIR(status.st_mode))
            throw Failure{1, output + ": not a folder; name a new or empty folder for the frames"};
        std::error_code error;
        if (!std::filesystem::is_empty(trimmed, error))
            throw Failure{1, output + ": a folder that is not empty; name a new one"};
        return;
    }
    if (S_ISDIR(status.st_mode)) throw Failure{1, output + ": a folder; name a file"};
    if (!S_ISREG(status.st_mode))
        throw Failure{1, output + ": not a regular file (" +
                             (S_ISLNK(status.st_mode)    ? "a link"
                              : S_ISFIFO(status.st_mode) ? "a FIFO"
                              : S_ISSOCK(status.st_mode) ? "a socket"
                                                         : "a device") +
                             "); korexport replaces only a regular file"};
    mode = status.st_mode & 07777;
}

Temporary makeTemporary(const std::string& output, bool folder, mode_t keptMode) {
    std::string pattern = (outputFolder(output) / (std::string(partPrefix) + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    Temporary temporary;
    temporary.folder = folder;
    if (folder) {
        if (mkdtemp(buffer.data()) == nullptr)
            throw Failure{1, output + ": cannot create it (" + std::strerror(errno) + ")"};
        temporary.path = buffer.data();
        temporary.lockFd = open(temporary.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        chmod(temporary.path.c_str(), 0777 & ~currentUmask());
    } else {
        temporary.fd = mkstemp(buffer.data());
        if (temporary.fd < 0) throw Failure{1, output + ": cannot create it (" + std::strerror(errno) + ")"};
        temporary.path = buffer.data();
        temporary.lockFd = dup(temporary.fd); // the same open file: its lock lives while either is open
        fchmod(temporary.fd, keptMode != 0 ? keptMode : 0666 & ~currentUmask());
    }
    if (temporary.lockFd < 0 || flock(temporary.lockFd, LOCK_EX) != 0) {
        int failed = errno;
        removeTemporary(temporary);
        throw Failure{1, output + ": cannot create it (" + std::strerror(failed) + ")"};
    }
    return temporary;
}

// The progress bar on a terminal: how far through the session's time the export has come.
struct Progress {
    bool shown = false;
    int64_t totalUs = 0;
    std::chrono::steady_clock::time_point last{};
};

// Redraws one line in place on stderr, at most once in 100 ms so that drawing does not slow the
// export. force skips that limit, for the final state.
void showProgress(Progress& progress, int64_t atUs, bool force) {
    if (!progress.shown) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - progress.last < std::chrono::milliseconds(100)) return;
    progress.last = now;
    // A total of 0 counts as complete instead of being divided by. The clamp keeps filled between
    // 0 and the bar's width: 3 s of 12 s is 0.25, which gives 10 of 40 marks and 25%.
    double part =
        progress.totalUs > 0 ? static_cast<double>(atUs) / static_cast<double>(progress.totalUs) : 1;
    part = part < 0 ? 0 : part > 1 ? 1 : part;
    constexpr int width = 40;
    int filled = static_cast<int>(part * width + 0.5);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(width, '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %.1f / %.1f s", bar.c_str(), static_cast<int>(part * 100 + 0.5),
                 static_cast<double>(atUs) / 1e6, static_cast<double>(progress.totalUs) / 1e6);
    std::fflush(stderr);
}

// Erases the bar's line, so that the next message starts at its left edge with nothing left over
// behind it.
void endProgress(Progress& progress) {
    if (progress.shown) std::fprintf(stderr, "\r\033[K");
}

std::unique_ptr<Playback> openRecording(const std::string& path) {
    auto playback = std::make_unique<Playback>();
    std::string error;
    if (!playbackOpen(*playback, path, error)) throw Failure{2, error};
    return playback;
}

std::string sizeText(uint64_t bytes) {
    char text[32];
    if (bytes >= 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
    return text;
}

// The output as its format writes it, one picture at a time.
struct Writers {
    Format format;
    ApngWriter apng;
    GifWriter gif;
    std::FILE* imageFile = nullptr; // the animated PNG or GIF
    VideoWriter video;
    FramesWriter frames;
};

// The bytes of the output so far: the frames' files, or the file as it stands on the disk.
uint64_t writtenBytes(const Writers& writers, const Temporary& temporary) {
    if (writers.format == Format::png) return writers.frames.bytes;
    struct stat status {};
    return stat(temporary.path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

bool isVideo(Format format) {
    return format == Format::webm || format == Format::mp4 || format == Format::ffv1;
}

// The pictures of a constant frame rate: frame k starts at k / fps seconds (to the microsecond, from the
// clip's start, so that the frames never drift).
int64_t constantFrameUs(int64_t frame, int fps) {
    return frame * 1'000'000 / fps;
}

int exportRecording(const std::string& recording, const std::string& output, Format format, Size size,
                    bool lossless, int fps) {
    auto started = std::chrono::steady_clock::now();
    auto playback = openRecording(recording);
    long long frameCount = playback->pictures;
    if (fps > 0) frameCount = (playback->lengthUs * fps + 999'999) / 1'000'000;
    std::string refusal = exportRefusal(frameCount, playback->lengthUs);
    if (!refusal.empty()) throw Failure{1, recording + ": " + refusal};
    Progress progress;
    if (isatty(STDERR_FILENO)) {
        progress.shown = true;
        progress.totalUs = playback->lengthUs;
    }
    mode_t keptMode = 0;
    checkOutputName(output, format == Format::png, keptMode);
    removeStaleParts(outputFolder(output));

    Temporary temporary = makeTemporary(output, format == Format::png, keptMode);
    Writers writers;
    writers.format = format;
    auto picture = std::make_unique<PlaybackPicture>();
    auto shown = std::make_unique<PlaybackPicture>(); // at a constant rate: the picture on show
    std::vector<uint32_t> rgb;
    std::vector<uint8_t> indices;
    IndexedPicture indexed;
    int frames = 0;
    int64_t endUs = 0;
    std::string error;

    // Draws a picture at the output's size for its writer: palette indices for the videos' graphics
    // screen, palette pictures for the GIF, RGB otherwise.
    bool indexedVideo = false;
    auto draw = [&](const PlaybackPicture& p) {
        indexedVideo = p.graphics && isVideo(format);
        if (indexedVideo) {
            playbackRenderIndices(p, size.width, size.height, indices);
            return;
        }
        playbackRender(p, size.width, size.height, rgb);
        if (format == Format::gif && !indexPicture(p, rgb.data(), size.width, size.height, indexed, error))
            throw Failure{1, output + ": " + error};
    };
    // Adds the picture drawn last, shown from atUs.
    auto add = [&](const PlaybackPicture& p, int64_t atUs) {
        bool added = true;
        switch (format) {
        case Format::apng:
            added = apngAddFrame(writers.apng, rgb.data(), atUs);
            if (!added) error = writers.apng.error.empty() ? std::strerror(errno) : writers.apng.error;
            break;
        case Format::gif:
            added = gifAddFrame(writers.gif, indexed, atUs);
            if (!added) error = std::strerror(errno);
            break;
        case Format::webm:
        case Format::mp4:
        case Format::ffv1:
            if (indexedVideo) {
                uint32_t colours[256];
                playbackColours(p, colours);
                added = videoAddIndexedFrame(writers.video, indices.data(), colours, atUs);
            } else {
                added = videoAddFrame(writers.video, rgb.data(), atUs);
            }
            error = writers.video.error;
            break;
        case Format::png:
            added = framesAdd(writers.frames, p, rgb.data(), size.width, size.height, atUs);
            error = writers.frames.error;
            break;
        }
        if (!added) throw Failure{1, output + ": " + error};
        std::string overflow = exportOverflow(writtenBytes(writers, temporary));
        if (!overflow.empty()) throw Failure{1, output + ": " + overflow};
        ++frames;
        showProgress(progress, atUs, false);
    };
    // At a constant rate, the frames that show the picture on show up to untilUs.
    int64_t nextFrame = 0;
    auto addFramesUntil = [&](int64_t untilUs) {
        for (; constantFrameUs(nextFrame, fps) < untilUs && stopSignal == 0; ++nextFrame)
            add(*shown, constantFrameUs(nextFrame, fps));
    };

    try {
        bool opened = true;
        switch (format) {
        case Format::apng:
        case Format::gif:
            writers.imageFile = fdopen(temporary.fd, "wb");
            if (writers.imageFile != nullptr) temporary.fd = -1;
            opened =
                writers.imageFile != nullptr &&
                (format == Format::apng ? apngBegin(writers.apng, writers.imageFile, size.width, size.height)
                                        : gifBegin(writers.gif, writers.imageFile, size.width, size.height));
            if (!opened) error = std::strerror(errno);
            break;
        case Format::webm:
        case Format::mp4:
        case Format::ffv1:
            opened = videoOpen(writers.video, temporary.path,
                               format == Format::ffv1  ? VideoCodec::ffv1
                               : format == Format::mp4 ? VideoCodec::h264
                               : lossless              ? VideoCodec::vp9Lossless
                                                       : VideoCodec::vp9,
                               size.width, size.height, fps);
            error = writers.video.error;
            break;
        case Format::png:
            opened = framesBegin(writers.frames, temporary.path);
            error = writers.frames.error;
            break;
        }
        if (!opened) throw Failure{1, output + ": " + error};

        int pictures = 0;
        while (stopSignal == 0 && playbackNext(*playback, *picture)) {
            // Times are the session's; the first picture stands from the session's start (the screen was
            // blank before it, the few frames a program takes to draw its first).
            int64_t atUs = pictures++ == 0 ? 0 : picture->startUs;
            if (fps == 0) {
                draw(*picture);
                add(*picture, atUs);
                continue;
            }
            if (atUs > 0) addFramesUntil(atUs);
            std::swap(shown, picture);
            draw(*shown);
        }
        if (stopSignal != 0) throw Failure{128 + stopSignal, ""};
        if (!playback->error.empty()) throw Failure{2, playback->error};
        if (pictures == 0) throw Failure{1, recording + ": the session shows no picture"};
        endUs = playbackEndUs(*playback);
        if (fps > 0) {
            addFramesUntil(endUs);
            if (stopSignal != 0) throw Failure{128 + stopSignal, ""};
            endUs = constantFrameUs(nextFrame, fps); // the last frame lasts its whole frame
        }
        showProgress(progress, endUs, true);

        bool finished = true;
        switch (format) {
        case Format::apng:
        case Format::gif:
            finished =
                (format == Format::apng ? apngFinish(writers.apng, endUs) : gifFinish(writers.gif, endUs)) &&
                fsync(fileno(writers.imageFile)) == 0;
            if (!finished) error = std::strerror(errno);
            if (std::fclose(writers.imageFile) != 0 && finished) {
                finished = false;
                error = std::strerror(errno);
            }
            writers.imageFile = nullptr;
            break;
        case Format::webm:
        case Format::mp4:
        case Format::ffv1:
            finished = videoFinish(writers.video, endUs);
            error = writers.video.error;
            videoClose(writers.video);
            break;
        case Format::png:
            finished = framesFinish(writers.frames, endUs);
            error = writers.frames.error;
            break;
        }
        if (!finished) throw Failure{1, output + ": " + error};
        if (temporary.fd >= 0 && fsync(temporary.fd) != 0)
            throw Failure{1, output + ": " + std::strerror(errno)};
        if (stopSignal != 0) throw Failure{128 + stopSignal, ""};
        if (std::rename(temporary.path.c_str(), output.c_str()) != 0)
            throw Failure{1, output + ": cannot write it (" + std::strerror(errno) + ")"};
        temporary.path.clear();
        removeTemporary(temporary); // closes the descriptors and with them the lock
    } catch (...) {
        endProgress(progress);
        if (writers.imageFile != nullptr) std::fclose(writers.imageFile);
        videoClose(writers.video);
        framesClose(writers.frames);
        removeTemporary(temporary);
        throw;
    }
    endProgress(progress);

    uint64_t bytes = 0;
    std::error_code ignored;
    if (format == Format::png) {
        bytes = writers.frames.bytes;
    } else {
        bytes = std::filesystem::file_size(output, ignored);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double lengthS = static_cast<double>(endUs) / 1e6;
    std::string rate = fps > 0 ? ", " + std::to_string(fps) + " frames a second" : "";
    std::printf("korexport: %s: %d frames%s, %.2f s, %dx%d %s, %s, in %.2f s (%.1fx real time)\n",
                output.c_str(), frames, rate.c_str(), lengthS, size.width, size.height,
                formatName(format, lossless), sizeText(bytes).c_str(), seconds,
                seconds > 0 ? lengthS / seconds : 0.0);
    if (playback->cutShort)
        std::fprintf(stderr, "korexport: %s was cut short; the export ends where it does\n",
                     recording.c_str());
    return 0;
}

// The format an output's name asks for: by its extension, a folder for a name that ends in "/", names a
// folder or has no extension.
bool formatFromName(const std::string& output, Format& format) {
    std::filesystem::path path(output);
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code ignored;
    if (output.ends_with('/') || std::filesystem::is_directory(path, ignored) || extension.empty())
        format = Format::png;
    else if (extension == ".webm")
        format = Format::webm;
    else if (extension == ".mp4")
        format = Format::mp4;
    else if (extension == ".mkv")
        format = Format::ffv1;
    else if (extension == ".gif")
        format = Format::gif;
    else if (extension == ".apng" || extension == ".png")
        format = Format::apng;
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"korexport: turns a KORVANTHELM session recording into a video, an animated GIF or PNG, or "
                 "PNG frames",
                 "korexport"};
    app.set_version_flag("--version", std::string("korexport ") + KOR_VERSION);
    std::string recording, output, sizeName = "960x720", formatOption;
    bool lossless = false;
    int fps = 0;
    app.add_option("RECORDING", recording, "the session recording (.korrec)")->required();
    app.add_option("-o,--output", output, "the file or folder to write")->required();
    app.add_option("--size", sizeName, "960x720 (the default), 1600x1200 or 320x200")
        ->check(CLI::IsMember({"960x720", "1600x1200", "320x200"}));
    app.add_option("--format", formatOption,
                   "webm, mp4, ffv1, gif, apng or png (frames); by default from OUT's name")
        ->check(CLI::IsMember({"webm", "mp4", "ffv1", "gif", "apng", "png"}));
    app.add_option("--fps", fps,
                   "a constant frame rate of N frames a second (1 to 70), each the picture on show at its "
                   "time, for editors that cut at frames; by default every picture at its own time")
        ->check(CLI::Range(1, 70));
    app.add_flag("--lossless", lossless, "lossless VP9 in WebM (the other formats are lossless already)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return app.exit(done);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "korexport: %s\nkorexport: run \"korexport --help\" for the options\n",
                     error.what());
        return 2;
    }
    Format format = Format::webm;
    if (formatOption == "webm")
        format = Format::webm;
    else if (formatOption == "mp4")
        format = Format::mp4;
    else if (formatOption == "ffv1")
        format = Format::ffv1;
    else if (formatOption == "gif")
        format = Format::gif;
    else if (formatOption == "apng")
        format = Format::apng;
    else if (formatOption == "png")
        format = Format::png;
    else if (!formatFromName(output, format)) {
        std::fprintf(stderr,
                     "korexport: %s: cannot tell the format from the name (.webm, .mp4, .mkv, .gif, .apng, "
                     ".png or a folder); give --format\n",
                     output.c_str());
        return 2;
    }
    if (format == Format::gif && fps > 100 / gifShortestDelayCs) {
        std::fprintf(stderr, "korexport: a GIF shows at most %d frames a second; give --fps %d or fewer\n",
                     static_cast<int>(100 / gifShortestDelayCs), static_cast<int>(100 / gifShortestDelayCs));
        return 2;
    }
    Size size = Sizes[0];
    for (const Size& s : Sizes)
        if (sizeName == std::to_string(s.width) + "x" + std::to_string(s.height)) size = s;

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // Past the file-size limit a write fails (EFBIG) and the export ends as on a full disk, its part
    // removed, instead of being killed with the part left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return exportRecording(recording, output, format, size, lossless, fps);
    } catch (const Failure& failure) {
        if (failure.status > 128) {
            // Stopped by a signal: the partial output is gone; end as the signal ends a program.
            std::signal(failure.status - 128, SIG_DFL);
            std::raise(failure.status - 128);
            return failure.status;
        }
        std::fprintf(stderr, "korexport: %s\n", failure.message.c_str());
        return failure.status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korexport: %s\n", error.what());
        return 1;
    }
}
