// The recording player: rebuilds the pictures of a recorded session from its frames, DAC uploads and
// console output, and draws them at a chosen size.
#include "platform/record/playback.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

bool sameText(const TextScreen& a, const TextScreen& b) {
    return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.row == b.row && a.column == b.column;
}

// True when the screen as it stands differs from the picture given out last.
bool screenChanged(const Playback& p, bool cursorShown) {
    if (!p.anyShown || p.shown.graphics != p.graphics) return true;
    if (p.graphics)
        return std::memcmp(p.shown.frame, p.frame, screenBytes) != 0 ||
               std::memcmp(p.shown.dac, p.dac, sizeof p.dac) != 0;
    return !sameText(p.shown.text, p.text) || p.shown.cursorShown != cursorShown;
}

// Gives out the screen as it stands, first shown intoUs into display frame frameNumber of the run's clock.
void takePicture(Playback& p, uint64_t frameNumber, bool cursorShown, PlaybackPicture& picture,
                 int64_t intoUs = 0) {
    PlaybackPicture& shown = p.shown;
    int64_t startUs = std::max(displayFrameStartUs(frameNumber) + intoUs, p.segmentStartUs) + p.offsetUs;
    if (p.anyShown) startUs = std::max(startUs, shown.startUs + 1);
    shown.segment = p.segment;
    shown.program = p.program;
    shown.frameNumber = frameNumber;
    shown.startUs = startUs;
    shown.graphics = p.graphics;
    if (p.graphics) {
        std::memcpy(shown.frame, p.frame, screenBytes);
        std::memcpy(shown.dac, p.dac, sizeof p.dac);
    } else {
        shown.text = p.text;
    }
    shown.cursorShown = cursorShown;
    p.anyShown = p.shownInRun = true;
    picture = shown;
}

// True when text of that kind reached the display's own text screen: a recording before the third format
// does not say, and all its text counts as shown there.
bool onScreen(const Playback& p, RecordedText which) {
    return p.textPlaces[static_cast<int>(which)] == RecordedPlace::screen;
}

// The console is written to: the graphics screen, if it was on, has been closed (leaving the text screen
// blank), and the text screen is on show from now.
void toText(Playback& p) {
    if (p.graphics) textScreenClear(&p.text);
    p.graphics = false;
    p.displayOpening = false;
    p.screenUp = true;
}

// A program run ends (an exec or its exit): text written since its last wait, such as the closing lines,
// was on show as the program ended. Graphics drawn since the last wait never reached the screen.
bool endRun(Playback& p, PlaybackPicture& picture) {
    uint64_t frameNumber = displayFrameAt(p.clockUs);
    if (p.shownInRun && p.shown.segment == p.segment)
        frameNumber = std::max(frameNumber, p.shown.frameNumber + 1);
    if (p.graphics || !p.screenUp || !screenChanged(p, textCursorOn(frameNumber))) return false;
    takePicture(p, frameNumber, textCursorOn(frameNumber), picture);
    return true;
}

// A wait begins at the run's clock. The text screen: the picture the window takes as the wait begins, if
// it changed and no picture was taken in this display frame yet. The graphics screen of a recording of
// the first format: the picture the window took at its first frame start by the same rule, as near as
// that format tells (a later recording holds the pictures themselves).
bool waitBegins(Playback& p, PlaybackPicture& picture) {
    if (p.graphics && p.reader.version() > 1) return false;
    uint64_t frameNumber = displayFrameAt(p.clockUs);
    if (p.frameChanged) {
        // The recorder numbered the frame by the true clock, which the port accesses between waits moved a
        // little further than the waits say: the frame number puts the clock right.
        frameNumber = p.frameChangeNumber;
        p.clockUs = std::max(p.clockUs, displayFrameStartUs(frameNumber));
        p.frameChanged = false;
    }
    if (!p.screenUp || (p.shownInRun && frameNumber <= p.shown.frameNumber)) return false;
    if (!screenChanged(p, textCursorOn(frameNumber))) return false;
    takePicture(p, frameNumber, textCursorOn(frameNumber), picture);
    return true;
}

