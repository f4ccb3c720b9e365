// The checksum pass of CHECK.DAT and the rules that judge a listed file.
#include "integrity/checksums.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A scratch stream holding bytes, positioned at its start.
struct TempStream {
    // The member initialiser runs before the constructor body, so the stream is already open when
    // the bytes are written. A tmpfile stream is removed on closing, which leaves nothing for the
    // tests to clean up.
    std::FILE* file = std::tmpfile();
    explicit TempStream(const Bytes& bytes) {
        // An empty vector may hand out a null data pointer, so the write is skipped for it.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
    }
    ~TempStream() { std::fclose(file); }
};

// Folds in exactly the given bytes with no 0xFF after them, which makes it the yardstick for what
// computeChecksums adds on its own.
FileChecksums overBytes(const Bytes& bytes) {
    FileChecksums sums = initialChecksums();
    for (uint8_t b : bytes)
        addChecksumByte(sums, b);
    return sums;
}

FileChecksums passOver(const Bytes& bytes) {
    TempStream stream(bytes);
    return computeChecksums(stream.file);
}

const Bytes checkString{'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Checksums, CrcIsXmodem) {
    EXPECT_EQ(overBytes(checkString).crc, 0x31C3); // the CRC-16/XMODEM check value
    // The character codes 49 to 57 add up to 9 * 53 = 477.
    EXPECT_EQ(overBytes(checkString).byteSum, 477u);
    EXPECT_EQ(overBytes({}).crc, 0);
}

TEST(Checksums, PassCoversTheContentAndOneTrailingFF) {
    Bytes withFF = checkString;
    withFF.push_back(0xFF);
    FileChecksums pass = passOver(checkString);
    EXPECT_EQ(pass, overBytes(withFF));
    EXPECT_NE(pass.crc, 0x31C3);
    // The trailing 0xFF counts in the plain sum too: 477 + 255 = 732.
    EXPECT_EQ(pass.byteSum, 477u + 255u);
    EXPECT_EQ(pass, checksumsOfContent(checkString.data(), checkString.size()));
}

TEST(Checksums, EmptyFileGivesTheChecksumsOfOneFF) {
    FileChecksums pass = passOver({});
    EXPECT_EQ(pass, overBytes({0xFF}));
    EXPECT_EQ(pass.byteSum, 255u);
    // One step multiplies the hash by the byte and adds the addend, so a single 0xFF turns the
    // seed into seed * 255 + addend.
    EXPECT_EQ(pass.productHash, productHashSeed * 255u + productHashAddend);
    EXPECT_EQ(pass, checksumsOfContent(nullptr, 0));
}

TEST(Checksums, ZeroByteResetsTheProductHashToTheAddend) {
    // Multiplying by a zero byte wipes out the whole hash so far, and just the addend is left.
    EXPECT_EQ(overBytes({0x41, 0x42, 0x00}).productHash, productHashAddend);
    EXPECT_EQ(overBytes({0x99, 0x00}).productHash, productHashAddend);
    // whatever came before the zero, the pass ends the same
    EXPECT_EQ(passOver({1, 2, 3, 0}).productHash, passOver({200, 0}).productHash);
    // The byte sum still tells the two apart: 1+2+3+0+255 = 261 against 200+0+255 = 455.
    EXPECT_NE(passOver({1, 2, 3, 0}).byteSum, passOver({200, 0}).byteSum);
    EXPECT_NE(passOver({1, 2, 3}).productHash, passOver({200}).productHash);
}

TEST(Checksums, PassStartsAtTheStreamPosition) {
    // Sixteen bytes, the size of the CHECK.DAT header, stand before the table. A pass that rewound
    // the stream would fold them in and fail the comparison.
    Bytes file(16, 0xAB);
    const Bytes table{5, 6, 7, 0, 9};
    file.insert(file.end(), table.begin(), table.end());
    TempStream stream(file);
    std::fseek(stream.file, 16, SEEK_SET);
    EXPECT_EQ(computeChecksums(stream.file), checksumsOfContent(table.data(), table.size()));
}

