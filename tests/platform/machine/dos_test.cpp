// Files, directory search, memory blocks and program execution.
#include "platform/dos.h"
#include "platform/dos_rules.h"
#include "platform/host/host.h"
#include "platform/machine/machine.h"
#include "support/test_support.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

// Runs the dos* calls against real files: the tests plant files, links and folders with writeText
// and the standard library, then check what dosOpen, the directory search, the memory blocks and
// dosExec report. Names are mostly relative and some tests compare a whole listing, so each test
// has to start in an empty current directory. The count of open streams and the switch for
// available memory live in the layer, not in the test, so they carry over from one call to the
// next.
class DosTest : public GameDirTest {};

TEST_F(DosTest, NamesAreFoundCaseInsensitively) {
    writeText("pics.dat", "x");
    std::FILE* stream = dosOpen("PICS.DAT", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fgetc(stream), 'x');
    dosClose(stream);
}

TEST_F(DosTest, NamesWithPathsAreRefused) {
    // The folder and its file exist, so a null below comes from the form of the name and not from
    // a missing file.
    std::filesystem::create_directory("sub");
    writeText("sub/FILE.DAT", "x");
    for (const char* name :
         {"sub/FILE.DAT", "../FILE.DAT", "..", ".", "sub", "sub\\FILE.DAT", "", "/etc/passwd"})
        EXPECT_EQ(dosOpen(name, "rb"), nullptr) << name;
    // Creating needs its own check: a refusal that came only after the open would leave a new file
    // behind.
    EXPECT_EQ(dosOpen("sub/NEW.DAT", "wb+"), nullptr);
    EXPECT_FALSE(fileExists("sub/NEW.DAT"));
}

// Only regular files are opened, never by waiting, and creating never follows a link planted at the name.
// (POSIX's links and FIFOs.)
#ifndef _WIN32
TEST_F(DosTest, PlantedNamesAreNeitherFollowedNorWaitedOn) {
    std::filesystem::create_directory("elsewhere");
    writeText("elsewhere/victim.txt", "outside");
    // The target does not exist, so a plain create that followed the link would make
    // elsewhere/new.txt.
    std::filesystem::create_symlink("elsewhere/new.txt", "DANGLING.DAT");
    std::filesystem::create_symlink("elsewhere/victim.txt", "LINKED.DAT");
    // Opening a FIFO to read normally blocks until a writer comes, so a wrong open would hang
    // here.
    ASSERT_EQ(mkfifo("FIFO.DAT", 0666), 0);
    struct Case {
        const char* name;
        const char* mode;
        bool opens;
    } cases[] = {
        {"DANGLING.DAT", "wb+", false}, {"DANGLING.DAT", "rb", false}, {"FIFO.DAT", "rb", false},
        {"FIFO.DAT", "rb+", false},     {"FIFO.DAT", "wb+", false},    {"LINKED.DAT", "rb", true},
    };
    for (const Case& c : cases) {
        std::FILE* stream = dosOpen(c.name, c.mode);
        EXPECT_EQ(stream != nullptr, c.opens) << c.name << " " << c.mode;
        // Refused cases pass null, so dosClose has to accept it.
        dosClose(stream);
    }
    EXPECT_FALSE(fileExists("elsewhere/new.txt")) << "created through a dangling link";
    EXPECT_EQ(readFile("elsewhere/victim.txt").size(), 7u);
}
#endif

TEST_F(DosTest, CloseAllClosesOnlyStreamsOpenedHere) {
    writeText("A.DAT", "a");
    std::FILE* own = std::fopen("A.DAT", "rb");
    // The same name opened twice counts as two streams.
    dosOpen("A.DAT", "rb");
    dosOpen("A.DAT", "rb");
    EXPECT_EQ(dosOpenCount(), 2);
    dosCloseAll();
    EXPECT_EQ(dosOpenCount(), 0);
    EXPECT_EQ(std::fgetc(own), 'a') << "a stream the layer did not open stays open";
    std::fclose(own);
}

TEST_F(DosTest, CreatingUsesAnExistingNameOfOtherCase) {
    writeText("config.dat", "old");
    std::FILE* stream = dosOpen("CONFIG.DAT", "wb+");
    ASSERT_NE(stream, nullptr);
    dosClose(stream);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"config.dat"}) << "no second file of another case";
    EXPECT_EQ(readFile("config.dat").size(), 0u);
}

