// The file format of session recordings (docs/replay.md): constants, the events and a reader that reports
// damage instead of crashing. Shared by the recorder (recorder.cpp), the simulator's replay
// (platform/sim/replay.cpp) and kortool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// "KORREC" and the format version, then one zlib stream per program run (segment); from version 2 on, each
// finished stream is followed by the CRC-32 of its compressed bytes (recordSegmentCheckSize bytes,
// little-endian). zlib's own check sum covers what a stream inflates to, and some changed bits of a
// stream inflate to the same bytes (a match's distance into a run of equal bytes, the padding before a
// flush): only a check of the compressed bytes themselves finds every change.
constexpr char recordMagic[6] = {'K', 'O', 'R', 'R', 'E', 'C'};
// A build writes recordFormatVersion and reads every version from recordOldestFormatVersion on. Version 1
// holds the frame buffer as the recorder found it at the first wait of each display frame (F); version 2
// the pictures the screen showed, where the display showed them (V); version 3 also where the console's
// text and standard output went (X).
constexpr uint16_t recordFormatVersion = 3;
constexpr uint16_t recordFirstTextPlaceVersion = 3;
constexpr uint16_t recordOldestFormatVersion = 1;
constexpr uint16_t recordFirstSegmentCheckVersion = 2;
constexpr size_t recordSegmentCheckSize = 4;

enum class RecordTag : uint8_t {
    segment = 'S',  // a program run began: program name, arguments, start clock, game-folder snapshot
    wait = 'W',     // a wait ended (n0 kind, n1 1 when it ended at its deadline, n2 how far the clock moved)
    waitRun = 'R',  // n1 waits of kind n0 that all ended at their deadline with nothing in between (n2 as W)
    key = 'K',      // a keyboard-controller byte arrived (n0 byte, n1 layout character)
    gamePort = 'G', // the game port changed (n0 present, n1-n4 axis counts, n5 buttons)
    quit = 'Q',     // the program saw the orderly end (window closed, Ctrl-C, a signal)
    time = 'T',     // the PC time was read (n0 seconds since 1970)
    find = 'N',     // a directory search answered (n0 result, n1 time, n2 date, n3 size, n4 position, text)
    display = 'A',  // whether a display could be opened (n0)
    dac = 'D',      // a DAC upload (n0 first, n1 count, data: the entries XOR the DAC before)
    frame = 'F', // version 1: a changed frame at a wait (n0 frame number, data: the frame XOR the one before)
    shown = 'V', // version 2: the display showed the frame buffer with the DAC as uploaded so far, during
                 // the wait that follows (n0 display frame, n1 microseconds into it, n2 1 when the
                 // frame changed, then data: the frame XOR the one shown before)
    textPlace =
        'X',       // version 3: text of one kind goes elsewhere from now (n0 RecordedText, n1 RecordedPlace)
    console = 'C', // console text (n0 colour, text)
    consoleClear = 'L',
    output = 'O',    // standard output (text)
    fileWrite = 'P', // a file written and closed (text name, n0 size, n1 hash, data: contents up to 64 KB)
    exec = 'E',      // an exec request (n0 1 when refused, args)
    exit = 'Z',      // the program ended (n0 status)
};

// The kinds of wait a recording names (a W or R event's n0), numbered as the file stores them. The recorder
// maps the machine's kinds of wait onto these (platform/record/recorder.h).
enum class RecordedWait {
    delay = 0,   // nothing but time passed
    frame = 1,   // for the start of the next frame
    keyRead = 2, // a key read found the buffer empty
    peek = 3,    // a key peek found the buffer empty
    poll = 4,    // the program polled state that interrupts change
};

// Which text an X event is about (its n0) and where that text goes from then on (its n1), numbered as the
// file stores them. The recorder maps the machine's places onto these (platform/record/recorder.h).
enum class RecordedText {
    console = 0, // the console (C, L)
    output = 1,  // standard output (O)
};
enum class RecordedPlace {
    screen = 0,   // the display's own text screen: the window's, the simulator's
    terminal = 1, // a terminal, not the window
    nowhere = 2,  // nowhere anyone looks: a file, a pipe, a desktop launcher's log
};

struct RecordFileEntry {
    std::string name;
    uint32_t size = 0;
    int64_t modified = 0; // seconds since 1970
    uint32_t hash = 0;
    bool hasContent = false; // contents are kept for files up to recordContentLimit bytes
    std::vector<uint8_t> content;
};
constexpr uint32_t recordContentLimit = 16 * 1024;
// The length of a display frame, rounded up: how far into its frame a picture can be shown (V).
constexpr int64_t recordFrameLongestUs = 14'270;
// Texts (arguments, console and standard output) are kept up to this length, lists (arguments, the files
// of the folder) up to this many items.
constexpr uint32_t recordLongestText = 64 * 1024;
constexpr uint32_t recordMostItems = 1024;
constexpr uint32_t recordFileWriteLimit = 64 * 1024;
// The largest recording, 1 GiB: the recorder stops writing before its file passes it (the session goes on
// unrecorded, the recording reads as cut short), and the readers refuse a larger file before they read it.
constexpr uint64_t recordLargestFile = uint64_t{1} << 30;
// The clock of a run (its start and every point it reaches) stays below this, about 400 days: no sum of
// two clock values can overflow, and a recording that claims a longer run is damage.
constexpr int64_t recordClockLimitUs = int64_t{1} << 45;
// A run of waits (R) holds at most this many waits; the recorder starts a new run past it.
constexpr int64_t recordLongestWaitRun = 65536;
// The recorder flushes its stream at every key read and when the clock has moved this far since the last
// flush; a run of waits ends at each flush, so no wait of a run but its last ends later than this after
// the run began.
constexpr int64_t recordFlushIntervalUs = 2'000'000;

