// CHECK.DAT: its two records, the checksum pass and the rules that judge a file against its entry. Shared
// by the front-end's self-test and by the data-file tool that writes CHECK.DAT, so both compute the same
// values and give the same verdicts. Needs nothing but the C library's streams.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/dos_rules.h"

static_assert(std::endian::native == std::endian::little,
              "CHECK.DAT records are kept as laid out in the file");

// The two fixed constants of productHash. The tool and the front-end must agree on them; changing either
// makes every CHECK.DAT written before fail its test.
constexpr uint32_t productHashSeed = 0x7A3C1F05u;
constexpr uint32_t productHashAddend = 0x3D2B9A71u;

#pragma pack(push, 1)
// The 16-byte header at offset 0.
struct CheckHeader {
    uint16_t entryCount;  // entries that follow
    uint32_t fileLength;  // length of CHECK.DAT, header included
    uint32_t byteSum;     // the checksums of CHECK.DAT from offset 16 to its end
    uint32_t productHash; // the product hash of those same bytes (addChecksumByte)
    uint16_t crc;         // the CRC-16/XMODEM of those same bytes
};

// One listed file (31 bytes), the entries following the header in file order.
struct CheckEntry {
    char fileName[13];    // 8.3 name, zero-terminated, in the current directory
    uint32_t fileLength;  // size as the directory lists it
    uint16_t fileTime;    // DOS time of the last write: hour * 2048 + minute * 32 + second / 2
    uint16_t fileDate;    // DOS date: (year - 1980) * 512 + month * 32 + day
    uint32_t byteSum;     // the checksums of the whole content
    uint32_t productHash; // the product hash of the whole content (addChecksumByte)
    uint16_t crc;         // the CRC-16/XMODEM of the whole content
};
#pragma pack(pop)

static_assert(sizeof(CheckHeader) == 16);
static_assert(offsetof(CheckHeader, fileLength) == 2 && offsetof(CheckHeader, byteSum) == 6);
static_assert(offsetof(CheckHeader, productHash) == 10 && offsetof(CheckHeader, crc) == 14);
static_assert(sizeof(CheckEntry) == 31);
static_assert(offsetof(CheckEntry, fileLength) == 13 && offsetof(CheckEntry, fileTime) == 17);
static_assert(offsetof(CheckEntry, fileDate) == 19 && offsetof(CheckEntry, byteSum) == 21);
static_assert(offsetof(CheckEntry, productHash) == 25 && offsetof(CheckEntry, crc) == 29);

constexpr long checkTableOffset = sizeof(CheckHeader);

// What one checksum pass yields.
struct FileChecksums {
    uint16_t crc;
    uint32_t byteSum;
    uint32_t productHash;
    friend bool operator==(const FileChecksums&, const FileChecksums&) = default;
};

constexpr FileChecksums initialChecksums() {
    return {0, 0, productHashSeed};
}

// Takes one more byte into the three checksums: the product hash, the byte sum (both modulo 2^32) and a
// CRC-16/XMODEM (polynomial 0x1021, start 0, most significant bit first, no reflection, no final XOR).
constexpr void addChecksumByte(FileChecksums& sums, uint8_t byte) {
    sums.productHash = sums.productHash * byte + productHashAddend;
    sums.byteSum += byte;
    uint16_t crc = static_cast<uint16_t>(sums.crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    sums.crc = crc;
}

// One pass from the stream's position to its end, read in blocks. The pass takes the end of the file as
// one more byte 0xFF (the C library's -1 of the read that found nothing left), so every pass covers the
// content and one trailing 0xFF (the values in CHECK.DAT include it). A read error ends the pass as well;
// the caller sees it in ferror. A stream already at its end or in error yields the initial values.
inline FileChecksums computeChecksums(std::FILE* stream) {
    FileChecksums sums = initialChecksums();
    if (std::feof(stream) || std::ferror(stream)) return sums;
    uint8_t block[16384];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, stream);
        for (size_t i = 0; i < got; ++i)
            addChecksumByte(sums, block[i]);
        if (got < sizeof block) break;
    }
    addChecksumByte(sums, 0xFF);
    return sums;
}

// The checksums a pass over these bytes yields (trailing 0xFF included).
constexpr FileChecksums checksumsOfContent(const uint8_t* bytes, size_t size) {
    FileChecksums sums = initialChecksums();
    for (size_t i = 0; i < size; ++i)
        addChecksumByte(sums, bytes[i]);
    addChecksumByte(sums, 0xFF);
    return sums;
}

