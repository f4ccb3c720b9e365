// The simulator's replay of a session recording: it delivers the recorded input at the recorded waits,
// answers the program's questions to the outside world (the PC time, directory searches, the display)
// as recorded, and holds every frame, DAC upload, console and standard-output text, file write and exec
// against the recording. The first difference ends the run with a report and snaps. See docs/replay.md.
#include "platform/sim/replay.h"

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/host/env.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"
#include "platform/record/capture.h"
#include "platform/record/format.h"
#include "platform/record/recorder.h"
#include "platform/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

extern const SessionHooks replayHooks; // defined at the end

struct Replay {
    RecordReader reader;
    RecordEvent next;
    bool haveNext = false;
    int64_t runLeft = 0; // waits left of a run
    int64_t runCount = 0;
    int64_t runKind = 0;
    int64_t runDeltaUs = 0; // how far the clock moves over the whole run
    int64_t runMovedUs = 0; // how far the replay's waits of the run moved it so far
    std::string path;
    std::string snapDir;
    ReplaySnapWriter snapWriter = nullptr;
    int segment = 0;
    long long frames = 0;
    long long uploads = 0;
    long long fileWrites = 0;
    long long waits = 0;
    uint64_t lastCheckedFrame = UINT64_MAX;
    std::vector<uint8_t> frame = std::vector<uint8_t>(screenBytes, 0);
    uint8_t dac[768] = {};
    bool inBody = false;
    bool differs = false;
    bool damaged = false;
    bool cut = false; // the recording was cut short where the replay had got to
    std::string report;
};

Replay* replay = nullptr;

bool peekEvent() {
    if (replay->haveNext) return true;
    if (replay->runLeft > 0) return true;
    // Where the recorded backend put text says nothing of the program: passed over.
    do {
        replay->haveNext = replay->reader.next(replay->next);
    } while (replay->haveNext && replay->next.tag == RecordTag::textPlace);
    if (replay->haveNext && replay->next.tag == RecordTag::waitRun) {
        replay->runKind = replay->next.n[0];
        replay->runLeft = replay->runCount = replay->next.n[1];
        replay->runDeltaUs = replay->next.n[2];
        replay->runMovedUs = 0;
        replay->haveNext = false;
        return true;
    }
    if (!replay->haveNext && !replay->reader.error().empty()) replay->damaged = true;
    return replay->haveNext;
}

// The tag of the next recorded event; a run of waits counts as waits.
bool nextTag(RecordTag* tag) {
    if (!peekEvent()) return false;
    *tag = replay->runLeft > 0 ? RecordTag::wait : replay->next.tag;
    return true;
}

std::string snapPath(const char* name) {
    return (replay->snapDir.empty() ? std::string(".") : replay->snapDir) + "/" + name;
}

std::string where() {
    char text[160];
    std::snprintf(text, sizeof text, "frame %llu, wait %lld, %.3f s",
                  static_cast<unsigned long long>(displayFrameNumber()), replay->waits,
                  static_cast<double>(backendNowUs()) / 1e6);
    return text;
}

void writeReport(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::string path = snapPath("replay.txt");
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fprintf(file, "%s\n", text.c_str());
        std::fclose(file);
    }
}

// The first difference ends the comparison: the report is written and the run stops at once.
void differ(const std::string& what, bool snaps) {
    if (replay->differs) return;
    replay->differs = true;
    session = nullptr;
    std::string text = "replay: differs at " + where() + ": " + what;
    if (snaps && replay->snapWriter != nullptr) {
        std::string recorded = snapPath("replay-recorded.png");
        std::string replayed = snapPath("replay-replayed.png");
        replay->snapWriter(recorded.c_str(), replay->frame.data(), replay->dac);
        replay->snapWriter(replayed.c_str(), machineFrame(), displayDac());
        text += "\n  snaps: " + recorded + " (recorded), " + replayed + " (replayed)";
    }
    writeReport(text);
    if (replay->inBody) throw ProgramExit{replayDiffersStatus};
}

void damaged() {
    if (replay->differs) return;
    replay->differs = replay->damaged = true;
    session = nullptr;
    writeReport("replay: " + replay->path + ": " + replay->reader.error());
    if (replay->inBody) throw ProgramExit{replayDamagedStatus};
}

