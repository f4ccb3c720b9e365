// Session recordings: the file format and its reader.
#include "platform/record/format.h"

#include "platform/display.h"
#include "platform/dos_rules.h"
#include "platform/host/host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// ---- Common pieces -------------------------------------------------------------------------------------

uint32_t recordHash(const uint8_t* data, size_t size, uint32_t seed) {
    // Each byte is mixed in by xor, then multiply, modulo 2^32. Passing an earlier result as seed
    // continues it, so hashing a file block by block gives the same value as hashing it whole.
    // With size 0 the seed comes back and data is not touched, so it may be null.
    uint32_t hash = seed;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

uint32_t recordSegmentCheck(const uint8_t* data, size_t size, uint32_t check) {
    uLong crc = check;
    // crc32() takes its length as a uInt, which may be narrower than size_t, so the data goes in
    // pieces of at most 1 GiB. Each piece continues from the check of those before it.
    for (size_t done = 0; done < size;) {
        uInt part = static_cast<uInt>(std::min<size_t>(size - done, 1u << 30));
        crc = crc32(crc, data + done, part);
        done += part;
    }
    return static_cast<uint32_t>(crc);
}

void recordAppendSegmentCheck(uint32_t check, std::vector<uint8_t>& out) {
    // The lowest byte goes first whatever the byte order of the host: 0x11223344 starts with 44,
    // then 33. checkSegment() builds the expected bytes here too, so both sides share one layout.
    for (size_t i = 0; i < recordSegmentCheckSize; ++i)
        out.push_back(static_cast<uint8_t>(check >> (8 * i)));
}

namespace {

// The longest text and list a sound recording holds: they bound what a damaged or hostile file can make
// the reader allocate.
constexpr uint64_t longestString = recordLongestText;
constexpr uint64_t mostItems = recordMostItems;

} // namespace

// Hashes the file in blocks and keeps only its first keep bytes, so memory use does not grow with
// the file. A result of false means it could not be opened or read; a file over limit still
// returns true, with tooLarge set.
bool recordSummariseFile(const char* path, size_t keep, uint64_t limit, RecordFileSummary* summary) {
    *summary = RecordFileSummary{};
    // The hash starts as that of no bytes and is replaced only after a complete read, so a file
    // that is too large keeps this value and not the hash of a part.
    summary->hash = recordHash(nullptr, 0);
    // Never waits on a FIFO or a device put at the name; what is read is bounded by limit.
    const int descriptor = hostOpenForReading(path, true);
    if (descriptor < 0) return false;
    uint8_t block[65536];
    uint32_t hash = summary->hash;
    bool ok = true;
    for (;;) {
        const auto got = read(descriptor, block, sizeof block);
        // A signal can interrupt read() before it delivers anything; that is no failure, so the
        // read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        const size_t count = static_cast<size_t>(got);
        // size never exceeds limit here, so the subtraction cannot wrap. A file of exactly limit
        // bytes is accepted. The block that would pass the limit is neither hashed nor counted, so
        // size then holds only the blocks before it.
        if (count > limit - summary->size) {
            summary->tooLarge = true;
            break;
        }
        hash = recordHash(block, count, hash);
        // Only the part still wanted is copied. With keep 100000 and full blocks of 65536, the
        // first block is kept whole, the second gives 34464 bytes and later ones none, while hash
        // and size go on over the whole file.
        if (summary->kept.size() < keep)
            summary->kept.insert(summary->kept.end(), block,
                                 block + std::min(count, keep - summary->kept.size()));
        summary->size += count;
    }
    close(descriptor);
    if (!ok) return false;
    if (summary->tooLarge) {
        summary->kept.clear();
    } else {
        summary->hash = hash;
    }
    return true;
}

const char* recordWaitKindName(int64_t kind) {
    // The cast accepts any number, so a value outside the enumeration matches no case and ends at
    // "?".
    switch (static_cast<RecordedWait>(kind)) {
    case RecordedWait::delay:
        return "delay";
    case RecordedWait::frame:
        return "frame";
    case RecordedWait::keyRead:
        return "key read";
    case RecordedWait::peek:
        return "peek";
    case RecordedWait::poll:
        return "poll";
    }
    return "?";
}

std::string recordQuoted(const std::string& text) {
    std::string out = "\"";
    // The loop variable is unsigned so that bytes from 80h compare as 128 and up, and print as two
    // hex digits: byte 80h becomes \x80 and a tab \x09. Quotes and backslashes are escaped as
    // well, so the end of the quoted text stays unambiguous.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// ---- Reader --------------------------------------------------------------------------------------------

RecordReader::~RecordReader() {
    // inflateEnd() frees what zlib allocated inside the stream, so it must come before the delete.
    // It runs only while a segment is open, as fill() has already ended the stream of a finished
    // one.
    if (streamOpen_) inflateEnd(static_cast<z_stream*>(stream_));
    delete static_cast<z_stream*>(stream_);
}

bool RecordReader::fail(const std::string& message) {
    // The first message wins: an error found deep in fill() is not replaced by the vaguer one its
    // callers report on the way out. Setting ended_ makes later calls of next() return false, and
    // the false returned here lets callers write return fail(...).
    if (error_.empty()) error_ = message;
    ended_ = true;
    return false;
}

namespace {

// Reads into out from descriptor until it holds want bytes or the file ends; false on a read error.
bool readUpTo(int descriptor, std::vector<uint8_t>& out, size_t want) {
    uint8_t block[65536];
    // Counts what out already holds, so a second call with a larger want carries on where the
    // first one stopped. open() uses this to read 8 bytes first and then the rest. A file that
    // ends early is no error here: the caller has to look at out.size().
    while (out.size() < want) {
        const auto got =
            read(descriptor, block, static_cast<unsigned>(std::min(sizeof block, want - out.size())));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        out.insert(out.end(), block, block + got);
    }
    return true;
}

} // namespace

bool RecordReader::open(const std::string& path) {
    // Opened without waiting (a FIFO or a device is refused below, before it is read), the 8 bytes of the
    // header judged before the rest, and the rest bounded by the file's size and the largest recording.
    const int descriptor = hostOpenForReading(path, true);
    if (descriptor < 0) return fail("cannot read " + path + ": " + std::strerror(errno));
    // Closes the descriptor on every return below, the refusals included.
    struct Closer {
        int descriptor;
        ~Closer() { close(descriptor); }
    } closer{descriptor};
    struct stat info {};
    // The kind is taken from the open descriptor and not from the path, so it describes the very
    // file that is read afterwards.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(path + " is not a session recording (not a regular file)");
    file_.clear();
    if (!readUpTo(descriptor, file_, 8)) return fail("cannot read " + path + ": " + std::strerror(errno));
    if (file_.size() < 8 || std::memcmp(file_.data(), recordMagic, sizeof recordMagic) != 0)
        return fail(path + " is not a session recording");
    // The version is stored low byte first in bytes 6 and 7: 05 01 would be 0x0105, or 261.
    uint16_t version = static_cast<uint16_t>(file_[6] | file_[7] << 8);
    if (version < recordOldestFormatVersion || version > recordFormatVersion)
        return fail(path + " is a recording of format version " + std::to_string(version) +
                    "; this build reads versions " + std::to_string(recordOldestFormatVersion) + " to " +
                    std::to_string(recordFormatVersion));
    // Kept for the parser, since the version decides which events are allowed and whether check
    // sums follow the segments.
    version_ = version;
    // Judged before the reserve() below, so that an oversized file costs no memory.
    if (static_cast<uint64_t>(info.st_size) > recordLargestFile)
        return fail(path + " is larger than any recording (" + std::to_string(info.st_size) +
                    " bytes; a recording holds at most " + std::to_string(recordLargestFile) + ")");
    // The size as it was when opened: a file that grows meanwhile is read up to it.
    file_.reserve(static_cast<size_t>(info.st_size));
    if (!readUpTo(descriptor, file_, static_cast<size_t>(info.st_size)))
        return fail("cannot read " + path + ": " + std::strerror(errno));
    // Parsing starts behind the header, at the first compressed segment.
    filePos_ = 8;
    // The recorder writes the header on its own first: a session killed right after that left nothing more.
    cutShort_ = file_.size() == 8;
    // Created only once the file has been accepted. Until then stream_ is what fill() tests for
    // null, so a reader that was never opened yields no events.
    stream_ = new z_stream{};
    return true;
}

// Inflates the segment that starts at filePos_ to its end without keeping the output: true when it ends
// with a sound check sum, or when the file ends inside it (cut short: there is no check sum to verify);
// false with the damage reported otherwise. No event of a segment is handed out before this.
bool RecordReader::checkSegment() {
    // A stream of its own, so that the trial run leaves stream_ and filePos_ as they were and
    // fill() can inflate the same segment again from its start.
    z_stream check{};
    if (inflateInit(&check) != Z_OK) return fail("out of memory");
    check.next_in = file_.data() + filePos_;
    check.avail_in = static_cast<uInt>(std::min<size_t>(file_.size() - filePos_, UINT32_MAX));
    uint8_t buffer[65536];
    int result;
    // A full output buffer can mean that more output is waiting inside zlib even when the input is
    // used up, so the loop goes on in that case too. It stops at the end of the stream, on an
    // error, or when neither input nor pending output is left.
    do {
        check.next_out = buffer;
        check.avail_out = sizeof buffer;
        result = inflate(&check, Z_NO_FLUSH);
    } while (result == Z_OK && (check.avail_out == 0 || check.avail_in > 0));
    // Copied before inflateEnd(), so the text does not depend on the stream that is about to be
    // released.
    std::string message = check.msg ? check.msg : "invalid";
    // The number of compressed bytes the stream really took. A segment has no length field, so
    // this is what locates its check sum: with filePos_ 8 and 1000 bytes taken, the check starts
    // at 1008.
    const size_t streamSize = static_cast<size_t>(check.next_in - (file_.data() + filePos_));
    inflateEnd(&check);
    // The input ran out before the stream ended, which is how a session cut short looks; fill()
    // will meet the same end and set cutShort_.
    if (result == Z_OK || result == Z_BUF_ERROR) return true;
    if (result != Z_STREAM_END) return fail("the recording is damaged (compressed data: " + message + ")");
    if (version_ < recordFirstSegmentCheckVersion) return true;
    // A file that ends inside the check was cut short as the segment closed: fill() reads it so.
    const size_t checkAt = filePos_ + streamSize;
    if (file_.size() - checkAt < recordSegmentCheckSize) return true;
    std::vector<uint8_t> expected;
    // The check covers the compressed bytes as they lie in the file, not the inflated data. It is
    // built with the same function that appends it to a segment, then compared byte by byte.
    recordAppendSegmentCheck(recordSegmentCheck(file_.data() + filePos_, streamSize), expected);
    if (!std::equal(expected.begin(), expected.end(), file_.begin() + static_cast<std::ptrdiff_t>(checkAt)))
        return fail("the recording is damaged (compressed data: the check of its bytes)");
    return true;
}

// Inflates until at least want bytes wait unparsed, or the file ends.
bool RecordReader::fill(size_t want) {
    auto* stream = static_cast<z_stream*>(stream_);
    if (stream == nullptr || ended_) return false;
    // Drops the parsed bytes only once they make up half of the buffer, so the cost of moving the
    // rest stays small. Of 100000 bytes, 40000 parsed ones stay and 50000 are erased. Positions in
    // out_ taken before a call of fill() are therefore not valid after it.
    if (outPos_ > 0 && outPos_ >= out_.size() / 2) {
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outPos_));
        outPos_ = 0;
    }
    while (out_.size() - outPos_ < want) {
        if (!streamOpen_) {
            // The end of the file between segments sets no error. The caller decides whether it is
            // a normal end, as in next(), or falls inside an event.
            if (filePos_ >= file_.size()) return false;
            // Must come before any output of the segment reaches out_; otherwise events could be
            // handed out from a segment that later proves damaged.
            if (!checkSegment()) return false;
            *stream = z_stream{};
            if (inflateInit(stream) != Z_OK) return fail("out of memory");
            streamOpen_ = true;
        }
        uint8_t buffer[65536];
        stream->next_in = file_.data() + filePos_;
        // avail_in is a uInt, so at most 1 GiB is offered at a time. filePos_ then moves by what
        // inflate() really took, and the next round offers the rest.
        stream->avail_in = static_cast<uInt>(std::min<size_t>(file_.size() - filePos_, 1u << 30));
        stream->next_out = buffer;
        stream->avail_out = sizeof buffer;
        int result = inflate(stream, Z_NO_FLUSH);
        filePos_ = static_cast<size_t>(stream->next_in - file_.data());
        out_.insert(out_.end(), buffer, buffer + (sizeof buffer - stream->avail_out));
        // Tested before the cut-short case below, because a stream that ends with the last byte of
        // the file also leaves no input. The next round of the loop opens the following segment,
        // so one event may draw on several segments.
        if (result == Z_STREAM_END) {
            inflateEnd(stream);
            streamOpen_ = false;
            if (version_ >= recordFirstSegmentCheckVersion) {
                // checkSegment() verified the check; a file that ends inside it was cut short.
                if (file_.size() - filePos_ < recordSegmentCheckSize) {
                    cutShort_ = true;
                    filePos_ = file_.size();
                } else {
                    filePos_ += recordSegmentCheckSize;
                }
            }
        } else if (result == Z_BUF_ERROR ||
                   (result == Z_OK && stream->avail_out != 0 && filePos_ >= file_.size())) {
            // The file ends inside a segment: a session that was cut short; what was flushed is readable.
            cutShort_ = true;
            inflateEnd(stream);
            streamOpen_ = false;
            filePos_ = file_.size();
            // The bytes inflated so far may still be enough for this request. As filePos_ now
            // stands at the end of the file, a later call that needs more returns false without
            // opening another segment.
            return out_.size() - outPos_ >= want;
        } else if (result != Z_OK) {
            return fail("the recording is damaged (compressed data: " +
                        std::string(stream->msg ? stream->msg : "invalid") + ")");
        }
    }
    return true;
}

