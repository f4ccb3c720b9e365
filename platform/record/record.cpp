// Session recording and replay: the recorder behind the machine core's hooks and the replay's
// comparison (the file format itself is in record_format.cpp). See docs/replay.md for the reasoning.
#include "platform/record/record.h"
#include "platform/common/host.h"

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/dos_rules.h"
#include "platform/machine/machine.h"
#include "platform/run.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// What the machine core reports while recording and while replaying (defined at the end).
extern const SessionHooks recordingHooks;
extern const SessionHooks replayHooks;

// A wait that overshot its deadline by more than this counts as ended at the real time: the program fell
// behind (a slow machine, a stalled window) and must see the time that really passed.
constexpr int64_t resyncUs = 4000;

// The game folder as the program sees it: regular files with 8.3 names, programs left out (executables
// and the names DOS runs: the real and the simulator builds of the programs differ and nothing reads them).
std::vector<RecordFileEntry> snapshotFolder() {
    std::vector<RecordFileEntry> files;
    for (const HostEntry& entry : hostListFolder(".")) {
        const char* name = entry.name.c_str();
        if (entry.hidden || !dosIsShortName(name) || dosIsProgramName(name) ||
            files.size() == recordMostItems)
            continue;
        HostEntry info;
        if (!hostEntryAt(name, true, &info) || info.kind != HostEntryKind::regular || info.executable)
            continue;
        RecordFileEntry file;
        file.name = name;
        file.size = static_cast<uint32_t>(info.size);
        file.modified = static_cast<int64_t>(info.modified);
        std::vector<uint8_t> content;
        if (recordReadFile(name, content, SIZE_MAX)) {
            file.hash = recordHash(content.data(), content.size());
            file.size = static_cast<uint32_t>(content.size()); // what was read, should the file change now
        }
        if (content.size() <= recordContentLimit) {
            file.hasContent = true;
            file.content = std::move(content);
        }
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const RecordFileEntry& a, const RecordFileEntry& b) { return a.name < b.name; });
    return files;
}

} // namespace

// ---- Recorder ------------------------------------------------------------------------------------------