TEST(Checksums, ReadErrorEndsThePass) {
    // The process id in the name keeps test processes that run at the same time off each other's
    // file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kor-write-only-" + std::to_string(getpid()))).string();
    // Opened for writing only, the stream refuses reads: they set the error flag and not the
    // end-of-file flag, so a loop that tests feof alone would spin.
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    computeChecksums(stream); // must return, not loop on a stream that never reaches its end
    EXPECT_TRUE(std::ferror(stream));
    std::fclose(stream);
    std::remove(path.c_str());
}

TEST(Checksums, RecordsAreLaidOutAsInTheFile) {
    CheckEntry entry{};
    // Eight letters and the terminating zero make nine bytes; the rest of the field is zero from
    // the initialiser.
    std::memcpy(entry.fileName, "PICS.DAT", 9);
    entry.fileLength = 0x04030201;
    entry.fileTime = 0x0605;
    entry.crc = 0x0A09;
    // The record is packed and little-endian: the name fills bytes 0 to 12, the length 13 to 16,
    // the time 17 and 18, and the crc 29 and 30. Padding between fields would shift these offsets
    // and break reading the file straight into the struct.
    uint8_t raw[sizeof entry];
    std::memcpy(raw, &entry, sizeof raw);
    EXPECT_EQ(raw[13], 0x01);
    EXPECT_EQ(raw[16], 0x04);
    EXPECT_EQ(raw[17], 0x05);
    EXPECT_EQ(raw[29], 0x09);
    EXPECT_EQ(raw[30], 0x0A);
}

TEST(Verdicts, FirstDifferenceWinsAndUnreadableIsNoFailure) {
    CheckEntry entry{};
    entry.fileLength = 100;
    entry.fileTime = 0x6000;
    entry.fileDate = 0x1CC1;
    entry.crc = 1;
    entry.byteSum = 2;
    entry.productHash = 3;
    // The two differ in the last value alone, so one wrong checksum out of three must be enough
    // for dataIncorrect.
    const FileChecksums good{1, 2, 3}, bad{1, 2, 4};
    struct Case {
        const char* what;
        // The first flag says whether the directory search found the file and covers the length,
        // time and date after it; the second says whether the content was read and covers the
        // checksums. Values under a false flag must not be judged: a read error with bad checksums
        // is unreadable, not dataIncorrect.
        EntryObservation seen;
        EntryVerdict verdict;
    } cases[] = {
        {"all equal", {true, 100, 0x6000, 0x1CC1, true, good}, EntryVerdict::passed},
        {"content, length and date", {true, 99, 0x6001, 0x1CC2, true, bad}, EntryVerdict::dataIncorrect},
        {"length and time", {true, 99, 0x6001, 0x1CC1, true, good}, EntryVerdict::lengthIncorrect},
        {"time only", {true, 100, 0x6001, 0x1CC1, true, good}, EntryVerdict::dateTimeIncorrect},
        {"date only", {true, 100, 0x6000, 0x1CC2, true, good}, EntryVerdict::dateTimeIncorrect},
        {"not found, not opened", {false, 0, 0, 0, false, {}}, EntryVerdict::unreadable},
        {"not found but read", {false, 0, 0, 0, true, good}, EntryVerdict::unreadable},
        {"not found, content differs", {false, 0, 0, 0, true, bad}, EntryVerdict::dataIncorrect},
        {"read error", {true, 100, 0x6000, 0x1CC1, false, bad}, EntryVerdict::unreadable},
        {"read error, length differs", {true, 98, 0x6000, 0x1CC1, false, bad}, EntryVerdict::lengthIncorrect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeEntry(entry, c.seen), c.verdict) << c.what;
    EXPECT_FALSE(isFailure(EntryVerdict::unreadable));
    EXPECT_TRUE(isFailure(EntryVerdict::dateTimeIncorrect));
}

TEST(Verdicts, ReferenceChecksumsBeforeLength) {
    // 47 is the length of a file with one entry: 16 bytes of header and 31 of record.
    CheckHeader header{1, 47, 2, 3, 1};
    EXPECT_EQ(judgeReference(header, {1, 2, 3}, 47), ReferenceVerdict::passed);
    EXPECT_EQ(judgeReference(header, {1, 2, 3}, 48), ReferenceVerdict::lengthIncorrect);
    // Both the byte sum and the length are wrong here, and the checksums decide.
    EXPECT_EQ(judgeReference(header, {1, 9, 3}, 48), ReferenceVerdict::dataIncorrect);
}

} // namespace
