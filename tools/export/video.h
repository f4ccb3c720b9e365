// A video file through FFmpeg's libraries: VP9 in WebM (lossy or lossless), H.264 in MP4 or FFV1 in
// Matroska. By default one frame per picture at its own time on the display's frame clock (a variable
// frame rate: a picture that stays on the screen is one frame with a long duration); or a constant frame
// rate, its time base one frame, for a caller that gives a picture at every frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

enum class VideoCodec { vp9, vp9Lossless, h264, ffv1 };

struct VideoWriter {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    int width = 0;
    int height = 0;
    double ticksPerSecond = 0; // the time base's rate: the display's frames, or the constant rate
    bool hasPending = false;   // a frame converted into frame, waiting for its duration
    int64_t pendingPts = 0;
    std::map<int64_t, int64_t> durations; // frame durations by time stamp, for the encoder's packets
    std::string error;
};

// Opens path for writing as a WebM (VP9), MP4 (H.264) or Matroska (FFV1) file of width x height, at fps
// frames a second or (0) on the display's frame clock; false with error set when the codec is missing (an
// FFmpeg without an H.264 encoder says so) or the file cannot be opened.
bool videoOpen(VideoWriter& writer, const std::string& path, VideoCodec codec, int width, int height,
               int fps = 0);
// Adds a picture of width x height words 0xFFRRGGBB, shown from startUs on (times grow).
bool videoAddFrame(VideoWriter& writer, const uint32_t* rgb, int64_t startUs);
// The same for a picture of palette indices with their colours (0xFFRRGGBB): the same frame as its colour
// words would give, converted a quarter as many bytes at a time.
bool videoAddIndexedFrame(VideoWriter& writer, const uint8_t* indices, const uint32_t colours[256],
                          int64_t startUs);
// Ends the last picture at endUs, drains the encoder and writes the file's end; false with error set when
// anything failed.
bool videoFinish(VideoWriter& writer, int64_t endUs);
// Frees everything (after videoFinish or instead of it); the file is left as it is.
void videoClose(VideoWriter& writer);