// A killed session's recording ends where it was cut: the replay matched up to there and can say no more
// about the program, so it ends as for a recording that cannot be replayed, not as a difference.
void cutShortHere(const std::string& replayDoes) {
    if (replay->differs) return;
    replay->differs = replay->cut = true;
    session = nullptr;
    char counts[120];
    std::snprintf(counts, sizeof counts, " (%lld frames, %lld uploads)", replay->frames, replay->uploads);
    writeReport("replay: identical up to " + where() + counts +
                ", where the recording was cut short (the session did not end in order); the replay would go "
                "on with " +
                replayDoes);
    if (replay->inBody) throw ProgramExit{replayDamagedStatus};
}

std::string tagName(RecordTag tag) {
    switch (tag) {
    case RecordTag::segment:
        return "the start of a program run";
    case RecordTag::wait:
    case RecordTag::waitRun:
        return "a wait";
    case RecordTag::key:
        return "a key byte";
    case RecordTag::gamePort:
        return "a game-port change";
    case RecordTag::quit:
        return "the orderly end";
    case RecordTag::time:
        return "a PC time reading";
    case RecordTag::find:
        return "a directory search";
    case RecordTag::display:
        return "opening the display";
    case RecordTag::dac:
        return "a DAC upload";
    case RecordTag::frame:
        return "a changed frame";
    case RecordTag::shown:
        return "a frame shown";
    case RecordTag::textPlace:
        return "where text went";
    case RecordTag::console:
    case RecordTag::consoleClear:
        return "console output";
    case RecordTag::output:
        return "standard output";
    case RecordTag::fileWrite:
        return "a file write";
    case RecordTag::exec:
        return "an exec";
    case RecordTag::exit:
        return "the end of the program";
    }
    return "?";
}

// Takes the next recorded event, which must be of tag; otherwise the replay differs.
bool expect(RecordTag tag, const std::string& replayDoes) {
    RecordTag recorded;
    if (!nextTag(&recorded)) {
        if (replay->damaged) {
            damaged();
        } else if (replay->reader.cutShort()) {
            cutShortHere(replayDoes);
        } else {
            differ("the recording ends here, but the replay goes on with " + replayDoes, true);
        }
        return false;
    }
    if (recorded != tag) {
        differ("the recording has " + tagName(recorded) +
                   (replay->runLeft == 0 ? " (" + recordEventText(replay->next) + ")" : std::string()) +
                   ", the replay " + replayDoes,
               recorded == RecordTag::frame || recorded == RecordTag::shown || tag == RecordTag::frame);
        return false;
    }
    if (tag != RecordTag::wait || replay->runLeft == 0) replay->haveNext = false;
    return true;
}

std::string hexBytes(const uint8_t* data, int count) {
    std::string text;
    char hex[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%s%02x", i ? " " : "", data[i]);
        text += hex;
    }
    return text;
}

void compareFrame(const uint8_t* video, uint64_t frameNumber) {
    RecordTag recorded;
    // Where the recording ends (cut short, damaged, or a program that goes on) the wait that follows
    // says so: there is no recorded frame to hold this one against.
    if (!nextTag(&recorded)) return;
    bool recordedChange = recorded == RecordTag::frame || recorded == RecordTag::shown;
    uint64_t recordedNumber = recordedChange ? static_cast<uint64_t>(replay->next.n[0]) : frameNumber;
    if (recordedChange) {
        replay->haveNext = false;
        for (size_t i = 0; i < replay->next.data.size(); ++i)
            replay->frame[i] ^= replay->next.data[i];
    }
    int differing = 0;
    int first = -1;
    for (int i = 0; i < screenBytes; ++i)
        if (video[i] != replay->frame[static_cast<size_t>(i)]) {
            if (first < 0) first = i;
            ++differing;
        }
    if (differing > 0) {
        char text[200];
        std::snprintf(
            text, sizeof text,
            "frame %llu shows %d pixels otherwise, the first at (%d, %d): colour %d recorded, %d replayed",
            static_cast<unsigned long long>(frameNumber), differing, first % screenWidth, first / screenWidth,
            replay->frame[static_cast<size_t>(first)], video[first]);
        differ(text, true);
        return;
    }
    // The same picture in another display frame is a difference of timing: the player would show it then.
    if (recordedNumber != frameNumber) {
        char text[160];
        std::snprintf(text, sizeof text, "a changed frame recorded in frame %llu is replayed in frame %llu",
                      static_cast<unsigned long long>(recordedNumber),
                      static_cast<unsigned long long>(frameNumber));
        differ(text, false);
        return;
    }
    if (recordedChange) ++replay->frames;
}

