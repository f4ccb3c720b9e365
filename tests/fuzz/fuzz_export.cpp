// The recording player and the exporter's writers on a fuzzed recording: fuzz_playback plays it (the
// pictures' times grow, their count and the session's length are what the opening counted, the timeline
// stays within the clock's limit); fuzz_apng, fuzz_frames and fuzz_video also write every picture, small and
// at a fast compression, as korexport does within its limits.
#include "platform/record/playback.h"
#include "tests/fuzz/recording_input.h"
#include "tools/export/apng.h"
#include "tools/export/frames.h"
#include "tools/export/gif.h"
#include "tools/export/indexed.h"
#include "tools/export/limits.h"
#if KOR_FUZZ_WRITER == 3
#include "tools/export/video.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string folder, recording, output;
// Pictures written at most for one input: enough for every path of the writers, few enough to be fast.
constexpr long long mostWritten = 300;
// Pictures played at most one by one. A text screen held for the clock's whole range blinks its cursor
// some 300 million times (the opening counts them at once); past this many, the first are played and the
// rest passed over as a seek passes them, which must reach the same end.
constexpr long long mostPlayed = 20000;
constexpr int width = 32, height = 20;

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_export: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/kor-fuzz-export-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    recording = folder + "/r.korrec";
    output = folder + "/out";
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::writeRecording(recording, fuzzing::recordingFromInput(data, size));
    auto playback = std::make_unique<Playback>();
    std::string error;
    if (!playbackOpen(*playback, recording, error)) return 0;
    bool writing = KOR_FUZZ_WRITER != 0 && exportRefusal(playback->pictures, playback->lengthUs).empty();
    std::error_code ignored;
    std::filesystem::remove_all(output, ignored);

    ApngWriter apng;
    apng.level = 1;
    [[maybe_unused]] std::FILE* apngFile = nullptr;
    FramesWriter frames;
    [[maybe_unused]] GifWriter gif;
    [[maybe_unused]] IndexedPicture indexed;
    [[maybe_unused]] std::string indexError;
#if KOR_FUZZ_WRITER == 3
    VideoWriter video;
#endif
    if (writing) {
#if KOR_FUZZ_WRITER == 1
        apngFile = std::fopen(output.c_str(), "w+b");
        check(apngFile != nullptr && apngBegin(apng, apngFile, width, height), "the APNG cannot start");
#elif KOR_FUZZ_WRITER == 2
        check(std::filesystem::create_directory(output) && framesBegin(frames, output), "no frames folder");
#elif KOR_FUZZ_WRITER == 4
        apngFile = std::fopen(output.c_str(), "w+b");
        check(apngFile != nullptr && gifBegin(gif, apngFile, width, height), "the GIF cannot start");
#elif KOR_FUZZ_WRITER == 3
        check(videoOpen(video, output + ".mkv", VideoCodec::ffv1, width, height), "the video cannot open");
#endif
    }

    auto picture = std::make_unique<PlaybackPicture>();
    std::vector<uint32_t> rgb;
    std::vector<uint8_t> indices;
    long long pictures = 0;
    int64_t last = -1;
    bool written = writing;
    const bool passingOver = playback->pictures > mostPlayed;
    while (playbackNext(*playback, *picture)) {
        if (passingOver && pictures == mostPlayed) playback->seekUs = playback->lengthUs;
        check(picture->startUs > last, "a picture's time does not grow");
        check(picture->startUs <= recordClockLimitUs + playbackLastPictureHoldUs, "a picture past the clock");
        last = picture->startUs;
        ++pictures;
        if (!written || pictures > mostWritten) continue;
        [[maybe_unused]] int64_t atUs = pictures == 1 ? 0 : picture->startUs;
        playbackRender(*picture, width, height, rgb);
#if KOR_FUZZ_WRITER == 1
        written = apngAddFrame(apng, rgb.data(), atUs);
#elif KOR_FUZZ_WRITER == 2
        written = framesAdd(frames, *picture, rgb.data(), width, height, atUs);
#elif KOR_FUZZ_WRITER == 4
        check(indexPicture(*picture, rgb.data(), width, height, indexed, indexError),
              "a colour off the palette");
        written = gifAddFrame(gif, indexed, atUs);
#elif KOR_FUZZ_WRITER == 3
        if (picture->graphics) {
            uint32_t colours[256];
            playbackColours(*picture, colours);
            playbackRenderIndices(*picture, width, height, indices);
            written = videoAddIndexedFrame(video, indices.data(), colours, atUs);
        } else {
            written = videoAddFrame(video, rgb.data(), atUs);
        }
#endif
    }
    check(playback->error.empty(), "the player fails where its opening did not");
    check(passingOver ? pictures <= playback->pictures : pictures == playback->pictures,
          "the opening counted other pictures");
    int64_t endUs = playbackEndUs(*playback);
    check(endUs == playback->lengthUs, "the opening found another length");
    check(pictures == 0 || endUs >= last, "the session ends before its last picture");

    if (writing) {
        [[maybe_unused]] int64_t untilUs = pictures > mostWritten ? last : endUs;
#if KOR_FUZZ_WRITER == 1
        if (written && pictures > 0) written = apngFinish(apng, untilUs);
        check(!written || apng.frames <= 2 * static_cast<uint32_t>(std::min(pictures, mostWritten)),
              "more than two APNG frames for a picture");
        std::fclose(apngFile);
#elif KOR_FUZZ_WRITER == 2
        if (written && pictures > 0) written = framesFinish(frames, untilUs);
        framesClose(frames);
#elif KOR_FUZZ_WRITER == 4
        if (written && pictures > 0) written = gifFinish(gif, untilUs);
        std::fclose(apngFile);
#elif KOR_FUZZ_WRITER == 3
        if (written && pictures > 0) written = videoFinish(video, untilUs);
        videoClose(video);
        std::filesystem::remove(output + ".mkv", ignored);
#endif
    }
    return 0;
}