// The data ran out inside an event. A segment cut short ends where the session was killed, as a rule
// inside an event: the whole events before it are the recording. A segment that ended in order never
// ends inside an event.
bool RecordReader::endsInsideEvent() {
    // An error already set means that fill() found damage, which outweighs the cut; fail() then
    // keeps that first message. Otherwise the reader ends with no error, and the false returned
    // here makes next() drop the incomplete event.
    if (cutShort_ && error_.empty()) {
        ended_ = true;
        return false;
    }
    return fail("the recording is damaged (it ends inside an event)");
}

bool RecordReader::byte(uint8_t& out) {
    if (!fill(1)) return endsInsideEvent();
    out = out_[outPos_++];
    return true;
}

bool RecordReader::varint(uint64_t& out) {
    // Seven bits a byte, lowest group first, with bit 7 set while more follow. AC 02 gives 2Ch +
    // (2 << 7) = 44 + 256 = 300. The loop allows ten bytes, as many as 64 bits need; if the tenth
    // still has bit 7 set, the number is refused.
    out = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        uint8_t b = 0;
        if (!byte(b)) return false;
        out |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return true;
    }
    return fail("the recording is damaged (a number too long)");
}

bool RecordReader::signedVarint(int64_t& out) {
    uint64_t raw;
    if (!varint(raw)) return false;
    // The sign sits in bit 0, so that small negative numbers stay short: raw 4 is 2, and raw 3 is
    // 1 ^ -1 = -2.
    out = static_cast<int64_t>(raw >> 1) ^ -static_cast<int64_t>(raw & 1);
    return true;
}