// True when the folder holds anything (a file, a link, a folder) whose name is name in some letter case.
bool folderHolds(const std::string& name) {
    bool readable = false;
    bool found = false;
    for (const HostEntry& entry : hostListFolder(".", &readable))
        found = found || strcasecmp(entry.name.c_str(), name.c_str()) == 0;
    return found || !readable;
}

// Lays down a data file the recording kept and the folder lacks. The recording is another's file, so the
// name is one the reader accepted for a snapshot (an 8.3 name of a data file: no path, never a program),
// nothing of that name may be there in any letter case, and the file is created new (O_EXCL: no link is
// followed, nothing is overwritten), without execute permission. Returns what the report says of it.
std::string layDown(const RecordFileEntry& file) {
    if (!file.hasContent) return " is missing";
    if (folderHolds(file.name)) return " is missing (something else of that name is here: left alone)";
    int fd = hostOpenForWriting(file.name, HostCreate::newOnly);
    if (fd < 0) return std::string(" is missing (cannot write it: ") + std::strerror(errno) + ")";
    const uint8_t* data = file.content.data();
    size_t left = file.content.size();
    int error = 0;
    while (left > 0 && error == 0) {
        ssize_t done = write(fd, data, left);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            error = done < 0 ? errno : ENOSPC;
            break;
        }
        data += done;
        left -= static_cast<size_t>(done);
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return " was missing: written from the recording";
    hostRemoveFile(file.name);
    return std::string(" is missing (cannot write it: ") + std::strerror(error) + ")";
}

// Lays down files the recording kept that the replay's folder lacks, and names the ones that differ.
void checkFolder(const std::vector<RecordFileEntry>& recorded) {
    std::string notes = recordFolderDifferences(recorded, recordSnapshotFolder(), layDown);
    if (!notes.empty()) writeReport("replay: the game folder differs from the recorded one:" + notes);
}

} // namespace

bool replayOpen(const std::string& path, const std::string& snapDir, ReplaySnapWriter snapWriter,
                int64_t* startClockUs, std::string* error) {
    delete replay;
    replay = new Replay{};
    replay->path = path;
    replay->snapDir = snapDir;
    replay->snapWriter = snapWriter;
    if (const char* at = std::getenv(envSimReplayAt)) {
        long long segment = 0, frames = 0, uploads = 0, writes = 0;
        if (std::sscanf(at, "%lld %lld %lld %lld", &segment, &frames, &uploads, &writes) == 4 &&
            segment >= 0 && segment < 100000) {
            replay->segment = static_cast<int>(segment);
            replay->frames = frames;
            replay->uploads = uploads;
            replay->fileWrites = writes;
        }
        hostUnsetVariable(envSimReplayAt);
    }
    // The whole recording is read once before anything of it is used: damage anywhere is reported as
    // such before the run starts or a file is laid down, never as a difference the program made.
    {
        RecordReader whole;
        RecordEvent event;
        if (whole.open(path))
            while (whole.next(event)) {
            }
        if (!whole.error().empty()) {
            *error =
                whole.error().find(path) == std::string::npos ? path + ": " + whole.error() : whole.error();
            delete replay;
            replay = nullptr;
            return false;
        }
    }
    bool ok = replay->reader.open(path) && replay->reader.seekSegment(replay->segment, replay->next);
    if (!ok) {
        *error = !replay->reader.error().empty() ? replay->reader.error()
                 : replay->reader.cutShort()
                     ? path + " was cut short before program run " + std::to_string(replay->segment + 1)
                     : path + " holds no program run " + std::to_string(replay->segment + 1);
        delete replay;
        replay = nullptr;
        return false;
    }
    replay->haveNext = true; // the segment header, taken as the body begins
    *startClockUs = replay->next.n[0];
    checkFolder(replay->next.files);
    return true;
}

bool replayActive() {
    return replay != nullptr && !replay->differs;
}