namespace {

struct Recorder {
    int fd = -1;         // written straight, without a buffer: what a kill leaves is what was compressed
    bool failed = false; // a write failed: the session goes on unrecorded (the clock stays the recorder's)
    std::string path;
    z_stream stream{};
    bool streamOpen = false;
    std::vector<uint8_t> pending; // encoded, not yet compressed
    int64_t clockUs = 0;
    int64_t lastFlushUs = 0;
    int runKind = -1; // a run of waits that ended at their deadline, not yet written
    int64_t runCount = 0;
    int64_t runDeltaUs = 0;
    uint64_t lastCheckedFrame = UINT64_MAX;
    std::vector<uint8_t> frame = std::vector<uint8_t>(screenBytes, 0); // the last recorded frame
    uint8_t dac[768] = {};                                             // the DAC as recorded so far
};

Recorder recorder;
bool recording = false;

void put(uint8_t b) {
    recorder.pending.push_back(b);
}
void putVarint(uint64_t value) {
    while (value >= 0x80) {
        put(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    put(static_cast<uint8_t>(value));
}
void putSigned(int64_t value) {
    putVarint((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}
void putBytes(const uint8_t* data, size_t size) {
    recorder.pending.insert(recorder.pending.end(), data, data + size);
}
void putString(const std::string& text) {
    size_t length = std::min<size_t>(text.size(), recordLongestText);
    putVarint(length);
    putBytes(reinterpret_cast<const uint8_t*>(text.data()), length);
}

// A recording that cannot be written is said at once; the program goes on as if it were recorded, on the
// recorder's clock, so that it behaves as it did up to here.
void stopWriting(const char* reason) {
    if (recorder.failed) return;
    std::fprintf(stderr, "kor: cannot write the recording %s (%s); the session goes on unrecorded\n",
                 recorder.path.c_str(), reason);
    if (recorder.fd >= 0) close(recorder.fd);
    recorder.fd = -1;
    recorder.failed = true;
}

void writeOut(const uint8_t* data, size_t size) {
    while (recorder.fd >= 0 && size > 0) {
        ssize_t done = write(recorder.fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            stopWriting(std::strerror(done < 0 ? errno : ENOSPC));
            return;
        }
        data += done;
        size -= static_cast<size_t>(done);
    }
}

void compress(int flush) {
    if (!recorder.streamOpen || recorder.fd < 0) {
        recorder.pending.clear();
        return;
    }
    z_stream& stream = recorder.stream;
    stream.next_in = recorder.pending.data();
    stream.avail_in = static_cast<uInt>(recorder.pending.size());
    uint8_t buffer[32768];
    int result;
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        result = deflate(&stream, flush);
        writeOut(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0 ||
             (flush == Z_FINISH && result != Z_STREAM_END && result != Z_STREAM_ERROR));
    recorder.pending.clear();
}

void flushRun() {
    if (recorder.runCount == 0) return;
    if (recorder.runCount == 1) {
        put(static_cast<uint8_t>(RecordTag::wait));
        putSigned(recorder.runKind);
        putSigned(1);
    } else {
        put(static_cast<uint8_t>(RecordTag::waitRun));
        putSigned(recorder.runKind);
        putSigned(recorder.runCount);
    }
    putSigned(recorder.runDeltaUs);
    recorder.runCount = 0;
    recorder.runDeltaUs = 0;
    recorder.runKind = -1;
}

// Starts an event: a pending run of waits goes first, so the file keeps the program's order.
void begin(RecordTag tag) {
    flushRun();
    put(static_cast<uint8_t>(tag));
}

void endEvent() {
    if (recorder.pending.size() >= 65536) compress(Z_NO_FLUSH);
}

void openSegment(bool continued, int argc, char** argv) {
    recorder.stream = z_stream{};
    recorder.streamOpen = deflateInit(&recorder.stream, Z_BEST_SPEED) == Z_OK;
    begin(RecordTag::segment);
    const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    putString(argc > 0 ? (slash ? slash + 1 : argv[0]) : "");
    int kept = std::clamp(argc - 1, 0, static_cast<int>(recordMostItems));
    putVarint(static_cast<uint64_t>(kept));
    for (int i = 1; i <= kept; ++i)
        putString(argv[i]);
    putSigned(recorder.clockUs);
    putSigned(continued ? 1 : 0);
    std::vector<RecordFileEntry> files = snapshotFolder();
    putVarint(files.size());
    for (const RecordFileEntry& f : files) {
        putString(f.name);
        putSigned(f.size);
        putSigned(f.modified);
        putSigned(f.hash);
        putSigned(f.hasContent);
        if (f.hasContent) putBytes(f.content.data(), f.content.size());
    }
    compress(Z_SYNC_FLUSH);
}

void closeSegment() {
    flushRun();
    compress(Z_FINISH);
    if (recorder.streamOpen) deflateEnd(&recorder.stream);
    recorder.streamOpen = false;
}

// KOR_RECORD=auto: the session goes to the sessions folder under $XDG_STATE_HOME (~/.local/state), which
// keeps the newest few sessions.
constexpr int keptSessions = 5;

std::string sessionsFolder() {
    std::string folder = hostFolder(HostFolder::state) + "/korvanthelm/sessions";
    hostMakeFolders(folder);
    return folder;
}

// The name the recorder gives a session: session-YYYYMMDD-HHMMSS-PID.korrec, digits where they stand.
bool isSessionName(const std::string& name) {
    const std::string shape = "session-dddddddd-dddddd-";
    const std::string end = ".korrec";
    if (name.size() < shape.size() + 1 + end.size() || name.size() > shape.size() + 10 + end.size() ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
        return false;
    for (size_t i = 0; i + end.size() < name.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        if (i < shape.size() ? (shape[i] == 'd' ? !digit : name[i] != shape[i]) : !digit) return false;
    }
    return true;
}

// Keeps the newest sessions: the session being recorded (own) and the newest of the others by the time
// they were last written (a name carries local time, which jumps with the zone and the summer time).
// Only regular files with the recorder's names are counted and removed; links are left alone.
void pruneSessions(const std::string& folder, const std::string& own) {
    std::vector<HostEntry> sessions;
    for (HostEntry& entry : hostListFolder(folder))
        if (entry.name != own && isSessionName(entry.name) && entry.kind == HostEntryKind::regular)
            sessions.push_back(std::move(entry));
    std::sort(sessions.begin(), sessions.end(), [](const HostEntry& a, const HostEntry& b) {
        if (a.modified != b.modified) return a.modified < b.modified;
        if (a.modifiedNs != b.modifiedNs) return a.modifiedNs < b.modifiedNs;
        return a.name < b.name;
    });
    for (size_t i = 0; i + (keptSessions - 1) < sessions.size(); ++i)
        hostRemoveFile(folder + "/" + sessions[i].name);
}

std::string autoSessionPath() {
    std::string folder = sessionsFolder();
    if (folder.empty()) return "";
    std::time_t now = std::time(nullptr);
    const std::tm local = hostLocalTime(now);
    char name[80];
    std::snprintf(name, sizeof name, "/session-%04d%02d%02d-%02d%02d%02d-%d.korrec", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(hostProcessId()));
    return folder + name;
}

// How the recording file is opened: a new one (replaced when it exists, as KOR_RECORD=FILE asks), a new one
// that must not exist yet (an automatic session: nothing planted at its name is followed), or the file of
// the program before an exec, appended to.
enum class RecordOpen { replace, createNew, append };

bool startRecording(const std::string& path, RecordOpen how, int argc, char** argv) {
    recorder = Recorder{};
    recorder.path = path;
    recorder.fd = hostOpenForWriting(path, how == RecordOpen::append      ? HostCreate::append
                                           : how == RecordOpen::createNew ? HostCreate::newOnly
                                                                          : HostCreate::replace);
    if (recorder.fd < 0) {
        std::fprintf(stderr, "kor: cannot record the session into %s (%s)\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (how != RecordOpen::append) {
        // The header goes out on its own: a session killed at any later point leaves a recording.
        uint8_t header[8];
        std::memcpy(header, recordMagic, sizeof recordMagic);
        header[6] = static_cast<uint8_t>(recordFormatVersion);
        header[7] = static_cast<uint8_t>(recordFormatVersion >> 8);
        writeOut(header, sizeof header);
    }
    recorder.clockUs = backendNowUs();
    recording = true;
    session = &recordingHooks;
    if (recorder.clockUs > recordClockLimitUs) stopWriting("the clock has run past what a recording holds");
    openSegment(false, argc, argv);
    return true;
}

void stopRecording() {
    closeSegment();
    if (recorder.fd >= 0) close(recorder.fd);
    recorder.fd = -1;
    recording = false;
    session = nullptr;
}

// ---- Replay state ----------------------------------------------------------------------------------------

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
    RecordSnapWriter snapWriter = nullptr;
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
    replay->haveNext = replay->reader.next(replay->next);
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
               recorded == RecordTag::frame || tag == RecordTag::frame);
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
    bool recordedChange = recorded == RecordTag::frame;
    if (recordedChange) {
        replay->haveNext = false;
        for (int i = 0; i < screenBytes; ++i)
            replay->frame[static_cast<size_t>(i)] ^= replay->next.data[static_cast<size_t>(i)];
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
    if (recordedChange) ++replay->frames;
}

} // namespace

// ---- Hooks ---------------------------------------------------------------------------------------------

namespace {
std::string settingsChoice; // the window settings' "record =", empty for off
}

void recordSetChoice(const std::string& choice) {
    settingsChoice = choice;
}

void recordBegin(int* argc, char*** argv) {
    if (replay != nullptr) {
        replay->inBody = true;
        // The replayed program gets the arguments of the recorded run.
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
        return;
    }
    if (const char* continued = std::getenv(envRecordContinue)) {
        std::string path = continued;
        hostUnsetVariable(envRecordContinue);
        startRecording(path, RecordOpen::append, *argc, *argv);
        return;
    }
    const char* wanted = std::getenv(envRecord);
    if (wanted == nullptr) wanted = settingsChoice.c_str();
    if (*wanted == '\0') return;
    bool automatic = std::strcmp(wanted, "auto") == 0;
    std::string path = automatic ? autoSessionPath() : wanted;
    if (path.empty()) return;
    if (startRecording(path, automatic ? RecordOpen::createNew : RecordOpen::replace, *argc, *argv) &&
        automatic) {
        size_t slash = path.rfind('/');
        pruneSessions(path.substr(0, slash), path.substr(slash + 1));
    }
}

int recordEnd(int status) {
    if (recording) {
        begin(RecordTag::exit);
        putSigned(status);
        stopRecording();
        return status;
    }
    if (replay == nullptr) return status;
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

int64_t recordNowUs() {
    return recorder.clockUs;
}

void recordIoAccess() {
    recorder.clockUs += 1;
}

void recordWaitBegin(const uint8_t* video, uint64_t frameNumber) {
    if (video == nullptr) return; // no display open
    if (recording) {
        if (frameNumber == recorder.lastCheckedFrame) return;
        recorder.lastCheckedFrame = frameNumber;
        if (std::memcmp(video, recorder.frame.data(), screenBytes) == 0) return;
        begin(RecordTag::frame);
        putSigned(static_cast<int64_t>(frameNumber));
        size_t at = recorder.pending.size();
        recorder.pending.resize(at + screenBytes);
        for (int i = 0; i < screenBytes; ++i)
            recorder.pending[at + static_cast<size_t>(i)] = video[i] ^ recorder.frame[static_cast<size_t>(i)];
        std::memcpy(recorder.frame.data(), video, screenBytes);
        compress(Z_NO_FLUSH);
        return;
    }
    if (replay == nullptr || replay->differs) return;
    if (frameNumber == replay->lastCheckedFrame) return;
    replay->lastCheckedFrame = frameNumber;
    compareFrame(video, frameNumber);
}

void recordWaitEnd(WaitKind kind, int64_t deadlineUs, int64_t real) {
    if (!recording) return;
    int64_t due = std::max(recorder.clockUs, deadlineUs);
    bool atDeadline = deadlineUs != waitForever && real >= deadlineUs && real - due <= resyncUs;
    int64_t now = atDeadline ? due : std::max(recorder.clockUs, real);
    if (now > recordClockLimitUs) stopWriting("the clock has run past what a recording holds");
    if (atDeadline) {
        if (recorder.runCount > 0 && recorder.runKind != static_cast<int>(kind)) flushRun();
        recorder.runKind = static_cast<int>(kind);
        ++recorder.runCount;
        recorder.runDeltaUs += due - recorder.clockUs;
        recorder.clockUs = due;
        if (recorder.runCount == recordLongestWaitRun) flushRun();
    } else {
        begin(RecordTag::wait);
        putSigned(static_cast<int>(kind));
        putSigned(0);
        putSigned(now - recorder.clockUs);
        recorder.clockUs = now;
    }
    // A key read means the player is looking at the screen: a good moment to put the recording on disk.
    if (kind == WaitKind::keyRead || recorder.clockUs - recorder.lastFlushUs > recordFlushIntervalUs) {
        flushRun();
        compress(Z_SYNC_FLUSH);
        recorder.lastFlushUs = recorder.clockUs;
    }
}

void recordKeyByte(uint8_t byte, uint8_t character) {
    if (!recording || !recorder.streamOpen) return;
    begin(RecordTag::key);
    putSigned(byte);
    putSigned(character);
}

void recordGamePort(bool present, const uint32_t axisCounts[4], uint8_t buttons) {
    if (!recording || !recorder.streamOpen) return;
    begin(RecordTag::gamePort);
    putSigned(present);
    for (int i = 0; i < 4; ++i)
        putSigned(axisCounts ? axisCounts[i] : 0);
    putSigned(buttons);
}

void recordQuitCheck() {
    if (replay == nullptr || replay->differs) return;
    RecordTag tag;
    if (nextTag(&tag) && tag == RecordTag::quit) requestOrderlyEnd();
}

void recordQuitSeen() {
    if (recording) {
        begin(RecordTag::quit);
        return;
    }
    if (replay != nullptr && !replay->differs) expect(RecordTag::quit, "sees the orderly end");
}

uint32_t recordTime(uint32_t seconds) {
    if (recording) {
        begin(RecordTag::time);
        putSigned(seconds);
        return seconds;
    }
    if (replay != nullptr && !replay->differs && expect(RecordTag::time, "reads the PC time"))
        return static_cast<uint32_t>(replay->next.n[0]);
    return seconds;
}

int recordFind(int result, FindRecord* record) {
    if (recording) {
        begin(RecordTag::find);
        putSigned(result);
        putSigned(record->dosTime);
        putSigned(record->dosDate);
        putSigned(record->size);
        putSigned(record->position);
        putString(result == 0 ? record->name : "");
        return result;
    }
    if (replay != nullptr && !replay->differs && expect(RecordTag::find, "searches the directory")) {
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

bool recordDisplay(bool available) {
    if (recording) {
        begin(RecordTag::display);
        putSigned(available);
        return available;
    }
    if (replay != nullptr && !replay->differs && expect(RecordTag::display, "opens the display"))
        return replay->next.n[0] != 0;
    return available;
}

void recordDac(int first, int count, const uint8_t* dac) {
    if (recording) {
        begin(RecordTag::dac);
        putSigned(first);
        putSigned(count);
        for (int i = first * 3; i < (first + count) * 3; ++i) {
            put(dac[i] ^ recorder.dac[i]);
            recorder.dac[i] = dac[i];
        }
        endEvent();
        return;
    }
    if (replay == nullptr || replay->differs) return;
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

void recordConsole(int colour, const char* text) {
    if (recording) {
        begin(RecordTag::console);
        putSigned(colour);
        putString(text);
        endEvent();
        return;
    }
    if (replay == nullptr || replay->differs) return;
    if (expect(RecordTag::console, "writes to the console " + recordQuoted(text)) &&
        (replay->next.n[0] != colour || replay->next.text != text))
        differ("console text " + recordQuoted(replay->next.text) + " recorded, " + recordQuoted(text) +
                   " replayed",
               false);
}

void recordConsoleClear() {
    if (recording) {
        begin(RecordTag::consoleClear);
        return;
    }
    if (replay != nullptr && !replay->differs) expect(RecordTag::consoleClear, "clears the console");
}

void recordOutput(const char* text) {
    if (recording) {
        begin(RecordTag::output);
        putString(text);
        endEvent();
        return;
    }
    if (replay == nullptr || replay->differs) return;
    if (expect(RecordTag::output, "prints " + recordQuoted(text)) && replay->next.text != text)
        differ("standard output " + recordQuoted(replay->next.text) + " recorded, " + recordQuoted(text) +
                   " replayed",
               false);
}

void recordFileWritten(const char* hostName) {
    if (!recording && (replay == nullptr || replay->differs)) return;
    std::vector<uint8_t> content;
    recordReadFile(hostName, content, SIZE_MAX);
    uint32_t hash = recordHash(content.data(), content.size());
    std::string name = hostName;
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (recording) {
        begin(RecordTag::fileWrite);
        putString(name);
        putSigned(static_cast<int64_t>(content.size()));
        putSigned(hash);
        size_t kept = std::min<size_t>(content.size(), recordFileWriteLimit);
        putSigned(static_cast<int64_t>(kept));
        putBytes(content.data(), kept);
        endEvent();
        return;
    }
    if (!expect(RecordTag::fileWrite, "writes " + name)) return;
    ++replay->fileWrites;
    const RecordEvent& e = replay->next;
    if (e.text == name && e.n[0] == static_cast<int64_t>(content.size()) &&
        static_cast<uint32_t>(e.n[1]) == hash)
        return;
    std::string text = "file write " + std::to_string(replay->fileWrites) + ": " + e.text + " (" +
                       std::to_string(e.n[0]) + " bytes) recorded, " + name + " (" +
                       std::to_string(content.size()) + " bytes) replayed";
    for (size_t i = 0; i < e.data.size() && i < content.size(); ++i) {
        if (e.data[i] == content[i]) continue;
        char at[120];
        std::snprintf(at, sizeof at, "; the first differing byte is at %zu: %02x recorded, %02x replayed", i,
                      e.data[i], content[i]);
        text += at;
        break;
    }
    differ(text, false);
}

void recordExec(const char* const* argv, bool refused) {
    std::vector<std::string> args;
    for (int i = 0; argv[i] != nullptr && args.size() < recordMostItems; ++i)
        args.emplace_back(argv[i]);
    if (!args.empty()) { // the program's own path differs between builds and folders: its name counts
        size_t slash = args[0].rfind('/');
        if (slash != std::string::npos) args[0] = args[0].substr(slash + 1);
    }
    if (recording) {
        begin(RecordTag::exec);
        putSigned(refused);
        putVarint(args.size());
        for (const std::string& arg : args)
            putString(arg);
        if (refused) return;
        closeSegment();
        // The next program appends its run, unless this recording could not be written.
        if (recorder.fd >= 0) {
            close(recorder.fd);
            recorder.fd = -1;
            hostSetVariable(envRecordContinue, recorder.path.c_str());
        }
        return;
    }
    if (replay == nullptr || replay->differs) return;
    std::string replayed;
    for (const std::string& arg : args)
        replayed += " " + recordQuoted(arg);
    if (!expect(RecordTag::exec, std::string(refused ? "has an exec refused:" : "execs") + replayed)) return;
    std::string recordedArgs;
    for (const std::string& arg : replay->next.args)
        recordedArgs += " " + recordQuoted(arg);
    if (replay->next.args != args || (replay->next.n[0] != 0) != refused)
        differ("exec" + recordedArgs + " recorded," + replayed + " replayed", false);
}

void recordExecFailed() {
    if (!recording) return;
    hostUnsetVariable(envRecordContinue);
    if (!recorder.failed) {
        recorder.fd = hostOpenForWriting(recorder.path, HostCreate::append);
        if (recorder.fd < 0) stopWriting(std::strerror(errno));
    }
    char name[] = "";
    char* argv[] = {name, nullptr};
    openSegment(true, 1, argv);
}

// ---- Replay --------------------------------------------------------------------------------------------

namespace {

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
    std::vector<RecordFileEntry> here = snapshotFolder();
    std::string notes;
    for (const RecordFileEntry& file : recorded) {
        auto found = std::find_if(here.begin(), here.end(), [&](const RecordFileEntry& h) {
            return strcasecmp(h.name.c_str(), file.name.c_str()) == 0;
        });
        if (found == here.end()) {
            notes += "\n  " + file.name + layDown(file);
        } else if (found->size != file.size || found->hash != file.hash) {
            notes += "\n  " + file.name + " differs (" + std::to_string(file.size) + " bytes recorded, " +
                     std::to_string(found->size) + " here)";
        }
    }
    for (const RecordFileEntry& file : here) {
        bool known = std::any_of(recorded.begin(), recorded.end(), [&](const RecordFileEntry& r) {
            return strcasecmp(r.name.c_str(), file.name.c_str()) == 0;
        });
        if (!known) notes += "\n  " + file.name + " was not in the recorded folder";
    }
    if (!notes.empty()) writeReport("replay: the game folder differs from the recorded one:" + notes);
}

} // namespace

bool replayOpen(const std::string& path, const std::string& snapDir, RecordSnapWriter snapWriter,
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
    replay->haveNext = true; // the segment header, taken by recordBegin
    *startClockUs = replay->next.n[0];
    checkFolder(replay->next.files);
    session = &replayHooks;
    return true;
}

bool replayActive() {
    return replay != nullptr && !replay->differs;
}

void replayWait(WaitKind kind, int64_t deadlineUs, int64_t* nowUs) {
    ++replay->waits;
    for (;;) {
        RecordTag tag;
        if (!nextTag(&tag)) {
            expect(RecordTag::wait,
                   std::string("waits (") + recordWaitKindName(static_cast<int>(kind)) + ")");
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
        if (tag != RecordTag::wait) {
            expect(RecordTag::wait,
                   std::string("waits (") + recordWaitKindName(static_cast<int>(kind)) + ")");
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
        if (recordedKind != static_cast<int>(kind)) {
            differ(std::string("the recording has a wait (") + recordWaitKindName(recordedKind) +
                       "), the replay waits (" + recordWaitKindName(static_cast<int>(kind)) + ")",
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

void replayIgnoresIoAccess() {}

const SessionHooks recordingHooks{
    recordNowUs,     recordIoAccess,     recordWaitBegin, recordWaitEnd,     recordKeyByte, recordGamePort,
    recordQuitCheck, recordQuitSeen,     recordTime,      recordFind,        recordDisplay, recordDac,
    recordConsole,   recordConsoleClear, recordOutput,    recordFileWritten, recordExec,    recordExecFailed,
};

// A replay keeps the simulator's clock, which the recording moves at each wait.
const SessionHooks replayHooks{
    backendNowUs,    replayIgnoresIoAccess,
    recordWaitBegin, recordWaitEnd,
    recordKeyByte,   recordGamePort,
    recordQuitCheck, recordQuitSeen,
    recordTime,      recordFind,
    recordDisplay,   recordDac,
    recordConsole,   recordConsoleClear,
    recordOutput,    recordFileWritten,
    recordExec,      recordExecFailed,
};

} // namespace

const SessionControl recorderControl{recordBegin, recordEnd};
