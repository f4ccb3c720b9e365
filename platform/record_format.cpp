// Session recordings: the file format and its reader.
#include "platform/record_format.h"

#include "platform/backend.h"
#include "platform/display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <zlib.h>

// ---- Common pieces -------------------------------------------------------------------------------------

uint32_t recordHash(const uint8_t* data, size_t size, uint32_t seed) {
    // Each byte is xored in before the multiply, which wraps modulo 2^32. Because seed is the
    // starting state, data hashed in pieces, each result passed on as the next seed, gives the
    // same value as one call over the whole. A size of 0 returns seed.
    uint32_t hash = seed;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

namespace {

// The longest text and list a sound recording holds: they bound what a damaged or hostile file can make
// the reader allocate.
constexpr uint64_t longestString = recordLongestText;
constexpr uint64_t mostItems = recordMostItems;

} // namespace

bool recordReadFile(const char* path, std::vector<uint8_t>& out, size_t limit) {
    // When the file cannot be opened, out keeps its old contents, since it is cleared only
    // afterwards.
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    out.clear();
    uint8_t buffer[16384];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        out.insert(out.end(), buffer, buffer + count);
        // Tested after the append, so a file over the limit still returns true but leaves out
        // longer than limit, by at most one buffer. The caller can tell by the size.
        if (out.size() > limit) break;
    }
    std::fclose(file);
    return true;
}

const char* recordWaitKindName(int64_t kind) {
    switch (static_cast<WaitKind>(kind)) {
    case WaitKind::time:
        return "delay";
    case WaitKind::frame:
        return "frame";
    case WaitKind::keyRead:
        return "key read";
    case WaitKind::peek:
        return "peek";
    case WaitKind::poll:
        return "poll";
    }
    return "?";
}

std::string recordQuoted(const std::string& text) {
    std::string out = "\"";
    // Taken as unsigned so that bytes from 0x80 up compare as large values and print as two hex
    // digits; 0xE9 becomes \xe9.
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
    // The inflate state exists only between inflateInit and inflateEnd, whereas the z_stream
    // itself lives from open() on, hence two separate releases.
    if (streamOpen_) inflateEnd(static_cast<z_stream*>(stream_));
    delete static_cast<z_stream*>(stream_);
}

bool RecordReader::fail(const std::string& message) {
    // The first message wins. A cause found deep in fill(), such as damaged compressed data,
    // survives the vaguer message its caller then passes.
    if (error_.empty()) error_ = message;
    ended_ = true;
    return false;
}

bool RecordReader::open(const std::string& path) {
    if (!recordReadFile(path.c_str(), file_, SIZE_MAX)) return fail("cannot read " + path);
    // The size test comes first because both the comparison and the version bytes need the 8-byte
    // header to be there.
    if (file_.size() < 8 || std::memcmp(file_.data(), recordMagic, sizeof recordMagic) != 0)
        return fail(path + " is not a session recording");
    // The version is stored low byte first: bytes 02 01 read as 0x0102, or 258.
    uint16_t version = static_cast<uint16_t>(file_[6] | file_[7] << 8);
    if (version != recordFormatVersion)
        return fail(path + " is a recording of format version " + std::to_string(version) +
                    "; this build reads version " + std::to_string(recordFormatVersion));
    filePos_ = 8;
    stream_ = new z_stream{};
    return true;
}

// Inflates until at least want bytes wait unparsed, or the file ends.
bool RecordReader::fill(size_t want) {
    auto* stream = static_cast<z_stream*>(stream_);
    if (stream == nullptr) return false;
    // Parsed bytes are dropped only once they make up half the buffer, so the rest is not moved
    // for every small read. With 40000 of 65536 bytes parsed, the remaining 25536 move to the
    // front.
    if (outPos_ > 0 && outPos_ >= out_.size() / 2) {
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outPos_));
        outPos_ = 0;
    }
    while (out_.size() - outPos_ < want) {
        // The file may hold several zlib streams one after another. When one has ended and bytes
        // remain, the next is started here, and callers see one continuous run of events.
        if (!streamOpen_) {
            if (filePos_ >= file_.size()) return false;
            *stream = z_stream{};
            if (inflateInit(stream) != Z_OK) return fail("out of memory");
            streamOpen_ = true;
        }
        uint8_t buffer[65536];
        stream->next_in = file_.data() + filePos_;
        // zlib counts input in a uInt, which can be narrower than size_t, so one call is offered
        // at most 1 GiB; the loop offers the rest.
        stream->avail_in = static_cast<uInt>(std::min<size_t>(file_.size() - filePos_, 1u << 30));
        stream->next_out = buffer;
        stream->avail_out = sizeof buffer;
        int result = inflate(stream, Z_NO_FLUSH);
        // Taken from where inflate stopped, not from what it was offered, so that a following
        // stream begins at its exact first byte.
        filePos_ = static_cast<size_t>(stream->next_in - file_.data());
        out_.insert(out_.end(), buffer, buffer + (sizeof buffer - stream->avail_out));
        if (result == Z_STREAM_END) {
            inflateEnd(stream);
            // The loop goes on: if want is not met yet, the next pass opens the following stream
            // or finds the end of the file.
            streamOpen_ = false;
        } else if (result == Z_BUF_ERROR ||
                   (result == Z_OK && stream->avail_out != 0 && filePos_ >= file_.size())) {
            // The file ends inside a segment: a session that was cut short; what was flushed is readable.
            cutShort_ = true;
            inflateEnd(stream);
            streamOpen_ = false;
            // Moving to the end makes later calls return false at the top of the loop instead of
            // starting a new stream on leftover bytes.
            filePos_ = file_.size();
            return out_.size() - outPos_ >= want;
        } else if (result != Z_OK) {
            // streamOpen_ stays set here, so the destructor frees the inflate state.
            return fail("the recording is damaged (compressed data: " +
                        std::string(stream->msg ? stream->msg : "invalid") + ")");
        }
    }
    return true;
}