void replayWait(WaitKind kind, int64_t deadlineUs, int64_t* nowUs) {
    const int64_t replayedKind = static_cast<int64_t>(recordedWait(kind));
    ++replay->waits;
    for (;;) {
        RecordTag tag;
        if (!nextTag(&tag)) {
            expect(RecordTag::wait, std::string("waits (") + recordWaitKindName(replayedKind) + ")");
            return;
        }
        if (tag == RecordTag::key) {
            keyboardControllerPush(static_cast<uint8_t>(replay->next.n[0]),
                                   static_cast<uint8_t>(replay->next.n[1]));
            replay->haveNext = false;
            continue;
        }
        if (tag == RecordTag::gamePort) {
            const RecordEvent& e = replay->next;
            uint32_t counts[4];
            for (int i = 0; i < 4; ++i)
                counts[i] = static_cast<uint32_t>(e.n[i + 1]);
            gamePortSet(e.n[0] != 0, counts, static_cast<uint8_t>(e.n[5]));
            replay->haveNext = false;
            continue;
        }
        if (tag == RecordTag::shown) {
            // The recorded display showed a picture during this wait: the frame buffer, which the program
            // cannot change while it waits, must be that picture.
            compareFrame(machineFrame(), static_cast<uint64_t>(replay->next.n[0]));
            if (replay->differs) return;
            continue;
        }
        if (tag != RecordTag::wait) {
            expect(RecordTag::wait, std::string("waits (") + recordWaitKindName(replayedKind) + ")");
            return;
        }
        bool inRun = replay->runLeft > 0;
        int64_t recordedKind = inRun ? replay->runKind : replay->next.n[0];
        bool atDeadline = inRun || replay->next.n[1] != 0;
        if (atDeadline && deadlineUs == waitForever) {
            differ(std::string("the recorded wait (") + recordWaitKindName(recordedKind) +
                       ") ran to its deadline, the replayed one has none",
                   true);
            return;
        }
        int64_t before = *nowUs;
        if (inRun)
            --replay->runLeft;
        else
            replay->haveNext = false;
        if (recordedKind != replayedKind) {
            differ(std::string("the recording has a wait (") + recordWaitKindName(recordedKind) +
                       "), the replay waits (" + recordWaitKindName(replayedKind) + ")",
                   true);
            return;
        }
        int64_t delta = inRun ? 0 : replay->next.n[2];
        *nowUs = atDeadline ? std::max(*nowUs, deadlineUs) : *nowUs + delta;
        // A wait that ran to its deadline moves the clock by what the replay itself asked for; the
        // recording says how far that was, so a replay gone astray shows here at once.
        int64_t moved = *nowUs - before;
        if (inRun) moved = replay->runMovedUs += moved;
        int64_t recordedMove = inRun ? replay->runDeltaUs : replay->next.n[2];
        // Within a run: the replay is astray as soon as it has moved the clock further than the whole run
        // did, or further than the recorder lets a run go before its last wait.
        if (inRun && replay->runLeft > 0 && (moved > recordedMove || moved > recordFlushIntervalUs)) {
            char text[240];
            std::snprintf(
                text, sizeof text,
                "the recorded run of %lld waits (%s) moved the clock by %lld us, the replayed one by "
                "%lld us after %lld of them",
                static_cast<long long>(replay->runCount), recordWaitKindName(recordedKind),
                static_cast<long long>(recordedMove), static_cast<long long>(moved),
                static_cast<long long>(replay->runCount - replay->runLeft));
            differ(text, true);
            return;
        }
        if ((!inRun || replay->runLeft == 0) && moved != recordedMove) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "the recorded wait (%s) moved the clock by %lld us, the replayed one by %lld us",
                          recordWaitKindName(recordedKind), static_cast<long long>(recordedMove),
                          static_cast<long long>(moved));
            differ(text, true);
        }
        return;
    }
}

void replayBeforeExec() {
    if (replay == nullptr || replay->differs) return;
    char at[160];
    std::snprintf(at, sizeof at, "%d %lld %lld %lld", replay->reader.segmentsSeen(), replay->frames,
                  replay->uploads, replay->fileWrites);
    hostSetVariable(envSimReplayAt, at);
}

