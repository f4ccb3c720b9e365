// The window's watch mode: a session recording played back in the window at its own speed, with the keys
// of a player (pause, step, 1x/2x/4x, quit). It runs no game program and writes nothing in any folder: it
// shows the recording's own pictures (platform/record/playback.h) through the window's presentation.
#include "platform/sdl/watch.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine/machine.h"
#include "platform/record/capture.h"
#include "platform/record/playback.h"
#include "platform/run.h"
#include "platform/sdl/video.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

bool watching = false;

constexpr const char* usage = "usage: START --watch FILE [FOLDER] [--from SECONDS] [--paused]";

struct WatchOptions {
    std::string recording;
    std::string folder; // empty: the current folder, when it is a game folder
    int64_t fromUs = 0;
    bool paused = false;
};

[[noreturn]] void refuse(const std::string& message) {
    std::fprintf(stderr, "START: %s\n", message.c_str());
    dosExit(2);
}

WatchOptions parseOptions(int argc, char** argv) {
    WatchOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--paused") {
            options.paused = true;
        } else if (argument == "--from" && i + 1 < argc) {
            char* end = nullptr;
            double seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != 0 || !(seconds >= 0) || seconds > 1e9) refuse(usage);
            options.fromUs = std::llround(seconds * 1e6);
        } else if (!argument.empty() && argument[0] != '-' && options.recording.empty()) {
            options.recording = argument;
        } else if (!argument.empty() && argument[0] != '-' && options.folder.empty()) {
            options.folder = argument;
        } else {
            refuse(usage);
        }
    }
    if (options.recording.empty()) refuse(usage);
    return options;
}

// True when folder holds a file the recorded folder held: it is that game's folder (or a copy of it).
bool holdsRecordedFiles(const std::vector<RecordFileEntry>& recorded, const std::string& folder) {
    for (const RecordFileEntry& here : recordSnapshotFolder(folder))
        for (const RecordFileEntry& file : recorded)
            if (strcasecmp(here.name.c_str(), file.name.c_str()) == 0) return true;
    return false;
}

std::string missingHere(const RecordFileEntry&) {
    return " is missing";
}

// Names the files of the game folder that differ from the recorded ones, as the replay does; a folder that
// is no game folder (none of the recorded files) is not looked at unless it was named.
void checkFolder(const Playback& playback, const std::string& named) {
    std::string folder = named.empty() ? "." : named;
    if (named.empty() && !holdsRecordedFiles(playback.folder, folder)) return;
    std::string notes = recordFolderDifferences(playback.folder, recordSnapshotFolder(folder), missingHere);
    if (!notes.empty())
        std::fprintf(stderr, "watch: the game folder differs from the recorded one:%s\n", notes.c_str());
}

struct Watch {
    Playback playback;
    std::unique_ptr<PlaybackPicture> shown = std::make_unique<PlaybackPicture>();
    std::unique_ptr<PlaybackPicture> next = std::make_unique<PlaybackPicture>();
    bool haveShown = false;
    bool haveNext = false;
    long long shownIndex = 0; // pictures given out up to the one on show, 1 the first
    int64_t positionUs = 0;   // on the session's timeline
    int64_t lastUs = 0;       // the window's clock when positionUs was last brought up to date
    int speed = 1;
    bool paused = false;
    bool ended = false;
};

void fetch(Watch& watch) {
    watch.haveNext = playbackNext(watch.playback, *watch.next);
    if (!watch.haveNext && !watch.playback.error.empty()) refuse(watch.playback.error);
}

// The next picture goes on show: graphics through the frame buffer and the DAC, which the wait presents at
// its first frame start as for a program; text at once.
void takeNext(Watch& watch) {
    std::swap(watch.shown, watch.next);
    watch.haveShown = true;
    ++watch.shownIndex;
    fetch(watch);
    const PlaybackPicture& picture = *watch.shown;
    if (picture.graphics) {
        if (windowShows() != Shows::graphics && !videoOpenGraphics()) refuse("no window to watch in");
        std::memcpy(videoMemory(), picture.frame, screenBytes);
        displayWriteDac(0, picture.dac, 256);
    } else if (!videoShowTextScreen(picture.text)) {
        refuse("no window to watch in");
    }
}