struct RecordEvent {
    RecordTag tag = RecordTag::exit;
    int64_t n[6] = {0, 0, 0, 0, 0, 0};
    std::string text;
    std::vector<std::string> args;
    std::vector<uint8_t> data;
    std::vector<RecordFileEntry> files; // segment: the game folder
};

// FNV-1a, 32 bits: file and frame checksums.
uint32_t recordHash(const uint8_t* data, size_t size, uint32_t seed = 2166136261u);
// The check that follows a finished segment: the CRC-32 of its compressed bytes, carried on over each part
// as it is written (start with 0), and appended to out little-endian.
uint32_t recordSegmentCheck(const uint8_t* data, size_t size, uint32_t check = 0);
void recordAppendSegmentCheck(uint32_t check, std::vector<uint8_t>& out);

// Reads a recording event by event. Any damage is reported through error(), never by a crash: every number
// is checked against the range the recorder writes before it is used, every name of the game folder and of
// a directory answer is an 8.3 name (a snapshot never lists a program), and each segment's check sums (zlib's
// and, from version 2 on, the one of its compressed bytes) are verified before the first event of that
// segment is handed out. A segment that was cut short (the session was killed, at the latest inside the
// check that follows it) has no check sum: its events are read up to the last whole one, and the recording
// counts as cut short, not as damaged.
class RecordReader {
  public:
    // Loads the file; false with error() set when it is missing, not a regular file, foreign (its first 8
    // bytes, read before anything else, are not a recording's), of another version, or larger than
    // recordLargestFile. Never waits on a FIFO or a device, and never holds more than the file's size.
    bool open(const std::string& path);
    // The next event; false at the end (error() empty) or on damage (error() set).
    bool next(RecordEvent& event);
    // Reads up to and including the header of segment index (0 = the first run); false when there is none.
    bool seekSegment(int index, RecordEvent& header);
    const std::string& error() const { return error_; }
    // The format version of the file opened.
    uint16_t version() const { return version_; }
    // Segments begun so far (the current one counts).
    int segmentsSeen() const { return segments_; }
    // True when the last segment ends without its zlib end (the session was cut short), or the file ends
    // right after its header.
    bool cutShort() const { return cutShort_; }

  private:
    bool fill(size_t want);
    bool checkSegment();
    bool endsInsideEvent();
    bool number(int64_t& out, int64_t lowest, int64_t highest, const char* what);
    bool clockMoves(int64_t byUs);
    bool byte(uint8_t& out);
    bool varint(uint64_t& out);
    bool signedVarint(int64_t& out);
    bool bytes(size_t count, std::vector<uint8_t>& out);
    bool string(std::string& out);
    bool fail(const std::string& message);

    std::vector<uint8_t> file_;
    size_t filePos_ = 0;
    std::vector<uint8_t> out_; // inflated, not yet parsed
    size_t outPos_ = 0;
    void* stream_ = nullptr; // z_stream of the current segment
    bool streamOpen_ = false;
    bool ended_ = false;
    bool cutShort_ = false;
    int segments_ = 0;
    uint16_t version_ = 0;
    int64_t clockUs_ = 0; // the clock of the current segment, as its waits moved it
    std::string error_;

  public:
    RecordReader() = default;
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
};

// One event as a line of text (kortool replay show).
std::string recordEventText(const RecordEvent& event);

// Helpers of the recorder, the replay and kortool.
// What a file holds, read in blocks: its size, its FNV-1a checksum and its first bytes, up to a number.
struct RecordFileSummary {
    uint64_t size = 0;         // the bytes read
    uint32_t hash = 0;         // their checksum; of no bytes when tooLarge
    std::vector<uint8_t> kept; // the first of them; empty when tooLarge
    bool tooLarge = false;     // the file holds more than the limit: read no further than that
};
// Summarises the file at path (a link followed), keeping its first keep bytes and reading no more than
// limit; never waits on a FIFO or a device. False when it cannot be opened or read.
bool recordSummariseFile(const char* path, size_t keep, uint64_t limit, RecordFileSummary* summary);
const char* recordWaitKindName(int64_t kind);
// text in double quotes, control and non-ASCII characters as \xHH
std::string recordQuoted(const std::string& text);
