// The recording reader checks every number and name against what the recorder writes before anything
// uses it: each crafted event is refused as damage with its reason, and a sound file of the same events
// reads whole.
#include "platform/dos_rules.h"
#include "platform/record/capture.h"
#include "platform/record/format.h"
#include "support/test_support.h"

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <zlib.h>

namespace {

// The body of one segment, event by event, encoded as the recorder does.
struct Body {
    // Uncompressed events in file order; recordingOf packs them. The methods below append without
    // checking, which is what lets a case hold numbers the recorder would not write.
    Bytes bytes;
    Body& tag(char t) {
        bytes.push_back(static_cast<uint8_t>(t));
        return *this;
    }
    // Seven bits a byte, lowest group first, with the high bit set while more follow: 300 becomes
    // 0xAC 0x02.
    Body& unsignedNumber(uint64_t value) {
        while (value >= 0x80) {
            bytes.push_back(static_cast<uint8_t>(value | 0x80));
            value >>= 7;
        }
        bytes.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    // Folds the sign into the lowest bit so that small negative values stay short: 1 is written as
    // 2 and -5 as 9. The shift by 63 gives all ones for a negative value, which flips the
    // remaining bits.
    Body& number(int64_t value) {
        return unsignedNumber((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
    }
    Body& block(size_t zeros) {
        bytes.insert(bytes.end(), zeros, 0);
        return *this;
    }
    // The length goes first as a plain unsigned number, not a sign-folded one; mixing the two
    // would double it.
    Body& text(const std::string& value) {
        unsignedNumber(value.size());
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    // A program run "START" with no arguments, its start clock and one file of the folder (contents kept).
    Body& run(int64_t clockUs, const std::string& fileName = "CONFIG.DAT", const Bytes& content = {1, 2, 3},
              uint32_t hash = 0) {
        // The order of these fields is the format itself: program, argument count, clock, then the
        // list of files, here one long.
        tag('S').text("START").unsignedNumber(0).number(clockUs).number(0).unsignedNumber(1);
        text(fileName).number(static_cast<int64_t>(content.size())).number(0);
        // A hash of 0 asks for the true hash of content; any other value is written as it stands,
        // which is how a case makes contents that do not match.
        number(hash != 0 ? hash : recordHash(content.data(), content.size())).number(1);
        bytes.insert(bytes.end(), content.begin(), content.end());
        return *this;
    }
};

// A recording of one finished segment holding body.
Bytes recordingOf(const Body& body) {
    // These eight bytes stay outside the compressed stream. The seventh is the format version,
    // written out here as 1.
    Bytes file = {'K', 'O', 'R', 'R', 'E', 'C', 1, 0};
    // compressBound gives room for the worst case; compress2 then sets size to the length really
    // used, and only that much is appended.
    uLongf size = compressBound(static_cast<uLong>(body.bytes.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, body.bytes.data(), static_cast<uLong>(body.bytes.size()), Z_BEST_SPEED);
    file.insert(file.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    return file;
}

// Reads the whole file; the reader's error (empty when it read to the end).
std::string readWhole(const std::string& path, int* events) {
    RecordReader reader;
    // Leaves *events untouched, so the caller must have set it beforehand.
    if (!reader.open(path)) return reader.error();
    RecordEvent event;
    *events = 0;
    // next returns false both at the end of the file and at damage, so only the error text tells
    // the two apart.
    while (reader.next(event))
        ++*events;
    return reader.error();
}

TEST(RecordReader, NumbersAndNamesOutsideWhatTheRecorderWritesAreDamage) {
    const int64_t huge = int64_t{1} << 62;
    struct Case {
        const char* name;
        Body body;
        const char* reason; // nullptr: the file is sound
    } cases[] = {
        {"sound",
         Body{}
             .run(0)
             .tag('W')
             .number(1)
             .number(1)
             .number(14286)
             .tag('R')
             .number(1)
             .number(5)
             .number(71430)
             .tag('D')
             .number(0)
             .number(256)
             .block(768)
             .tag('K')
             .number(0x1C)
             .number(0)
             .tag('N')
             .number(0)
             .number(0)
             .number(0)
             .number(91)
             .number(1)
             .text("KOR00000.LVL")
             .tag('Z')
             .number(0),
         nullptr},
        {"a DAC range whose end overflows",
         Body{}.run(0).tag('D').number(6148914691236517472).number(6148914691236517206),
         "a DAC upload's range"},
        {"a DAC range past the last entry", Body{}.run(0).tag('D').number(200).number(57),
         "a DAC upload's range"},
        {"a negative start clock", Body{}.run(-463856468000), "the start clock of a run"},
        {"a start clock past the limit", Body{}.run(recordClockLimitUs + 1), "the start clock of a run"},
        {"waits that run the clock past the limit",
         Body{}.run(recordClockLimitUs - 10).tag('W').number(0).number(0).number(11),
         "its clock runs past its limit"},
        {"a negative clock move", Body{}.run(0).tag('W').number(0).number(1).number(-5), "a wait"},
        {"a run of key reads", Body{}.run(0).tag('R').number(2).number(4).number(0), "a run of waits"},
        {"a run of 2^62 waits", Body{}.run(0).tag('R').number(1).number(huge).number(0), "a run of waits"},
        {"a path in the folder", Body{}.run(0, "../victim.txt"),
         "a file of the game folder named \"../victim.txt\""},
        {"an absolute path in the folder", Body{}.run(0, "/tmp/x"),
         "a file of the game folder named \"/tmp/x\""},
        {"a program in the folder", Body{}.run(0, "KOR.EXE"), "a file of the game folder named \"KOR.EXE\""},
        // Device names: opening one on DOS or Windows reaches the device, never a file.
        {"the null device in the folder", Body{}.run(0, "NUL"), "a file of the game folder named \"NUL\""},
        {"the console in the folder", Body{}.run(0, "CONOUT$"),
         "a file of the game folder named \"CONOUT$\""},
        {"a serial port in the folder", Body{}.run(0, "com1.lvl"),
         "a file of the game folder named \"com1.lvl\""},
        {"a directory answer naming a device",
         Body{}.run(0).tag('N').number(0).number(0).number(0).number(1).number(1).text("AUX.DAT"),
         "a directory answer named \"AUX.DAT\""},
        {"contents that are not the file's", Body{}.run(0, "CONFIG.DAT", {1, 2, 3}, 12345),
         "a file's contents"},
        {"a directory answer with a path",
         Body{}.run(0).tag('N').number(0).number(0).number(0).number(1).number(1).text("../A.LVL"),
         "a directory answer named \"../A.LVL\""},
        {"a key byte past 255", Body{}.run(0).tag('K').number(300).number(0), "a key byte"},
        {"a kept part longer than the file",
         Body{}.run(0).tag('P').text("CONFIG.DAT").number(2).number(0).number(3).tag('x').tag('y').tag('z'),
         "a file write"},
    };
    const std::string folder = makeTemporaryFolder("kor-record-reader");
    ASSERT_NE(folder, "");
    const std::string path = folder + "/r.korrec";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, recordingOf(c.body));
        int events = 0;
        std::string error = readWhole(path, &events);
        if (c.reason == nullptr) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(events, 7);
        } else {
            EXPECT_EQ(error, std::string("the recording is damaged (") + c.reason + ")");
        }
    }
    std::filesystem::remove_all(folder);
}

#ifndef _WIN32
// Whatever is not a recording is refused at the open, before more than its first 8 bytes are read: a
// device that never ends, a FIFO no one writes (never waited on), a folder, a file with the header of a
// recording but larger than any recording (sparse here: it costs no disk).
TEST(RecordReader, RefusesWhatIsNoRecordingBeforeReadingIt) {
    const std::string folder = makeTemporaryFolder("kor-record-open");
    ASSERT_NE(folder, "");
    const std::string fifo = folder + "/fifo.korrec";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = folder + "/large.korrec";
    writeFile(large, recordingOf(Body{}.run(0)));
    std::filesystem::resize_file(large, recordLargestFile + 1);
    const std::string foreign = folder + "/foreign.korrec";
    writeFile(foreign, Bytes(100000, 'x'));
    struct Case {
        std::string path;
        const char* error;
    } cases[] = {
        {"/dev/zero", "/dev/zero is not a session recording (not a regular file)"},
        {fifo, " is not a session recording (not a regular file)"},
        {folder, " is not a session recording (not a regular file)"},
        {large, " is larger than any recording (1073741825 bytes; a recording holds at most 1073741824)"},
        {foreign, " is not a session recording"},
        {folder + "/missing.korrec", "cannot read "},
    };
    for (const Case& c : cases) {
        RecordReader reader;
        EXPECT_FALSE(reader.open(c.path)) << c.path;
        EXPECT_NE(reader.error().find(c.error), std::string::npos) << c.path << ": " << reader.error();
    }
    std::filesystem::remove_all(folder);
}

// The folder snapshot of every recorded start reads each file in blocks and keeps only a small file's
// contents; a file larger than any data file is listed by its size alone, never read; a FIFO is no file.
TEST(RecordSnapshot, ReadsNoFileLargerThanAnyDataFile) {
    const std::string folder = makeTemporaryFolder("kor-record-snapshot");
    ASSERT_NE(folder, "");
    writeFile(folder + "/SMALL.DAT", {1, 2, 3});
    const Bytes middle(recordContentLimit + 1, 7);
    writeFile(folder + "/MIDDLE.DAT", middle);
    writeFile(folder + "/BIG.DAT", {});
    std::filesystem::resize_file(folder + "/BIG.DAT", dosLargestDataFile + 1);
    ASSERT_EQ(mkfifo((folder + "/PIPE.DAT").c_str(), 0600), 0);
    const std::vector<RecordFileEntry> files = recordSnapshotFolder(folder);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "BIG.DAT");
    EXPECT_EQ(files[0].size, dosLargestDataFile + 1);
    EXPECT_EQ(files[0].hash, recordHash(nullptr, 0)) << "read although larger than any data file";
    EXPECT_FALSE(files[0].hasContent);
    EXPECT_EQ(files[1].name, "MIDDLE.DAT");
    EXPECT_EQ(files[1].size, middle.size());
    EXPECT_EQ(files[1].hash, recordHash(middle.data(), middle.size()));
    EXPECT_FALSE(files[1].hasContent);
    EXPECT_EQ(files[2].name, "SMALL.DAT");
    EXPECT_TRUE(files[2].hasContent);
    EXPECT_EQ(files[2].content, (Bytes{1, 2, 3}));
    EXPECT_EQ(files[2].hash, recordHash(files[2].content.data(), 3));
    std::filesystem::remove_all(folder);
}
#endif

// A version 2 recording of one finished segment as the recorder writes it: the run's start flushed on its
// own (Z_SYNC_FLUSH), the rest finished, then the check of the compressed bytes.
Bytes flushedRecordingOf(const Body& start, const Body& rest) {
    Bytes file = {'K', 'O', 'R', 'R', 'E', 'C', 2, 0};
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_SPEED), Z_OK);
    uint8_t buffer[65536];
    for (const Body* part : {&start, &rest}) {
        stream.next_in = const_cast<uint8_t*>(part->bytes.data());
        stream.avail_in = static_cast<uInt>(part->bytes.size());
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        deflate(&stream, part == &start ? Z_SYNC_FLUSH : Z_FINISH);
        file.insert(file.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    }
    deflateEnd(&stream);
    recordAppendSegmentCheck(recordSegmentCheck(file.data() + 8, file.size() - 8), file);
    return file;
}

TEST(RecordReader, EveryChangedBitOfAFinishedSegmentIsDamage) {
    // Some bits of a zlib stream inflate to the same bytes (the padding before the flush, a match's
    // distance into the run of zeros), so zlib's own check sum cannot see them: the reader must.
    const Bytes sound = flushedRecordingOf(
        Body{}.run(0), Body{}.tag('D').number(0).number(256).block(768).tag('Z').number(0));
    const std::string folder = makeTemporaryFolder("kor-record-reader");
    ASSERT_NE(folder, "");
    const std::string path = folder + "/r.korrec";
    writeFile(path, sound);
    int events = 0;
    ASSERT_EQ(readWhole(path, &events), "");
    ASSERT_EQ(events, 3);
    for (size_t bit = 8 * 8; bit < 8 * sound.size(); ++bit) {
        Bytes bytes = sound;
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        writeFile(path, bytes);
        RecordReader reader;
        ASSERT_TRUE(reader.open(path));
        RecordEvent event;
        while (reader.next(event)) {
        }
        EXPECT_TRUE(reader.error().rfind("the recording is damaged (", 0) == 0 || reader.cutShort())
            << "byte " << bit / 8 << ", bit " << bit % 8 << " of " << sound.size() << ": read as sound";
    }
    std::filesystem::remove_all(folder);
}

} // namespace