bool RecordReader::byte(uint8_t& out) {
    // Callers are already inside an event, so running out of bytes is damage here; next() handles
    // an end between events itself.
    if (!fill(1)) return fail("the recording is damaged (it ends inside an event)");
    out = out_[outPos_++];
    return true;
}

bool RecordReader::varint(uint64_t& out) {
    out = 0;
    // Seven bits per byte, lowest group first, with the high bit set while more follow: AC 02
    // gives 0x2C + (2 << 7) = 300. Ten bytes are the most accepted.
    for (int shift = 0; shift < 64; shift += 7) {
        uint8_t b;
        if (!byte(b)) return false;
        out |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return true;
    }
    return fail("the recording is damaged (a number too long)");
}

bool RecordReader::signedVarint(int64_t& out) {
    uint64_t raw;
    if (!varint(raw)) return false;
    // The sign sits in the lowest bit so that small negative numbers stay short: raw 0, 1, 2, 3
    // give 0, -1, 1, -2.
    out = static_cast<int64_t>(raw >> 1) ^ -static_cast<int64_t>(raw & 1);
    return true;
}

bool RecordReader::bytes(size_t count, std::vector<uint8_t>& out) {
    // Checked before fill(), so a damaged length cannot make it inflate and buffer more than 8 MiB
    // for one block.
    if (count > 8u << 20) return fail("the recording is damaged (a block too long)");
    if (!fill(count)) return fail("the recording is damaged (it ends inside an event)");
    // The iterators are taken after fill(), which may shift or reallocate out_.
    out.assign(out_.begin() + static_cast<std::ptrdiff_t>(outPos_),
               out_.begin() + static_cast<std::ptrdiff_t>(outPos_ + count));
    outPos_ += count;
    return true;
}

bool RecordReader::string(std::string& out) {
    uint64_t length;
    if (!varint(length)) return false;
    // Checked while still 64 bits wide, before the cast to size_t could shorten it.
    if (length > longestString) return fail("the recording is damaged (a text too long)");
    std::vector<uint8_t> raw;
    if (!bytes(static_cast<size_t>(length), raw)) return false;
    out.assign(raw.begin(), raw.end());
    return true;
}