// A number that must lie within [lowest, highest], the range the recorder writes for that field.
bool RecordReader::number(int64_t& out, int64_t lowest, int64_t highest, const char* what) {
    // out is written before the range is judged, so after a false result it may hold a value
    // outside the range and must not be used.
    if (!signedVarint(out)) return false;
    if (out < lowest || out > highest) return fail(std::string("the recording is damaged (") + what + ")");
    return true;
}

// A wait moved the clock of the run: it may not pass the limit (byUs is already within it).
bool RecordReader::clockMoves(int64_t byUs) {
    // The clock belongs to one run: next() sets it to the start clock of each segment, and the
    // waits that follow add to it. The limit thus holds for start and waits together, which no
    // check of a single field could ensure.
    clockUs_ += byUs;
    if (clockUs_ > recordClockLimitUs)
        return fail("the recording is damaged (its clock runs past its limit)");
    return true;
}

bool RecordReader::bytes(size_t count, std::vector<uint8_t>& out) {
    // The length is judged before fill() is asked for it, so a damaged count cannot make the
    // reader buffer more than 8 MiB for one block.
    if (count > 8u << 20) return fail("the recording is damaged (a block too long)");
    if (!fill(count)) return endsInsideEvent();
    // outPos_ is read only after fill(), which may have moved the unparsed bytes to the front of
    // out_.
    out.assign(out_.begin() + static_cast<std::ptrdiff_t>(outPos_),
               out_.begin() + static_cast<std::ptrdiff_t>(outPos_ + count));
    outPos_ += count;
    return true;
}