// The wait moved the clock by byUs; a wait for the next frame that ran to its deadline ended at a frame
// start. On the text screen the cursor blinks meanwhile.
void waitEnds(Playback& p, int64_t kind, bool atDeadline, int64_t byUs) {
    uint64_t begun = displayFrameAt(p.clockUs);
    p.clockUs += byUs;
    if (atDeadline && kind == static_cast<int64_t>(RecordedWait::frame) &&
        displayFrameStartUs(displayFrameAt(p.clockUs)) != p.clockUs)
        p.clockUs = displayNextFrameStartUs(p.clockUs);
    if (!p.graphics && p.shownInRun) {
        p.blinkFrom = std::max(begun, p.shown.frameNumber) + 1;
        p.blinkUntil = displayFrameAt(p.clockUs);
    }
}

// The next blink of the cursor still due in the last wait, if any.
bool blink(Playback& p, PlaybackPicture& picture) {
    while (p.blinkFrom <= p.blinkUntil) {
        uint64_t at =
            p.blinkFrom % textCursorBlinkFrames == 0 ? p.blinkFrom : textCursorNextBlink(p.blinkFrom);
        if (at > p.blinkUntil) break;
        p.blinkFrom = at + 1;
        if (p.graphics || textCursorOn(at) == p.shown.cursorShown) continue;
        // Each multiple of the blink's frames turns the cursor over: a picture each. Counted at once, or
        // passed over to the last before a seek's time, not one by one, so that a text screen held for
        // years costs no more to open or to seek in than one held for a second.
        uint64_t last = at;
        if (p.countOnly) {
            last = p.blinkUntil / textCursorBlinkFrames * textCursorBlinkFrames;
            p.pictures += static_cast<long long>((last - at) / textCursorBlinkFrames);
        } else if (p.seekUs >= 0 && p.seekUs - p.offsetUs > displayFrameStartUs(at)) {
            uint64_t before = std::min(p.blinkUntil, displayFrameAt(p.seekUs - p.offsetUs));
            last = std::max(at, before / textCursorBlinkFrames * textCursorBlinkFrames);
        }
        at = last;
        p.blinkFrom = at + 1;
        takePicture(p, at, textCursorOn(at), picture);
        return true;
    }
    p.blinkFrom = 1;
    p.blinkUntil = 0;
    return false;
}

// The session timeline stays within the clock's limit: each run's clock does (the reader holds it there),
// but runs laid one after another add up, and a session longer than one clock can run is damage. Checked
// wherever the clock or the offset moves, so that no sum of them can overflow.
bool timelineHolds(Playback& p) {
    if (p.clockUs + p.offsetUs <= recordClockLimitUs) return true;
    p.error = p.path + ": the recording is damaged (its session runs past the clock's limit)";
    return false;
}

void beginRun(Playback& p, const RecordEvent& header) {
    int64_t start = header.n[0];
    if (p.segment < 0) {
        p.offsetUs = -start;
    } else if (start < p.clockUs) {
        p.offsetUs = p.clockUs + p.offsetUs - start;
    }
    ++p.segment;
    if (p.segment == 0) p.folder = header.files;
    p.segments = std::max(p.segments, p.segment + 1);
    p.program = header.text;
    p.clockUs = p.segmentStartUs = start;
    p.graphics = p.displayOpening = p.frameChanged = p.screenUp = false;
    std::memset(p.frame, 0, sizeof p.frame);
    std::memset(p.dac, 0, sizeof p.dac);
    textScreenClear(&p.text);
    p.textPlaces[0] = p.textPlaces[1] = RecordedPlace::screen;
    p.shownInRun = false;
    p.blinkFrom = 1;
    p.blinkUntil = 0;
}

// The session cannot be played further (p.error says why): it ends here.
bool stop(Playback& p) {
    p.ended = true;
    p.endUs = p.clockUs + p.offsetUs;
    return false;
}