namespace {

// ---- What the machine core reports while replaying ----------------------------------------------------

// The replayed program gets the arguments of the recorded run.
const SessionHooks* replayBegin(int* argc, char*** argv, int64_t /*nowUs*/) {
    replay->inBody = true;
    static std::vector<std::string> storage;
    static std::vector<char*> pointers;
    storage.assign(1, *argc > 0 ? (*argv)[0] : "START");
    for (const std::string& arg : replay->next.args)
        storage.push_back(arg);
    pointers.clear();
    for (std::string& arg : storage)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(storage.size());
    *argv = pointers.data();
    replay->haveNext = false;
    return &replayHooks;
}

// Returns the exit status: a replay that differs or met damage ends with its own.
int replayEnd(int status) {
    replay->inBody = false;
    if (!replay->differs && expect(RecordTag::exit, "ends")) {
        if (replay->next.n[0] != status)
            differ("the program ended with status " + std::to_string(replay->next.n[0]) + " recorded, " +
                       std::to_string(status) + " replayed",
                   false);
    }
    if (!replay->differs) {
        RecordTag tag;
        if (nextTag(&tag)) {
            differ("the replay ended, but the recording goes on with " + tagName(tag), false);
        } else if (replay->damaged) {
            damaged();
        } else {
            char text[160];
            std::snprintf(text, sizeof text, "replay: identical (%lld frames, %lld uploads)", replay->frames,
                          replay->uploads);
            writeReport(text);
        }
    }
    if (replay->damaged || replay->cut) return replayDamagedStatus;
    return replay->differs ? replayDiffersStatus : status;
}

// A recording of the first format holds the frame buffer at the first wait of each display frame that
// changed it; the later one holds the pictures shown, which replayWait holds against the frame buffer.
void replayWaitBegin(const uint8_t* video, uint64_t frameNumber) {
    if (video == nullptr) return; // no display open
    if (replay->differs || replay->reader.version() > 1) return;
    if (frameNumber == replay->lastCheckedFrame) return;
    replay->lastCheckedFrame = frameNumber;
    compareFrame(video, frameNumber);
}

// The orderly end arrives where the recording has it, just before the program looks for it.
void replayQuitCheck() {
    if (replay->differs) return;
    RecordTag tag;
    if (nextTag(&tag) && tag == RecordTag::quit) requestOrderlyEnd();
}

void replayQuitSeen() {
    if (!replay->differs) expect(RecordTag::quit, "sees the orderly end");
}

uint32_t replayTime(uint32_t seconds) {
    if (!replay->differs && expect(RecordTag::time, "reads the PC time"))
        return static_cast<uint32_t>(replay->next.n[0]);
    return seconds;
}

int replayFind(int result, FindRecord* record) {
    if (!replay->differs && expect(RecordTag::find, "searches the directory")) {
        const RecordEvent& e = replay->next;
        std::snprintf(record->name, sizeof record->name, "%s", e.text.c_str());
        record->dosTime = static_cast<uint16_t>(e.n[1]);
        record->dosDate = static_cast<uint16_t>(e.n[2]);
        record->size = static_cast<uint32_t>(e.n[3]);
        record->position = static_cast<int32_t>(e.n[4]);
        return static_cast<int>(e.n[0]);
    }
    return result;
}

bool replayDisplay(bool available) {
    if (!replay->differs && expect(RecordTag::display, "opens the display")) return replay->next.n[0] != 0;
    return available;
}

void replayDac(int first, int count, const uint8_t* dac) {
    if (replay->differs) return;
    if (!expect(RecordTag::dac, "uploads the DAC")) return;
    const RecordEvent& e = replay->next;
    bool sameRange = e.n[0] == first && e.n[1] == count;
    for (int i = static_cast<int>(e.n[0] * 3), j = 0; i < (e.n[0] + e.n[1]) * 3; ++i, ++j)
        replay->dac[i] ^= e.data[static_cast<size_t>(j)];
    ++replay->uploads;
    char text[300];
    if (!sameRange) {
        std::snprintf(text, sizeof text, "DAC upload %lld: entries %lld-%lld recorded, %d-%d replayed",
                      replay->uploads, static_cast<long long>(e.n[0]),
                      static_cast<long long>(e.n[0] + e.n[1] - 1), first, first + count - 1);
        differ(text, true);
        return;
    }
    for (int entry = first; entry < first + count; ++entry) {
        if (std::memcmp(replay->dac + entry * 3, dac + entry * 3, 3) == 0) continue;
        std::snprintf(text, sizeof text,
                      "DAC upload %lld (entries %d-%d): entry %d is %s recorded, %s replayed",
                      replay->uploads, first, first + count - 1, entry,
                      hexBytes(replay->dac + entry * 3, 3).c_str(), hexBytes(dac + entry * 3, 3).c_str());
        differ(text, true);
        return;
    }
}

// Where text went is the recorded backend's business (the window's text screen, a terminal): the program
// wrote the same text either way, and the replay compares only that.
void replayConsole(int colour, const char* text, TextPlace) {
    if (replay->differs) return;
    if (expect(RecordTag::console, "writes to the console " + recordQuoted(text)) &&
        (replay->next.n[0] != colour || replay->next.text != text))
        differ("console text " + recordQuoted(replay->next.text) + " recorded, " + recordQuoted(text) +
                   " replayed",
               false);
}

void replayConsoleClear(TextPlace) {
    if (!replay->differs) expect(RecordTag::consoleClear, "clears the console");
}

void replayOutput(const char* text, TextPlace) {
    if (replay->differs) return;
    if (expect(RecordTag::output, "prints " + recordQuoted(text)) && replay->next.text != text)
        differ("standard output " + recordQuoted(replay->next.text) + " recorded, " + recordQuoted(text) +
                   " replayed",
               false);
}

void replayFileWritten(const char* hostName) {
    if (replay->differs) return;
    RecordWrittenFile written = recordWrittenFile(hostName);
    if (!expect(RecordTag::fileWrite, "writes " + written.name)) return;
    ++replay->fileWrites;
    const RecordEvent& e = replay->next;
    if (e.text == written.name && e.n[0] == static_cast<int64_t>(written.size) &&
        static_cast<uint32_t>(e.n[1]) == written.hash)
        return;
    std::string text = "file write " + std::to_string(replay->fileWrites) + ": " + e.text + " (" +
                       std::to_string(e.n[0]) + " bytes) recorded, " + written.name + " (" +
                       std::to_string(written.size) + " bytes) replayed";
    for (size_t i = 0; i < e.data.size() && i < written.content.size(); ++i) {
        if (e.data[i] == written.content[i]) continue;
        char at[120];
        std::snprintf(at, sizeof at, "; the first differing byte is at %zu: %02x recorded, %02x replayed", i,
                      e.data[i], written.content[i]);
        text += at;
        break;
    }
    differ(text, false);
}

// Each argument quoted, each after a space.
std::string quotedArgs(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += ' ';
        text += recordQuoted(arg);
    }
    return text;
}

