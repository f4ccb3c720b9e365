// The video writer (see video.h).
#include "tools/export/video.h"

#include "platform/display.h"

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace {

// The display's frame clock as the stream's time base: one tick a frame, 1000/70086 s.
const AVRational FrameTimeBase{1000, static_cast<int>(frameRateHz * 1000 + 0.5)};

std::string avMessage(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

bool fail(VideoWriter& writer, const char* what, int code) {
    if (writer.error.empty()) writer.error = avMessage(what, code);
    return false;
}

// The time base's tick of the frame under way at timeUs: a picture shown within a frame is that frame's
// (the player gives at most one a frame), one shown at a frame start (to the microsecond) is its own.
int64_t ticksAt(const VideoWriter& writer, int64_t timeUs) {
    return static_cast<int64_t>(std::floor(static_cast<double>(timeUs) * writer.ticksPerSecond / 1e6 + 1e-6));
}

uint8_t red(uint32_t word) {
    return static_cast<uint8_t>(word >> 16);
}
uint8_t green(uint32_t word) {
    return static_cast<uint8_t>(word >> 8);
}
uint8_t blue(uint32_t word) {
    return static_cast<uint8_t>(word);
}

// Studio-range BT.601 luma and chroma of 8-bit RGB, rounded, as the players of WebM read it.
uint8_t lumaOf(int r, int g, int b) {
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
uint8_t blueChromaOf(int r, int g, int b) {
    return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
uint8_t redChromaOf(int r, int g, int b) {
    return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// A colour's studio-range luma and chroma.
struct Converted {
    uint32_t word = 0;
    uint8_t luma = 0, blue = 0, red = 0;
};

Converted convertedColour(uint32_t word) {
    int r = red(word), g = green(word), b = blue(word);
    return {word, lumaOf(r, g, b), blueChromaOf(r, g, b), redChromaOf(r, g, b)};
}

// The picture (width x height pixels, each a colour word or a palette index) into the frame in the codec's
// pixel layout. wordOf gives a pixel's colour 0xFFRRGGBB, convertedOf its luma and chroma.
template <typename Pixel, typename WordOf, typename ConvertedOf>
void convert(const Pixel* pixels, int width, int height, AVFrame* frame, WordOf wordOf,
             ConvertedOf convertedOf) {
    switch (frame->format) {
    case AV_PIX_FMT_BGR0: // bytes B, G, R, 0
        for (int y = 0; y < height; ++y) {
            uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
            for (int x = 0; x < width; ++x) {
                uint32_t word = wordOf(pixels[static_cast<size_t>(y) * width + x]);
                row[x * 4] = blue(word);
                row[x * 4 + 1] = green(word);
                row[x * 4 + 2] = red(word);
                row[x * 4 + 3] = 0;
            }
        }
        break;
    case AV_PIX_FMT_GBRP: // planes G, B, R
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t word = wordOf(pixels[static_cast<size_t>(y) * width + x]);
                frame->data[0][y * frame->linesize[0] + x] = green(word);
                frame->data[1][y * frame->linesize[1] + x] = blue(word);
                frame->data[2][y * frame->linesize[2] + x] = red(word);
            }
        break;
    default: { // YUV 4:2:0: chroma from the mean colour of each 2x2 block
        // An enlarged picture repeats most rows: a row like the one above takes that row's luma, and a
        // pair of rows like the pair above takes its chroma.
        const size_t rowBytes = static_cast<size_t>(width) * sizeof *pixels;
        auto sameRows = [&](int y, int other) {
            return std::memcmp(pixels + static_cast<size_t>(y) * width,
                               pixels + static_cast<size_t>(other) * width, rowBytes) == 0;
        };
        for (int y = 0; y < height; ++y) {
            uint8_t* luma = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
            if (y > 0 && sameRows(y, y - 1)) {
                std::memcpy(luma, luma - frame->linesize[0], static_cast<size_t>(width));
                continue;
            }
            const Pixel* row = pixels + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x)
                luma[x] = convertedOf(row[x]).luma;
        }
        for (int y = 0; y < height; y += 2) {
            const Pixel* top = pixels + static_cast<size_t>(y) * width;
            const Pixel* bottom = y + 1 < height ? top + width : top;
            uint8_t* blueRow = frame->data[1] + static_cast<ptrdiff_t>(y / 2) * frame->linesize[1];
            uint8_t* redRow = frame->data[2] + static_cast<ptrdiff_t>(y / 2) * frame->linesize[2];
            if (y >= 2 && y + 1 < height && sameRows(y, y - 2) && sameRows(y + 1, y - 1)) {
                std::memcpy(blueRow, blueRow - frame->linesize[1], static_cast<size_t>((width + 1) / 2));
                std::memcpy(redRow, redRow - frame->linesize[2], static_cast<size_t>((width + 1) / 2));
                continue;
            }
            for (int x = 0; x < width; x += 2) {
                int right = x + 1 < width ? x + 1 : x;
                Pixel pa = top[x], pb = top[right], pc = bottom[x], pd = bottom[right];
                if (pa == pb && pa == pc && pa == pd) {
                    const Converted& same = convertedOf(pa);
                    blueRow[x / 2] = same.blue;
                    redRow[x / 2] = same.red;
                } else {
                    uint32_t a = wordOf(pa), b = wordOf(pb), c = wordOf(pc), d = wordOf(pd);
                    int r = (red(a) + red(b) + red(c) + red(d) + 2) / 4;
                    int g = (green(a) + green(b) + green(c) + green(d) + 2) / 4;
                    int bl = (blue(a) + blue(b) + blue(c) + blue(d) + 2) / 4;
                    blueRow[x / 2] = blueChromaOf(r, g, bl);
                    redRow[x / 2] = redChromaOf(r, g, bl);
                }
            }
        }
        break;
    }
    }
}

// Colour words into the frame. The pictures are drawn in blocks of a few pixels of few colours: a colour's
// conversion is kept in a small table and reused.
void convertWords(const uint32_t* rgb, int width, int height, AVFrame* frame) {
    std::vector<Converted> table(1024);
    const Converted* last = nullptr;
    auto convertedOf = [&table, &last](uint32_t word) -> const Converted& {
        word |= 0xFF000000u;
        if (last != nullptr && last->word == word) return *last;
        Converted& entry = table[(word * 2654435761u) >> 22];
        if (entry.word != word) entry = convertedColour(word);
        last = &entry;
        return entry;
    };
    convert(
        rgb, width, height, frame, [](uint32_t word) { return word; }, convertedOf);
}

// Palette indices into the frame: each palette entry converted once, and again only when the palette
// changes (most pictures keep the one before's).
void convertIndices(const uint8_t* indices, const uint32_t colours[256], int width, int height,
                    AVFrame* frame) {
    static uint32_t convertedColours[256];
    static Converted table[256];
    static bool converted = false;
    if (!converted || std::memcmp(convertedColours, colours, sizeof convertedColours) != 0) {
        for (int i = 0; i < 256; ++i)
            table[i] = convertedColour(colours[i] | 0xFF000000u);
        std::memcpy(convertedColours, colours, sizeof convertedColours);
        converted = true;
    }
    convert(
        indices, width, height, frame, [colours](uint8_t index) { return colours[index]; },
        [](uint8_t index) -> const Converted& { return table[index]; });
}

// Takes every packet the encoder has ready into the file.
bool drain(VideoWriter& writer) {
    for (;;) {
        int result = avcodec_receive_packet(writer.codec, writer.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return fail(writer, "encoding", result);
        auto duration = writer.durations.find(writer.packet->pts);
        if (duration != writer.durations.end()) {
            writer.packet->duration = duration->second;
            writer.durations.erase(duration);
        }
        av_packet_rescale_ts(writer.packet, writer.codec->time_base, writer.stream->time_base);
        writer.packet->stream_index = writer.stream->index;
        result = av_interleaved_write_frame(writer.format, writer.packet);
        if (result < 0) return fail(writer, "writing the video", result);
    }
}

// Sends the waiting frame, now that its duration is known.
bool sendPending(VideoWriter& writer, int64_t untilTicks) {
    int64_t duration = std::max<int64_t>(1, untilTicks - writer.pendingPts);
    writer.durations[writer.pendingPts] = duration;
    writer.frame->pts = writer.pendingPts;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    writer.frame->duration = duration;
#else
    writer.frame->pkt_duration = duration;
#endif
    int result = avcodec_send_frame(writer.codec, writer.frame);
    if (result < 0) return fail(writer, "encoding", result);
    writer.hasPending = false;
    return drain(writer);
}

// libvpx's fastest real-time setting: speed 9 (FFmpeg's "cpu-used" stops at 8; "speed" sets the same
// control over libvpx's whole range), each frame encoded as it comes (no look-ahead for alternate reference
// frames: 13% less time for the same quality here), rows in parallel where there are cores for it.
void setFastestVp9(AVDictionary*& options) {
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "speed", "9", 0);
    av_dict_set(&options, "lag-in-frames", "0", 0);
    av_dict_set(&options, "row-mt", "1", 0);
}

} // namespace

bool videoOpen(VideoWriter& writer, const std::string& path, VideoCodec codec, int width, int height,
               int fps) {
    writer.width = width;
    writer.height = height;
    const AVRational timeBase = fps > 0 ? AVRational{1, fps} : FrameTimeBase;
    writer.ticksPerSecond = fps > 0 ? fps : frameRateHz;
    av_log_set_level(AV_LOG_ERROR);
    const char* container = codec == VideoCodec::ffv1   ? "matroska"
                            : codec == VideoCodec::h264 ? "mp4"
                                                        : "webm";
    int result = avformat_alloc_output_context2(&writer.format, nullptr, container, path.c_str());
    if (result < 0) return fail(writer, "the container", result);
    const AVCodec* encoder = codec == VideoCodec::ffv1   ? avcodec_find_encoder(AV_CODEC_ID_FFV1)
                             : codec == VideoCodec::h264 ? avcodec_find_encoder_by_name("libx264")
                                                         : avcodec_find_encoder_by_name("libvpx-vp9");
    if (encoder == nullptr) {
        writer.error = codec == VideoCodec::ffv1 ? "this FFmpeg has no FFV1 encoder"
                       : codec == VideoCodec::h264
                           ? "this FFmpeg has no H.264 encoder (libx264); export as .webm"
                           : "this FFmpeg has no VP9 encoder (libvpx-vp9)";
        return false;
    }
    writer.stream = avformat_new_stream(writer.format, nullptr);
    writer.codec = avcodec_alloc_context3(encoder);
    writer.frame = av_frame_alloc();
    writer.packet = av_packet_alloc();
    if (writer.stream == nullptr || writer.codec == nullptr || writer.frame == nullptr ||
        writer.packet == nullptr)
        return fail(writer, "setting up", AVERROR(ENOMEM));
    AVCodecContext* c = writer.codec;
    c->width = width;
    c->height = height;
    c->time_base = timeBase;
    c->framerate = av_inv_q(timeBase);
    c->sample_aspect_ratio = {1, 1};
    c->thread_count = 0; // as many as the cores the process may use
    AVDictionary* options = nullptr;
    switch (codec) {
    case VideoCodec::ffv1:
        c->pix_fmt = AV_PIX_FMT_BGR0;
        c->gop_size = 1; // each frame decodes on its own
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
        break;
    case VideoCodec::vp9Lossless:
        c->pix_fmt = AV_PIX_FMT_GBRP;
        c->colorspace = AVCOL_SPC_RGB;
        c->gop_size = 600;
        av_dict_set(&options, "lossless", "1", 0);
        setFastestVp9(options);
        break;
    case VideoCodec::h264:
        // What every phone, browser and chat plays: 4:2:0 in the High profile, the studio range of
        // BT.601 as the WebM has it, a key frame at least every 10 s so that players seek quickly.
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
        c->color_range = AVCOL_RANGE_MPEG;
        c->gop_size = static_cast<int>(writer.ticksPerSecond * 10);
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "20", 0);
        av_dict_set(&options, "profile", "high", 0);
        break;
    case VideoCodec::vp9:
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
        c->color_range = AVCOL_RANGE_MPEG;
        c->gop_size = 600;
        c->bit_rate = 0; // constant quality
        av_dict_set(&options, "crf", "33", 0);
        setFastestVp9(options);
        break;
    }
    if (writer.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(c, encoder, &options);
    av_dict_free(&options);
    if (result < 0) return fail(writer, "opening the encoder", result);
    result = avcodec_parameters_from_context(writer.stream->codecpar, c);
    if (result < 0) return fail(writer, "setting up the stream", result);
    writer.stream->time_base = c->time_base;
    writer.frame->format = c->pix_fmt;
    writer.frame->width = width;
    writer.frame->height = height;
    result = av_frame_get_buffer(writer.frame, 0);
    if (result < 0) return fail(writer, "setting up", result);
    result = avio_open(&writer.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) return fail(writer, path.c_str(), result);
    // An MP4's index goes before the pictures, so that a browser plays it while it still downloads.
    AVDictionary* muxing = nullptr;
    if (codec == VideoCodec::h264) av_dict_set(&muxing, "movflags", "+faststart", 0);
    result = avformat_write_header(writer.format, &muxing);
    av_dict_free(&muxing);
    if (result < 0) return fail(writer, "writing the video", result);
    writer.headerWritten = true;
    return true;
}

namespace {

// Sends the frame before (its duration now known) and makes the frame writable for the next picture.
bool beginFrame(VideoWriter& writer, int64_t startUs) {
    int64_t pts = ticksAt(writer, startUs);
    if (writer.hasPending) {
        // Two pictures within one frame of the clock (never from one program run): the later one stands.
        pts = std::max(pts, writer.pendingPts + 1);
        if (!sendPending(writer, pts)) return false;
    }
    int result = av_frame_make_writable(writer.frame);
    if (result < 0) return fail(writer, "encoding", result);
    writer.pendingPts = pts;
    writer.hasPending = true;
    return true;
}

} // namespace

bool videoAddFrame(VideoWriter& writer, const uint32_t* rgb, int64_t startUs) {
    if (!beginFrame(writer, startUs)) return false;
    convertWords(rgb, writer.width, writer.height, writer.frame);
    return true;
}

bool videoAddIndexedFrame(VideoWriter& writer, const uint8_t* indices, const uint32_t colours[256],
                          int64_t startUs) {
    if (!beginFrame(writer, startUs)) return false;
    convertIndices(indices, colours, writer.width, writer.height, writer.frame);
    return true;
}

bool videoFinish(VideoWriter& writer, int64_t endUs) {
    if (!writer.headerWritten) return false;
    if (writer.hasPending && !sendPending(writer, std::max(ticksAt(writer, endUs), writer.pendingPts + 1)))
        return false;
    int result = avcodec_send_frame(writer.codec, nullptr);
    if (result < 0) return fail(writer, "encoding", result);
    if (!drain(writer)) return false;
    result = av_write_trailer(writer.format);
    if (result < 0) return fail(writer, "writing the video", result);
    result = avio_closep(&writer.format->pb);
    if (result < 0) return fail(writer, "writing the video", result);
    return true;
}

void videoClose(VideoWriter& writer) {
    if (writer.format != nullptr && writer.format->pb != nullptr) avio_closep(&writer.format->pb);
    avformat_free_context(writer.format);
    avcodec_free_context(&writer.codec);
    av_frame_free(&writer.frame);
    av_packet_free(&writer.packet);
    writer.format = nullptr;
    writer.stream = nullptr;
}