void finish(Playback& p) {
    p.ended = true;
    p.endUs = p.clockUs + p.offsetUs;
    if (p.anyShown && p.shown.startUs >= p.endUs) p.endUs = p.shown.startUs + playbackLastPictureHoldUs;
}

} // namespace

bool playbackOpen(Playback& playback, const std::string& path, std::string& error) {
    // A pass of the whole session without drawing: the reader's refusals and the timeline's limit come
    // before the first picture, and the count and the length are known from the start.
    auto counting = std::make_unique<Playback>();
    auto picture = std::make_unique<PlaybackPicture>();
    counting->path = path;
    counting->countOnly = true;
    if (counting->reader.open(path))
        while (playbackNext(*counting, *picture))
            ++counting->pictures;
    std::string failed = counting->error.empty() ? counting->reader.error() : counting->error;
    if (!failed.empty()) {
        error = failed.find(path) == std::string::npos ? path + ": " + failed : failed;
        return false;
    }
    if (counting->segments == 0) {
        error = path + " holds no program run";
        return false;
    }
    playback.path = path;
    playback.folder = counting->folder;
    playback.segments = counting->segments;
    playback.cutShort = counting->reader.cutShort();
    playback.pictures = counting->pictures;
    playback.lengthUs = playbackEndUs(*counting);
    if (!playback.reader.open(path)) {
        error = playback.reader.error();
        return false;
    }
    return true;
}

namespace {

// The next picture as the recording has it, two in one display frame among them.
bool nextPicture(Playback& p, PlaybackPicture& picture) {
    if (p.ended) return false;
    if (blink(p, picture)) return true;
    RecordEvent event;
    while (p.reader.next(event)) {
        switch (event.tag) {
        case RecordTag::segment:
            beginRun(p, event);
            if (!timelineHolds(p)) return stop(p);
            break;
        case RecordTag::wait:
        case RecordTag::waitRun: {
            // A run of waits has nothing between them: only its first can show a change.
            bool taken = waitBegins(p, picture);
            waitEnds(p, event.n[0], event.tag == RecordTag::waitRun || event.n[1] != 0, event.n[2]);
            if (!timelineHolds(p)) return stop(p);
            if (taken) return true;
            if (blink(p, picture)) return true;
            break;
        }
        case RecordTag::display:
            if (event.n[0] != 0) p.displayOpening = true;
            break;
        case RecordTag::dac:
            for (int64_t i = 0; i < event.n[1] * 3; ++i)
                p.dac[event.n[0] * 3 + i] ^= event.data[static_cast<size_t>(i)];
            if (p.displayOpening) p.graphics = p.screenUp = true;
            break;
        case RecordTag::shown: {
            // The display showed the frame buffer with the DAC as it stands, in the frame recorded.
            for (size_t i = 0; i < event.data.size(); ++i)
                p.frame[i] ^= event.data[i];
            p.graphics = p.screenUp = true;
            p.displayOpening = false;
            takePicture(p, static_cast<uint64_t>(event.n[0]), false, picture, event.n[1]);
            return true;
        }
        case RecordTag::frame:
            for (int i = 0; i < screenBytes; ++i)
                p.frame[i] ^= event.data[static_cast<size_t>(i)];
            p.frameChangeNumber = static_cast<uint64_t>(event.n[0]);
            p.frameChanged = true;
            p.graphics = p.screenUp = true; // a frame is only recorded while the graphics screen is open
            p.displayOpening = false;
            break;
        case RecordTag::textPlace:
            p.textPlaces[event.n[0]] = static_cast<RecordedPlace>(event.n[1]);
            break;
        // Text that went to a terminal or nowhere was not the display's: the window showed nothing of it
        // (the closing lines of a session started from the desktop came after its window had closed).
        case RecordTag::console:
            if (!onScreen(p, RecordedText::console)) break;
            toText(p);
            textScreenWrite(&p.text, static_cast<int>(event.n[0] & 15), event.text.c_str());
            break;
        case RecordTag::consoleClear:
            if (!onScreen(p, RecordedText::console)) break;
            toText(p);
            textScreenClear(&p.text);
            break;
        case RecordTag::output: {
            if (!onScreen(p, RecordedText::output)) break;
            // Standard output is what a DOS program's text screen showed, each line from the left edge.
            toText(p);
            std::string shown;
            for (char c : event.text) {
                if (c == '\n') shown += '\r';
                shown += c;
            }
            textScreenWrite(&p.text, 7, shown.c_str());
            break;
        }
        case RecordTag::exec:
            if (event.n[0] == 0 && endRun(p, picture)) return true;
            break;
        case RecordTag::exit:
            if (endRun(p, picture)) return true;
            break;
        default:
            break;
        }
    }
    if (!p.reader.error().empty()) p.error = p.reader.error();
    finish(p);
    return false;
}

} // namespace