void replayExec(const char* const* argv, bool refused) {
    if (replay->differs) return;
    std::vector<std::string> args = recordExecArgs(argv);
    std::string replayed = quotedArgs(args);
    if (!expect(RecordTag::exec, std::string(refused ? "has an exec refused:" : "execs") + replayed)) return;
    std::string recordedArgs = quotedArgs(replay->next.args);
    if (replay->next.args != args || (replay->next.n[0] != 0) != refused)
        differ("exec" + recordedArgs + " recorded," + replayed + " replayed", false);
}

// A replay keeps the simulator's clock, which the recording moves at each wait. What the replay itself
// decides has nothing to compare, and its hooks stay null: port accesses (the simulator's clock counts
// them), the end of a wait (replayWait moved the clock), the keys and game-port readings it delivered,
// and an exec that did not happen (the recording goes on in the same segment).
const SessionHooks replayHooks{
    .nowUs = nullptr,
    .ioAccess = nullptr,
    .waitBegin = replayWaitBegin,
    .frameShown = nullptr,
    .waitEnd = nullptr,
    .keyByte = nullptr,
    .gamePort = nullptr,
    .quitCheck = replayQuitCheck,
    .quitSeen = replayQuitSeen,
    .time = replayTime,
    .find = replayFind,
    .display = replayDisplay,
    .dac = replayDac,
    .console = replayConsole,
    .consoleClear = replayConsoleClear,
    .output = replayOutput,
    .fileWritten = replayFileWritten,
    .exec = replayExec,
    .execFailed = nullptr,
};

} // namespace

const SessionControl replayControl{replayBegin, replayEnd};