constexpr FileChecksums checksumsOf(const CheckHeader& header) {
    return {header.crc, header.byteSum, header.productHash};
}
constexpr FileChecksums checksumsOf(const CheckEntry& entry) {
    return {entry.crc, entry.byteSum, entry.productHash};
}

// ---- Names ----------------------------------------------------------------------------------------------

// Whether a CHECK.DAT entry's name can name a listed file at all: an 8.3 name (1-8 characters, optionally a
// '.' and 1-3 more) of the characters DOS allows, looked up as that exact name, case-insensitively. Any
// other name, a wildcard ("*", "?ICS.DAT"), a path, "." or "..", a long name, is "Unable to read." without
// a look at the disk: the self-test and the data-file tool both judge names by this one rule.
constexpr bool isCheckableName(const char* name) {
    return dosIsShortName(name);
}

// ---- Verdicts ---------------------------------------------------------------------------------------------

enum class ReferenceVerdict { passed, dataIncorrect, lengthIncorrect };

// The reference file passes when the checksums of its table and its length both match its header; wrong
// checksums are reported before a wrong length.
constexpr ReferenceVerdict judgeReference(const CheckHeader& header, const FileChecksums& computed,
                                          uint32_t openLength) {
    if (computed != checksumsOf(header)) return ReferenceVerdict::dataIncorrect;
    if (openLength != header.fileLength) return ReferenceVerdict::lengthIncorrect;
    return ReferenceVerdict::passed;
}

// What the directory search and the checksum pass found out about one listed file.
struct EntryObservation {
    bool found;         // the directory search found the name
    uint32_t size;      // the directory's size, time and date (when found)
    uint16_t dosTime;   //
    uint16_t dosDate;   //
    bool read;          // the file opened and its pass ran to the end without a read error
    FileChecksums sums; // that pass (when read)
};

enum class EntryVerdict { passed, unreadable, dataIncorrect, lengthIncorrect, dateTimeIncorrect };

// A difference wins over unreadability, and among the differences the first that applies is reported: the
// content, then the length, then the time and date. A file that could not be found or read (not even to
// its end) is only unreadable: nothing says it is damaged.
constexpr EntryVerdict judgeEntry(const CheckEntry& entry, const EntryObservation& seen) {
    if (seen.read && seen.sums != checksumsOf(entry)) return EntryVerdict::dataIncorrect;
    if (seen.found && seen.size != entry.fileLength) return EntryVerdict::lengthIncorrect;
    if (seen.found && (seen.dosTime != entry.fileTime || seen.dosDate != entry.fileDate))
        return EntryVerdict::dateTimeIncorrect;
    if (!seen.found || !seen.read) return EntryVerdict::unreadable;
    return EntryVerdict::passed;
}

// The words of a verdict as the self-test prints them: a lead-in in its own colour ("Failed! " for a
// difference, nothing otherwise), then the finding. `kortool check verify` prints the two on one line.
struct VerdictWords {
    const char* lead;
    const char* finding;
};
constexpr VerdictWords verdictWords(EntryVerdict verdict) {
    switch (verdict) {
    case EntryVerdict::passed:
        return {"", "Passed."};
    case EntryVerdict::unreadable:
        return {"", "Unable to read."};
    case EntryVerdict::dataIncorrect:
        return {"Failed! ", "File data incorrect."};
    case EntryVerdict::lengthIncorrect:
        return {"Failed! ", "File length incorrect."};
    case EntryVerdict::dateTimeIncorrect:
        return {"Failed! ", "File date/time incorrect."};
    }
    return {"", ""};
}
constexpr VerdictWords verdictWords(ReferenceVerdict verdict) {
    switch (verdict) {
    case ReferenceVerdict::passed:
        return {"", "Passed."};
    case ReferenceVerdict::dataIncorrect:
        return {"Failed test! ", "File data incorrect."};
    case ReferenceVerdict::lengthIncorrect:
        return {"Failed test! ", "File length incorrect."};
    }
    return {"", ""};
}

constexpr bool isFailure(EntryVerdict verdict) {
    return verdict != EntryVerdict::passed && verdict != EntryVerdict::unreadable;
}