bool RecordReader::string(std::string& out) {
    uint64_t length;
    if (!varint(length)) return false;
    // Checked as a 64-bit value before the cast to size_t, which could otherwise cut a huge length
    // down to a small one. The text is raw bytes without a terminator and may contain zeros.
    if (length > longestString) return fail("the recording is damaged (a text too long)");
    std::vector<uint8_t> raw;
    if (!bytes(static_cast<size_t>(length), raw)) return false;
    out.assign(raw.begin(), raw.end());
    return true;
}

bool RecordReader::next(RecordEvent& event) {
    if (ended_) return false;
    // No data at the start of an event is the regular end of the recording. If fill() failed
    // because of damage instead, it has already stored the error, so nothing is added here.
    if (!fill(1)) {
        ended_ = true;
        return false;
    }
    // Clears what the caller's event held, so fields that a tag does not use read as zero or
    // empty. After a false result the event may be partly filled.
    event = RecordEvent{};
    uint8_t tag = out_[outPos_++];
    event.tag = static_cast<RecordTag>(tag);
    constexpr int64_t int32Lowest = INT32_MIN, int32Highest = INT32_MAX, uint32Highest = UINT32_MAX;
    int64_t* n = event.n;
    switch (event.tag) {
    case RecordTag::segment: {
        // Counts runs from the start of the recording; seekSegment() relies on it.
        ++segments_;
        uint64_t count;
        if (!string(event.text) || !varint(count)) return false;
        // The count is judged before resize(), so a damaged number is refused and not turned into
        // an allocation.
        if (count > mostItems) return fail("the recording is damaged (too many arguments)");
        event.args.resize(static_cast<size_t>(count));
        for (std::string& arg : event.args)
            if (!string(arg)) return false;
        if (!number(n[0], 0, recordClockLimitUs, "the start clock of a run") ||
            !number(n[1], 0, 1, "a program run") || !varint(count))
            return false;
        clockUs_ = n[0];
        if (count > mostItems) return fail("the recording is damaged (too many files)");
        event.files.resize(static_cast<size_t>(count));
        for (RecordFileEntry& file : event.files) {
            int64_t size, hash, hasContent;
            if (!string(file.name) || !number(size, 0, uint32Highest, "a file size") ||
                !signedVarint(file.modified) || !number(hash, 0, uint32Highest, "a file's checksum") ||
                !number(hasContent, 0, 1, "a file's contents"))
                return false;
            // The snapshot lists the data files of a game folder: 8.3 names, never a program.
            if (!dosIsShortName(file.name.c_str()) || dosIsProgramName(file.name.c_str()))
                return fail("the recording is damaged (a file of the game folder named " +
                            recordQuoted(file.name) + ")");
            file.size = static_cast<uint32_t>(size);
            file.hash = static_cast<uint32_t>(hash);
            file.hasContent = hasContent != 0;
            // Without contents the size and hash still describe the file, but no bytes follow in
            // the recording, so reading any here would shift every later field.
            if (!file.hasContent) continue;
            if (size > recordContentLimit) return fail("the recording is damaged (a file's contents)");
            if (!bytes(file.size, file.content)) return false;
            // Ties the kept bytes to the hash stored with the entry, so the two cannot disagree
            // once the event is handed out.
            if (recordHash(file.content.data(), file.content.size()) != file.hash)
                return fail("the recording is damaged (a file's contents)");
        }
        return true;
    }
    case RecordTag::wait:
        // The && chain reads the fields in the order they are stored and stops at the first bad
        // one. The clock moves only after all three have passed.
        return number(n[0], 0, 4, "a wait") && number(n[1], 0, 1, "a wait") &&
               number(n[2], 0, recordClockLimitUs, "a wait") && clockMoves(n[2]);
    case RecordTag::waitRun:
        // Key reads are never in a run: the recorder flushes after each one, which ends the run.
        if (!number(n[0], 0, 4, "a run of waits") ||
            !number(n[1], 2, recordLongestWaitRun, "a run of waits") ||
            !number(n[2], 0, recordClockLimitUs, "a run of waits"))
            return false;
        if (n[0] == static_cast<int64_t>(RecordedWait::keyRead))
            return fail("the recording is damaged (a run of waits)");
        return clockMoves(n[2]);
    case RecordTag::key:
        return number(n[0], 0, 255, "a key byte") && number(n[1], 0, 255, "a key byte");
    case RecordTag::gamePort:
        if (!number(n[0], 0, 1, "a game-port reading")) return false;
        for (int i = 1; i <= 4; ++i)
            if (!number(n[i], 0, uint32Highest, "a game-port reading")) return false;
        return number(n[5], 0, 255, "a game-port reading");
    case RecordTag::quit:
    case RecordTag::consoleClear:
        return true;
    case RecordTag::time:
        return number(n[0], 0, uint32Highest, "a PC time");
    case RecordTag::display:
        return number(n[0], 0, 1, "a display");
    case RecordTag::exit:
        return number(n[0], int32Lowest, int32Highest, "an exit status");
    case RecordTag::find:
        if (!number(n[0], int32Lowest, int32Highest, "a directory answer") ||
            !number(n[1], 0, 65535, "a directory answer") || !number(n[2], 0, 65535, "a directory answer") ||
            !number(n[3], 0, uint32Highest, "a directory answer") ||
            !number(n[4], int32Lowest, int32Highest, "a directory answer") || !string(event.text))
            return false;
        // A file found has an 8.3 name (the program may open it); no file found, no name.
        if (n[0] == 0 ? !dosIsShortName(event.text.c_str()) : !event.text.empty())
            return fail("the recording is damaged (a directory answer named " + recordQuoted(event.text) +
                        ")");
        return true;
    case RecordTag::dac:
        // The upper bound of the count depends on the first entry, so the range stays within the
        // 256 entries: from entry 250 at most 6 may follow, which take 18 bytes at three per
        // entry.
        if (!number(n[0], 0, 255, "a DAC upload's range") ||
            !number(n[1], 1, 256 - n[0], "a DAC upload's range"))
            return false;
        return bytes(static_cast<size_t>(n[1] * 3), event.data);
    case RecordTag::frame:
    case RecordTag::shown:
        // Each version has its own way of holding the frames: the other's is damage. The recorder numbers
        // a frame by the run's clock, which stays within the clock's limit.
        if ((event.tag == RecordTag::frame) != (version_ == 1)) break;
        if (!number(n[0], 0, static_cast<int64_t>(displayFrameAt(recordClockLimitUs)), "a frame number"))
            return false;
        if (event.tag == RecordTag::shown &&
            (!number(n[1], 0, recordFrameLongestUs - 1, "a time in a frame") ||
             !number(n[2], 0, 1, "a frame shown")))
            return false;
        // A frame shown unchanged carries no pixels, so event.data stays empty and whoever replays
        // it has to keep the picture from before.
        if (event.tag == RecordTag::shown && n[2] == 0) return true;
        return bytes(screenBytes, event.data);
    case RecordTag::textPlace:
        // Older versions say nothing of where text went: all of it counts as on the screen.
        if (version_ < recordFirstTextPlaceVersion) break;
        return number(n[0], 0, 1, "where text went") && number(n[1], 0, 2, "where text went");
    case RecordTag::console:
        return number(n[0], int32Lowest, int32Highest, "a console colour") && string(event.text);
    case RecordTag::output:
        return string(event.text);
    case RecordTag::fileWrite: {
        int64_t kept;
        // n[0] is the full size of the file and n[1] its hash, while kept says how many bytes
        // really follow. It may be smaller than n[0] but never larger, nor above
        // recordFileWriteLimit, so data can be shorter than the file.
        if (!string(event.text) || !number(n[0], 0, uint32Highest, "a file write") ||
            !number(n[1], 0, uint32Highest, "a file write") ||
            !number(kept, 0, std::min<int64_t>(n[0], recordFileWriteLimit), "a file write"))
            return false;
        return bytes(static_cast<size_t>(kept), event.data);
    }
    case RecordTag::exec: {
        uint64_t count;
        if (!number(n[0], 0, 1, "an exec") || !varint(count)) return false;
        if (count > mostItems) return fail("the recording is damaged (too many arguments)");
        event.args.resize(static_cast<size_t>(count));
        for (std::string& arg : event.args)
            if (!string(arg)) return false;
        return true;
    }
    }
    // Reached by tags that match no case and by those refused with break because of the version.
    // Without a known layout the length of the event is unknown too, so reading cannot go on
    // behind it.
    char text[80];
    std::snprintf(text, sizeof text, "the recording is damaged (unknown event %02x)", tag);
    return fail(text);
}