bool playbackNext(Playback& p, PlaybackPicture& picture) {
    // A picture is held until the next one is known: of two shown in one display frame of a run (a cursor's
    // blink and the graphics screen that replaced it at a key), the later one stands, so that a clip of one
    // picture a frame shows what each frame ended with.
    if (!p.holding && !nextPicture(p, p.held)) return false;
    p.holding = true;
    while (nextPicture(p, picture)) {
        if (picture.segment != p.held.segment || picture.frameNumber != p.held.frameNumber) {
            std::swap(picture, p.held);
            return true;
        }
        p.held = picture;
    }
    picture = p.held;
    p.holding = false;
    return true;
}

int64_t playbackEndUs(const Playback& playback) {
    return playback.endUs;
}

namespace {

// The source's pixels under each output pixel (nearest neighbour, the window's aspect rule) into out,
// width x height. Rows drawn from the same row of the source (most rows, enlarged) are copies of the one
// above.
template <typename Pixel>
void scalePixels(const Pixel* source, int sourceWidth, int sourceHeight, int width, int height, Pixel* out) {
    static thread_local std::vector<int> columns;
    columns.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(x) * sourceWidth / width);
    int64_t lastSourceRow = -1;
    for (int y = 0; y < height; ++y, out += width) {
        int64_t sourceRow = static_cast<int64_t>(y) * sourceHeight / height;
        if (sourceRow == lastSourceRow) {
            std::memcpy(out, out - width, static_cast<size_t>(width) * sizeof *out);
            continue;
        }
        lastSourceRow = sourceRow;
        const Pixel* row = source + sourceRow * sourceWidth;
        for (int x = 0; x < width; ++x)
            out[x] = row[columns[static_cast<size_t>(x)]];
    }
}

} // namespace

void playbackRender(const PlaybackPicture& picture, int width, int height, std::vector<uint32_t>& rgb) {
    // Every pixel is drawn below: the old contents need no clearing.
    rgb.resize(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)));
    if (width <= 0 || height <= 0) return;
    int sourceWidth = picture.graphics ? screenWidth : textPixelWidth;
    int sourceHeight = picture.graphics ? screenHeight : textPixelHeight;
    // The picture at its own size, kept between calls (an export draws thousands).
    static thread_local std::vector<uint32_t> source;
    source.resize(static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight));
    if (picture.graphics) {
        uint32_t colours[256];
        playbackColours(picture, colours);
        for (int i = 0; i < screenBytes; ++i)
            source[static_cast<size_t>(i)] = colours[picture.frame[i]];
    } else {
        textScreenRender(picture.text, source.data(), textPixelWidth, picture.cursorShown);
    }
    scalePixels(source.data(), sourceWidth, sourceHeight, width, height, rgb.data());
}

void playbackColours(const PlaybackPicture& picture, uint32_t colours[256]) {
    for (int i = 0; i < 256; ++i)
        colours[i] = dacColour(picture.dac + 3 * i);
}

void playbackRenderIndices(const PlaybackPicture& picture, int width, int height,
                           std::vector<uint8_t>& indices) {
    indices.resize(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)));
    if (width <= 0 || height <= 0) return;
    scalePixels(picture.frame, screenWidth, screenHeight, width, height, indices.data());
}