bool RecordReader::next(RecordEvent& event) {
    if (ended_) return false;
    // Running out exactly between events is the normal end and sets no error. A recording cut
    // short there ends the same way, with cutShort_ telling the difference.
    if (!fill(1)) {
        ended_ = true;
        return false;
    }
    // Cleared so that no text, list or number of the previous event shows through in a caller's
    // reused object.
    event = RecordEvent{};
    uint8_t tag = out_[outPos_++];
    event.tag = static_cast<RecordTag>(tag);
    // Reads count signed numbers into n[0] onwards; the order in the file is the order of the
    // indexes.
    auto numbers = [&](int count) {
        for (int i = 0; i < count; ++i)
            if (!signedVarint(event.n[i])) return false;
        return true;
    };
    switch (event.tag) {
    case RecordTag::segment: {
        // Counted as soon as the tag is read; seekSegment relies on the count including the
        // segment just returned.
        ++segments_;
        uint64_t count;
        if (!string(event.text) || !varint(count)) return false;
        if (count > mostItems) return fail("the recording is damaged (too many arguments)");
        event.args.resize(static_cast<size_t>(count));
        for (std::string& arg : event.args)
            if (!string(arg)) return false;
        // n[0] is the clock in microseconds, and a nonzero n[1] marks a run continued after a
        // failed exec. count is then reused for the file list.
        if (!numbers(2) || !varint(count)) return false;
        if (count > mostItems) return fail("the recording is damaged (too many files)");
        event.files.resize(static_cast<size_t>(count));
        for (RecordFileEntry& file : event.files) {
            int64_t size, modified, hash, hasContent;
            if (!string(file.name) || !signedVarint(size) || !signedVarint(modified) || !signedVarint(hash) ||
                !signedVarint(hasContent))
                return false;
            // Range-checked before narrowing to 32 bits, where a bad size would otherwise wrap
            // into a plausible one.
            if (size < 0 || size > UINT32_MAX) return fail("the recording is damaged (a file size)");
            file.size = static_cast<uint32_t>(size);
            file.modified = modified;
            file.hash = static_cast<uint32_t>(hash);
            file.hasContent = hasContent != 0;
            // The size limit is tested first, so an oversized entry is refused without reading its
            // contents.
            if (file.hasContent && (size > recordContentLimit || !bytes(file.size, file.content)))
                return fail("the recording is damaged (a file's contents)");
        }
        return true;
    }
    case RecordTag::wait:
        if (!numbers(3)) return false;
        // n[0] is the wait kind, n[1] whether it reached its deadline, n[2] the microseconds it
        // took.
        if (event.n[0] < 0 || event.n[0] > 4 || event.n[1] < 0 || event.n[1] > 1 || event.n[2] < 0)
            return fail("the recording is damaged (a wait)");
        return true;
    case RecordTag::waitRun:
        if (!numbers(3)) return false;
        // Here n[1] is the number of waits, at least 2; a single wait has its own event.
        if (event.n[0] < 0 || event.n[0] > 4 || event.n[1] < 2 || event.n[2] < 0)
            return fail("the recording is damaged (a run of waits)");
        return true;
    case RecordTag::key:
        return numbers(2);
    case RecordTag::gamePort:
        return numbers(6);
    case RecordTag::quit:
    case RecordTag::consoleClear:
        return true;
    case RecordTag::time:
    case RecordTag::display:
    case RecordTag::exit:
        return numbers(1);
    case RecordTag::find:
        return numbers(5) && string(event.text);
    case RecordTag::dac:
        if (!numbers(2)) return false;
        // First entry and count must stay within the 256 DAC entries: 250 with 6 passes, 250 with
        // 7 does not.
        if (event.n[0] < 0 || event.n[1] <= 0 || event.n[0] + event.n[1] > 256)
            return fail("the recording is damaged (a DAC upload's range)");
        // Three bytes per entry, so a full upload of 256 carries 768.
        return bytes(static_cast<size_t>(event.n[1] * 3), event.data);
    case RecordTag::frame:
        return numbers(1) && bytes(screenBytes, event.data);
    case RecordTag::console:
        return numbers(1) && string(event.text);
    case RecordTag::output:
        return string(event.text);
    case RecordTag::fileWrite: {
        int64_t kept;
        if (!string(event.text) || !numbers(2) || !signedVarint(kept)) return false;
        // kept is the number of content bytes that follow; n[0] is the written file's size and
        // n[1] its hash.
        if (kept < 0 || kept > recordFileWriteLimit) return fail("the recording is damaged (a file write)");
        return bytes(static_cast<size_t>(kept), event.data);
    }
    case RecordTag::exec: {
        uint64_t count;
        if (!numbers(1) || !varint(count)) return false;
        if (count > mostItems) return fail("the recording is damaged (too many arguments)");
        event.args.resize(static_cast<size_t>(count));
        for (std::string& arg : event.args)
            if (!string(arg)) return false;
        return true;
    }
    }
    char text[80];
    // Events carry no overall length, so an unknown one cannot be skipped and reading has to stop.
    std::snprintf(text, sizeof text, "the recording is damaged (unknown event %02x)", tag);
    return fail(text);
}

bool RecordReader::seekSegment(int index, RecordEvent& header) {
    while (next(header))
        if (header.tag == RecordTag::segment && segments_ == index + 1) return true;
    return false;
}

std::string recordEventText(const RecordEvent& e) {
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
            // snprintf cuts the entry to the size of line, so a very long name is shortened rather
            // than overrunning it.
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
        // The temporary string behind c_str() lives until the end of this full expression, so its
        // pointer holds during the call. An n[1] of 0 means the key gave no character.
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
    case RecordTag::console:
        return "console colour " + std::to_string(e.n[0]) + " " + recordQuoted(e.text);
    case RecordTag::consoleClear:
        return "console clear";
    case RecordTag::output:
        return "standard output " + recordQuoted(e.text);
    case RecordTag::fileWrite:
        // The hash was read as a signed number; the mask keeps a negative one from printing as
        // sixteen digits.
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
    // Reached when the tag matches no case, as in an event not filled by next().
    return "?";
}