bool RecordReader::seekSegment(int index, RecordEvent& header) {
    // index counts from 0 over the whole recording, while segments_ has already counted the header
    // just read, hence the + 1. Reading only goes forward: a run already passed is not found, and
    // the search then uses up the recording. The events skipped are still checked, so damage
    // before the run also ends in false.
    while (next(header))
        if (header.tag == RecordTag::segment && segments_ == index + 1) return true;
    return false;
}

std::string recordEventText(const RecordEvent& e) {
    // Lines built with snprintf() are cut at 255 characters, which can shorten a long name. Texts
    // of free length, such as console output and arguments, are joined as std::string instead and
    // stay whole.
    char line[256];
    switch (e.tag) {
    case RecordTag::segment: {
        std::string text = "run ";
        text += recordQuoted(e.text);
        for (const std::string& arg : e.args) {
            text += ' ';
            text += recordQuoted(arg);
        }
        text += e.n[1] ? " (continued after a failed exec)" : "";
        text += ", clock " + std::to_string(e.n[0]) + " us, " + std::to_string(e.files.size()) + " files";
        for (const RecordFileEntry& f : e.files) {
            std::snprintf(line, sizeof line, "\n    %-12s %8u bytes  hash %08x%s", f.name.c_str(), f.size,
                          f.hash, f.hasContent ? "  (contents kept)" : "");
            text += line;
        }
        return text;
    }
    case RecordTag::wait:
        return std::string("wait (") + recordWaitKindName(e.n[0]) + ") +" + std::to_string(e.n[2]) + " us" +
               (e.n[1] ? ", to its deadline" : "");
    case RecordTag::waitRun:
        return std::to_string(e.n[1]) + " waits (" + recordWaitKindName(e.n[0]) + ") to their deadlines, +" +
               std::to_string(e.n[2]) + " us";
    case RecordTag::key:
        // The character is added only when the second byte is not 0. The temporary string behind
        // c_str() lives until the end of the full expression, so it is still valid while
        // snprintf() reads it.
        std::snprintf(
            line, sizeof line, "key byte %02llx%s", static_cast<unsigned long long>(e.n[0] & 0xFF),
            e.n[1] ? (" character " + recordQuoted(std::string(1, static_cast<char>(e.n[1])))).c_str() : "");
        return line;
    case RecordTag::gamePort:
        std::snprintf(line, sizeof line, "game port %s axes %lld %lld %lld %lld buttons %02llx",
                      e.n[0] ? "present" : "absent", static_cast<long long>(e.n[1]),
                      static_cast<long long>(e.n[2]), static_cast<long long>(e.n[3]),
                      static_cast<long long>(e.n[4]), static_cast<unsigned long long>(e.n[5] & 0xFF));
        return line;
    case RecordTag::quit:
        return "orderly end (window closed or a signal)";
    case RecordTag::time:
        return "PC time " + std::to_string(e.n[0]);
    case RecordTag::find:
        // Any value but 0 means that nothing was found, and the remaining fields are then not
        // shown.
        if (e.n[0] != 0) return "directory search: no more files";
        std::snprintf(line, sizeof line, "directory search: %s, %lld bytes, time %04llx date %04llx",
                      e.text.c_str(), static_cast<long long>(e.n[3]), static_cast<unsigned long long>(e.n[1]),
                      static_cast<unsigned long long>(e.n[2]));
        return line;
    case RecordTag::display:
        return e.n[0] ? "display available" : "no display";
    case RecordTag::dac:
        return "DAC upload " + std::to_string(e.n[1]) + " entries from " + std::to_string(e.n[0]);
    case RecordTag::frame:
        return "frame " + std::to_string(e.n[0]) + " changed";
    case RecordTag::shown:
        return "frame " + std::to_string(e.n[0]) + " shown, " + std::to_string(e.n[1]) + " us into it" +
               (e.n[2] != 0 ? "" : ", the frame unchanged");
    case RecordTag::textPlace: {
        static const char* const Places[] = {"the screen", "a terminal", "nowhere"};
        // The index is checked here as well, because an event need not have come through next(),
        // which limits it to 0-2. A value outside that range shows as "nowhere" and does not read
        // past the table.
        return std::string(e.n[0] == 0 ? "console text" : "standard output") + " goes to " +
               Places[e.n[1] >= 0 && e.n[1] <= 2 ? e.n[1] : 2];
    }
    case RecordTag::console:
        return "console colour " + std::to_string(e.n[0]) + " " + recordQuoted(e.text);
    case RecordTag::consoleClear:
        return "console clear";
    case RecordTag::output:
        return "standard output " + recordQuoted(e.text);
    case RecordTag::fileWrite:
        std::snprintf(line, sizeof line, "file written %s, %lld bytes, hash %08llx", e.text.c_str(),
                      static_cast<long long>(e.n[0]), static_cast<unsigned long long>(e.n[1] & 0xFFFFFFFF));
        return line;
    case RecordTag::exec: {
        std::string text = e.n[0] ? "exec refused" : "exec";
        for (const std::string& arg : e.args) {
            text += ' ';
            text += recordQuoted(arg);
        }
        return text;
    }
    case RecordTag::exit:
        return "exit status " + std::to_string(e.n[0]);
    }
    // Reached when the tag is none of the cases above, for example in an event that next() refused
    // as unknown.
    return "?";
}