// Brings the position on the timeline up to the window's clock: while playing, it moves at the speed.
void advance(Watch& watch) {
    int64_t nowUs = machineNowUs();
    if (!watch.paused) watch.positionUs += (nowUs - watch.lastUs) * watch.speed;
    watch.lastUs = nowUs;
}

void tell(const Watch& watch, const char* what) {
    const PlaybackPicture& picture = *watch.shown;
    std::fprintf(stderr, "watch: %s at %.3f s (picture %lld: %s, frame %llu)\n", what,
                 static_cast<double>(watch.positionUs) / 1e6, watch.shownIndex, picture.program.c_str(),
                 static_cast<unsigned long long>(picture.frameNumber));
}

// Handles the keys that came: true when the player asked to quit.
bool takeKeys(Watch& watch) {
    while (biosPeekKey()) {
        uint16_t key = biosReadKey();
        advance(watch); // what the key changes counts from now
        uint8_t character = static_cast<uint8_t>(key & 0xFF);
        uint8_t scan = static_cast<uint8_t>(key >> 8);
        if (character == charEsc || character == 'q' || character == 'Q') return true;
        if (character == ' ' && !watch.ended) {
            watch.paused = !watch.paused;
            tell(watch, watch.paused ? "paused" : "playing");
        } else if (character == '.' || (scan == 0x4D && (character == 0 || character == 0xE0))) {
            // A step pauses first; it moves to the next picture's time.
            watch.paused = true;
            if (watch.haveNext) {
                watch.positionUs = watch.next->startUs;
                takeNext(watch);
                tell(watch, "step");
            } else {
                tell(watch, "no picture after this one");
            }
        } else if (character == '1' || character == '2' || character == '4') {
            watch.speed = character - '0';
            std::fprintf(stderr, "watch: %dx\n", watch.speed);
        }
    }
    return false;
}

void watchBody(int argc, char** argv) {
    WatchOptions options = parseOptions(argc, argv);
    Watch watch;
    std::string error;
    if (!playbackOpen(watch.playback, options.recording, error)) refuse(error);
    if (watch.playback.cutShort)
        std::fprintf(stderr,
                     "watch: %s was cut short (the session did not end in order): it plays up to the cut\n",
                     options.recording.c_str());
    checkFolder(watch.playback, options.folder);
    if (!videoEnsure()) refuse("no window to watch in");
    fetch(watch);
    if (!watch.haveNext) refuse(options.recording + " shows no picture");
    // From the picture on show at the time asked for.
    while (!watch.haveShown || (watch.haveNext && watch.next->startUs <= options.fromUs))
        takeNext(watch);
    watch.positionUs = std::max(options.fromUs, watch.shown->startUs);
    watch.paused = options.paused;
    tell(watch, watch.paused ? "paused" : "playing");
    watch.lastUs = machineNowUs();
    for (;;) {
        advance(watch);
        // At 2x and 4x more than one picture may be due at a frame start: the last of them is shown.
        while (!watch.paused && watch.haveNext && watch.next->startUs <= watch.positionUs)
            takeNext(watch);
        int64_t endUs = playbackEndUs(watch.playback);
        if (!watch.ended && !watch.haveNext && watch.positionUs >= endUs) {
            watch.ended = watch.paused = true;
            watch.positionUs = endUs;
            tell(watch, "the end of the recording (Esc or Q closes the window)");
        }
        int64_t deadlineUs = waitForever;
        if (!watch.paused) {
            int64_t dueUs = watch.haveNext ? watch.next->startUs : endUs;
            deadlineUs = watch.lastUs + (dueUs - watch.positionUs + watch.speed - 1) / watch.speed;
        }
        machineWait(deadlineUs, WaitKind::keyRead);
        if (takeKeys(watch)) return;
    }
}

} // namespace

bool sdlWatching() {
    return watching;
}

int platformWatch(int argc, char** argv) {
    watching = true;
    return platformRun(argc, argv, watchBody);
}
