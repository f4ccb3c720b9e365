// The session recorder: it writes what the machine core reports through its session hooks into a
// recording (docs/replay.md) and only observes: the one thing the program gets from it is the clock,
// which while recording is the recorder's own (it moves at waits and by a microsecond per I/O port
// access, as on the simulator, so that a replay sees the same readings at the same points).
#include "platform/record/recorder.h"

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/host/env.h"
#include "platform/host/host.h"
#include "platform/record/capture.h"
#include "platform/record/format.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <zlib.h>

namespace {

// A wait that overshot its deadline by more than this counts as ended at the real time: the program fell
// behind (a slow machine, a stalled window) and must see the time that really passed.
constexpr int64_t resyncUs = 4000;

struct Recorder {
    int fd = -1;         // written straight, without a buffer: what a kill leaves is what was compressed
    bool failed = false; // a write failed: the session goes on unrecorded (the clock stays the recorder's)
    std::string path;
    uint64_t fileBytes = 0; // the recording's size so far, kept within recordLargestFile
    z_stream stream{};
    bool streamOpen = false;
    std::vector<uint8_t> pending; // encoded, not yet compressed
    uint32_t segmentCheck = 0;    // of the current segment's compressed bytes, written after its end
    int64_t clockUs = 0;
    int64_t lastFlushUs = 0;
    int runKind = -1; // a run of waits that ended at their deadline, not yet written
    int64_t runCount = 0;
    int64_t runDeltaUs = 0;
    std::vector<uint8_t> frame = std::vector<uint8_t>(screenBytes, 0); // the frame shown last
    uint8_t dac[768] = {};                                             // the DAC as recorded so far
    // Where the run's console text and standard output went as last written (RecordedPlace), -1 before
    // the first of each.
    int textPlaces[2] = {-1, -1};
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

// The size of the recording open as fd (its end, where the appends go).
uint64_t sizeOf(int fd) {
    const auto end = lseek(fd, 0, SEEK_END);
    return end > 0 ? static_cast<uint64_t>(end) : 0;
}

void writeOut(const uint8_t* data, size_t size) {
    // A reader refuses a recording larger than this, so none is written: what is there stays readable,
    // as one cut short at this point.
    if (recorder.fd >= 0 && size > recordLargestFile - std::min(recorder.fileBytes, recordLargestFile)) {
        stopWriting("it has reached the largest size of a recording");
        return;
    }
    while (recorder.fd >= 0 && size > 0) {
        ssize_t done = write(recorder.fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            stopWriting(std::strerror(done < 0 ? errno : ENOSPC));
            return;
        }
        data += done;
        size -= static_cast<size_t>(done);
        recorder.fileBytes += static_cast<uint64_t>(done);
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
        recorder.segmentCheck =
            recordSegmentCheck(buffer, sizeof buffer - stream.avail_out, recorder.segmentCheck);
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
    recorder.segmentCheck = 0;
    recorder.textPlaces[0] = recorder.textPlaces[1] = -1;
    begin(RecordTag::segment);
    const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    putString(argc > 0 ? (slash ? slash + 1 : argv[0]) : "");
    int kept = std::clamp(argc - 1, 0, static_cast<int>(recordMostItems));
    putVarint(static_cast<uint64_t>(kept));
    for (int i = 1; i <= kept; ++i)
        putString(argv[i]);
    putSigned(recorder.clockUs);
    putSigned(continued ? 1 : 0);
    std::vector<RecordFileEntry> files = recordSnapshotFolder();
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
    if (recorder.streamOpen) {
        deflateEnd(&recorder.stream);
        std::vector<uint8_t> check;
        recordAppendSegmentCheck(recorder.segmentCheck, check);
        writeOut(check.data(), check.size());
    }
    recorder.streamOpen = false;
    recorder.segmentCheck = 0;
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

bool startRecording(const std::string& path, RecordOpen how, int argc, char** argv, int64_t nowUs) {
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
    recorder.fileBytes = how == RecordOpen::append ? sizeOf(recorder.fd) : 0;
    if (how != RecordOpen::append) {
        // The header goes out on its own: a session killed at any later point leaves a recording.
        uint8_t header[8];
        std::memcpy(header, recordMagic, sizeof recordMagic);
        header[6] = static_cast<uint8_t>(recordFormatVersion);
        header[7] = static_cast<uint8_t>(recordFormatVersion >> 8);
        writeOut(header, sizeof header);
    }
    recorder.clockUs = nowUs;
    recording = true;
    if (recorder.clockUs > recordClockLimitUs) stopWriting("the clock has run past what a recording holds");
    openSegment(false, argc, argv);
    return true;
}

void stopRecording() {
    closeSegment();
    if (recorder.fd >= 0) close(recorder.fd);
    recorder.fd = -1;
    recording = false;
}

// ---- What the machine core reports while recording -----------------------------------------------------

std::string settingsChoice; // the window settings' "record =", empty for off

int64_t recordNowUs() {
    return recorder.clockUs;
}

void recordIoAccess() {
    recorder.clockUs += 1;
}

// What the program has drawn reaches the recording only as the display shows it (recordFrameShown).
void recordWaitBegin(const uint8_t*, uint64_t) {}

// The backend showed a picture: the recording holds it, in the display frame it was shown in, so that a
// player rebuilds the screen as it was, not the frame buffer at moments the display did not look.
void recordFrameShown(const uint8_t* video, int64_t shownUs) {
    const uint64_t frameNumber = displayFrameAt(shownUs);
    begin(RecordTag::shown);
    putSigned(static_cast<int64_t>(frameNumber));
    putSigned(shownUs - displayFrameStartUs(frameNumber));
    // A picture that differs only in its DAC (a fade) carries no frame.
    const bool changed = std::memcmp(video, recorder.frame.data(), screenBytes) != 0;
    putSigned(changed ? 1 : 0);
    if (!changed) {
        endEvent();
        return;
    }
    size_t at = recorder.pending.size();
    recorder.pending.resize(at + screenBytes);
    for (int i = 0; i < screenBytes; ++i)
        recorder.pending[at + static_cast<size_t>(i)] = video[i] ^ recorder.frame[static_cast<size_t>(i)];
    std::memcpy(recorder.frame.data(), video, screenBytes);
    compress(Z_NO_FLUSH);
}

void recordWaitEnd(WaitKind kind, int64_t deadlineUs, int64_t real) {
    const int recordedKind = static_cast<int>(recordedWait(kind));
    int64_t due = std::max(recorder.clockUs, deadlineUs);
    bool atDeadline = deadlineUs != waitForever && real >= deadlineUs && real - due <= resyncUs;
    int64_t now = atDeadline ? due : std::max(recorder.clockUs, real);
    if (now > recordClockLimitUs) stopWriting("the clock has run past what a recording holds");
    if (atDeadline) {
        if (recorder.runCount > 0 && recorder.runKind != recordedKind) flushRun();
        recorder.runKind = recordedKind;
        ++recorder.runCount;
        recorder.runDeltaUs += due - recorder.clockUs;
        recorder.clockUs = due;
        if (recorder.runCount == recordLongestWaitRun) flushRun();
    } else {
        begin(RecordTag::wait);
        putSigned(recordedKind);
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
    if (!recorder.streamOpen) return;
    begin(RecordTag::key);
    putSigned(byte);
    putSigned(character);
}

void recordGamePort(bool present, const uint32_t axisCounts[4], uint8_t buttons) {
    if (!recorder.streamOpen) return;
    begin(RecordTag::gamePort);
    putSigned(present);
    for (int i = 0; i < 4; ++i)
        putSigned(axisCounts ? axisCounts[i] : 0);
    putSigned(buttons);
}

void recordQuitSeen() {
    begin(RecordTag::quit);
}

uint32_t recordTime(uint32_t seconds) {
    begin(RecordTag::time);
    putSigned(seconds);
    return seconds;
}

int recordFind(int result, FindRecord* record) {
    begin(RecordTag::find);
    putSigned(result);
    putSigned(record->dosTime);
    putSigned(record->dosDate);
    putSigned(record->size);
    putSigned(record->position);
    putString(result == 0 ? record->name : "");
    return result;
}

bool recordDisplay(bool available) {
    begin(RecordTag::display);
    putSigned(available);
    return available;
}

void recordDac(int first, int count, const uint8_t* dac) {
    begin(RecordTag::dac);
    putSigned(first);
    putSigned(count);
    for (int i = first * 3; i < (first + count) * 3; ++i) {
        put(dac[i] ^ recorder.dac[i]);
        recorder.dac[i] = dac[i];
    }
    endEvent();
}

// Where text of one kind goes, written before that text whenever it differs from what the run said last:
// a player shows on its text screen only what reached the display's own.
void notePlace(RecordedText which, TextPlace place) {
    const int recorded = static_cast<int>(recordedPlace(place));
    int& last = recorder.textPlaces[static_cast<int>(which)];
    if (last == recorded) return;
    last = recorded;
    begin(RecordTag::textPlace);
    putSigned(static_cast<int>(which));
    putSigned(recorded);
}

void recordConsole(int colour, const char* text, TextPlace place) {
    notePlace(RecordedText::console, place);
    begin(RecordTag::console);
    putSigned(colour);
    putString(text);
    endEvent();
}

void recordConsoleClear(TextPlace place) {
    notePlace(RecordedText::console, place);
    begin(RecordTag::consoleClear);
}

void recordOutput(const char* text, TextPlace place) {
    notePlace(RecordedText::output, place);
    begin(RecordTag::output);
    putString(text);
    endEvent();
}

void recordFileWritten(const char* hostName) {
    RecordWrittenFile written = recordWrittenFile(hostName);
    begin(RecordTag::fileWrite);
    putString(written.name);
    putSigned(static_cast<int64_t>(written.size));
    putSigned(written.hash);
    size_t kept = std::min<size_t>(written.content.size(), recordFileWriteLimit);
    putSigned(static_cast<int64_t>(kept));
    putBytes(written.content.data(), kept);
    endEvent();
}

// An exec request; when it is not refused the segment is closed, as the process is about to be replaced.
void recordExec(const char* const* argv, bool refused) {
    std::vector<std::string> args = recordExecArgs(argv);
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
}

// The exec did not happen after all: the recording goes on in a new segment.
void recordExecFailed() {
    hostUnsetVariable(envRecordContinue);
    if (!recorder.failed) {
        recorder.fd = hostOpenForWriting(recorder.path, HostCreate::append);
        if (recorder.fd < 0)
            stopWriting(std::strerror(errno));
        else
            recorder.fileBytes = sizeOf(recorder.fd);
    }
    char name[] = "";
    char* argv[] = {name, nullptr};
    openSegment(true, 1, argv);
}

// The orderly end is recorded where the program saw it (quitSeen), not where it looked for it.
const SessionHooks recordingHooks{
    .nowUs = recordNowUs,
    .ioAccess = recordIoAccess,
    .waitBegin = recordWaitBegin,
    .frameShown = recordFrameShown,
    .waitEnd = recordWaitEnd,
    .keyByte = recordKeyByte,
    .gamePort = recordGamePort,
    .quitCheck = nullptr,
    .quitSeen = recordQuitSeen,
    .time = recordTime,
    .find = recordFind,
    .display = recordDisplay,
    .dac = recordDac,
    .console = recordConsole,
    .consoleClear = recordConsoleClear,
    .output = recordOutput,
    .fileWritten = recordFileWritten,
    .exec = recordExec,
    .execFailed = recordExecFailed,
};

} // namespace

void recordSetChoice(const std::string& choice) {
    settingsChoice = choice;
}

const SessionHooks* recordBegin(int* argc, char*** argv, int64_t nowUs) {
    if (const char* continued = std::getenv(envRecordContinue)) {
        std::string path = continued;
        hostUnsetVariable(envRecordContinue);
        return startRecording(path, RecordOpen::append, *argc, *argv, nowUs) ? &recordingHooks : nullptr;
    }
    const char* wanted = std::getenv(envRecord);
    if (wanted == nullptr) wanted = settingsChoice.c_str();
    if (*wanted == '\0') return nullptr;
    bool automatic = std::strcmp(wanted, "auto") == 0;
    std::string path = automatic ? autoSessionPath() : wanted;
    if (path.empty()) return nullptr;
    if (!startRecording(path, automatic ? RecordOpen::createNew : RecordOpen::replace, *argc, *argv, nowUs))
        return nullptr;
    if (automatic) {
        size_t slash = path.rfind('/');
        pruneSessions(path.substr(0, slash), path.substr(slash + 1));
    }
    return &recordingHooks;
}

int recordEnd(int status) {
    if (!recording) return status;
    begin(RecordTag::exit);
    putSigned(status);
    stopRecording();
    return status;
}

const SessionControl recorderControl{recordBegin, recordEnd};