// LONGNAME123 has 11 characters before the dot where 8 fit, and DIR.LVL is a folder. Names come
// back in upper case and sorted: A.LVL is written last but found first.
TEST_F(DosTest, DirectorySearchReturnsOnlyShortRegularVisibleFilesInOrder) {
    for (const char* name :
         {"kor00001.lvl", "KOR00000.LVL", "LONGNAME123.LVL", ".HIDDEN.LVL", "OTHER.DAT", "A.LVL"})
        writeText(name, "12345");
    std::filesystem::create_directory("DIR.LVL");
    FindRecord record;
    std::vector<std::string> names;
    for (int found = dosFindFirst("*.LVL", faNormal, &record); found == 0; found = dosFindNext(&record))
        names.push_back(record.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.LVL", "KOR00000.LVL", "KOR00001.LVL"}));
    EXPECT_NE(dosFindNext(&record), 0) << "stays exhausted";
}

// The DOS time of a file is the UTC clock time of its last write, in every time zone.
TEST_F(DosTest, DirectorySearchGivesDosTimeDateAndSize) {
    writeText("T.DAT", std::string(1234, 'x'));
    std::tm utc{};
    utc.tm_year = 1994 - 1900;
    utc.tm_mon = 5;
    utc.tm_mday = 17;
    utc.tm_hour = 13;
    utc.tm_min = 45;
    // An odd second on purpose: DOS time counts in steps of two, so 31 is stored as 15.
    utc.tm_sec = 31;
    ASSERT_TRUE(hostSetModified("T.DAT", dosUtcMoment(&utc)));
    for (const char* zone : TestTimeZones) {
        TimeZone scope(zone);
        FindRecord record;
        ASSERT_EQ(dosFindFirst("T.DAT", faNormal, &record), 0);
        EXPECT_EQ(record.size, 1234u);
        // Hours start at bit 11 and minutes at bit 5: 26624 + 1440 + 15 = 28079.
        EXPECT_EQ(record.dosTime, 13 * 2048 + 45 * 32 + 15) << zone;
        // Years count from 1980 and months from 1, so tm_mon 5 becomes 6: 7168 + 192 + 17 = 7377.
        EXPECT_EQ(record.dosDate, (1994 - 1980) * 512 + 6 * 32 + 17) << zone;
        ASSERT_EQ(dosListFiles().size(), 1u);
        EXPECT_EQ(dosListFiles()[0].dosTime, record.dosTime) << zone;
    }
}

TEST_F(DosTest, ShortNamesAndPatterns) {
    struct Case {
        const char* name;
        bool shortName;
    } cases[] = {{"KOR00000.LVL", true}, {"A", true},        {"ABCDEFGHI.LVL", false}, {"A.LVLX", false},
                 {".LVL", false},        {"A B.LVL", false}, {"A.B.C", false},         {"X~1.DAT", true}};
    for (const Case& c : cases)
        EXPECT_EQ(dosIsShortName(c.name), c.shortName) << c.name;
    EXPECT_TRUE(dosNameMatches("*.LVL", "kor1.lvl"));
    EXPECT_FALSE(dosNameMatches("*.LVL", "KOR1.LV"));
    EXPECT_TRUE(dosNameMatches("KOR?.DAT", "KORA.DAT"));
}

TEST_F(DosTest, MemoryBlocksAndTheirFailure) {
    uint16_t segment = 0;
    // Here -1 means success. Sizes are in paragraphs of 16 bytes: 8000 * 16 = 128000, so 127999 is
    // the last byte.
    ASSERT_EQ(dosAllocMem(8000, &segment), -1);
    ASSERT_NE(dosMemPointer(segment), nullptr);
    dosMemPointer(segment)[127999] = 1;
    dosFreeMem(segment);
    EXPECT_EQ(dosMemPointer(segment), nullptr);
    dosSetMemoryAvailable(false);
    EXPECT_NE(dosAllocMem(8000, &segment), -1);
}

TEST_F(DosTest, ExecFailsForMissingProgramsAndLongCommandTails) {
    const char* args[] = {"x", "ARG", nullptr};
    EXPECT_EQ(dosExec("KOR.EXE", args), -1);
    // The program now exists and may be run, so only the long tail is left to explain the -1.
    writeText("KOR.EXE", "#!/bin/sh\n");
    chmod("KOR.EXE", 0755);
    std::string longArgument(126, 'x');
    const char* tooLong[] = {"x", longArgument.c_str(), nullptr};
    EXPECT_EQ(dosExec("KOR.EXE", tooLong), -1) << "127 characters with the blank";
}

} // namespace
