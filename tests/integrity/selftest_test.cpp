// The first-run self-test on the simulator, checked on the colour-tagged console transcript: the passes,
// each kind of damage, the questions and their answers, CHECK.DAT missing, Esc and the VGA warning.
#include "app/app.h"
#include "integrity/selftest.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/machine/machine.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"

#include <chrono>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// ---- CHECK.DAT as the tool would write it, from what the directory shows now ----------------------------

CheckEntry entryFor(const char* name) {
    CheckEntry entry{};
    // The copy is limited to the 13 bytes of the field, and the zeroed entry supplies the
    // terminator for shorter names.
    std::memcpy(entry.fileName, name, strnlen(name, sizeof entry.fileName));
    FindRecord record;
    // For a file that is not in the directory the length, time and date stay zero.
    if (dosFindFirst(name, faNormal, &record) == 0) {
        entry.fileLength = record.size;
        entry.fileTime = record.dosTime;
        entry.fileDate = record.dosDate;
    }
    // A missing file is treated as empty, so its entry gets the checksums of a single 0xFF.
    Bytes content = fileExists(name) ? readFile(name) : Bytes{};
    FileChecksums sums = checksumsOfContent(content.data(), content.size());
    entry.crc = sums.crc;
    entry.byteSum = sums.byteSum;
    entry.productHash = sums.productHash;
    return entry;
}

// A negative entryCount writes the true number of entries. Any other value goes into the header as
// it is, while the length and checksums still describe the real table, so a test can make the
// count alone wrong.
Bytes checkDat(const std::vector<CheckEntry>& entries, int entryCount = -1) {
    Bytes table(entries.size() * sizeof(CheckEntry));
    if (!entries.empty()) std::memcpy(table.data(), entries.data(), table.size());
    // The checksums cover the table and not the header, which is why a test can alter
    // header.fileLength later and still have them agree.
    FileChecksums sums = checksumsOfContent(table.data(), table.size());
    // The listed length takes in the header as well: four entries give 16 + 4 * 31 = 140.
    CheckHeader header{static_cast<uint16_t>(entryCount < 0 ? entries.size() : entryCount),
                       static_cast<uint32_t>(sizeof header + table.size()), sums.byteSum, sums.productHash,
                       sums.crc};
    Bytes file(sizeof header + table.size());
    std::memcpy(file.data(), &header, sizeof header);
    std::copy(table.begin(), table.end(), file.begin() + sizeof header);
    return file;
}

// The order fixes both the expected lines and the indices used on gameEntries(): entry 1 is
// KOR.EXE and entry 2 is KOR00000.LVL.
const char* const gameFiles[] = {"START", "KOR.EXE", "KOR00000.LVL", "EMPTY.DAT"};

void writeGameFiles() {
    writeText("START", "the front-end itself");
    // The explicit length of 20 keeps the zero byte and the text after it; without it the string
    // would end at "the game".
    writeText("KOR.EXE", std::string("the game\0with a zero", 20));
    writeFile("KOR00000.LVL", Bytes(91, 7));
    writeFile("EMPTY.DAT", {});
}

// Records the files as they are at the moment of the call. Tests call it before they damage or
// remove anything, so that the later change shows up as a difference.
std::vector<CheckEntry> gameEntries() {
    std::vector<CheckEntry> entries;
    for (const char* name : gameFiles)
        entries.push_back(entryFor(name));
    return entries;
}

// ---- The expected dialogue -----------------------------------------------------------------------------

const std::string intro = "{clear}{15}KORVANTHELM v2.0\n\r";
const std::string testing = "{7}\n\rThe program will now test itself and its data\n\r"
                            "{7}files for damage.\n\r"
                            "{15}Press any key or ESC to abort.\n\r"
                            "{7}\n\rTesting files...\n\r";
const std::string referencePassed = "{7}Checking reference file ... {2}Passed.\n\r\n\r";
// Strings at namespace scope are initialised from top to bottom, so this one has to stay above
// damageQuestion and notFound, which are built from it.
const std::string answerTail = "{2}Y{15}/{4}N{15}] ";
const std::string passed = "{2}Passed.\n\r";
const std::string unreadable = "{9}Unable to read.\n\r";
const std::string completeGood = "{10}\n\rCheck complete.\n\r{7} \n\r";
// Differs from completeGood in the colour of the message, 12 for 10. It is expected when an entry
// failed or the reference file ended early, and the damage question follows it.
const std::string completeBad = "{12}\n\rCheck complete.\n\r{7} \n\r";
const std::string damageQuestion = "{14}\n\rWARNING: Files necessary to the game have been damaged\n\r"
                                   "{14}or tampered with. The game may not work correctly.\n\r"
                                   "{15}Continue anyway? [" +
                                   answerTail;
const std::string notFound = "{12}\n\rERROR: File CHECK.DAT not found.\n\r"
                             "{7}This file is necessary to ensure the program files\n\r"
                             "{7}have not been tampered with.\n\r"
                             "{15}\n\rDo you wish to continue anyway? [" +
                             answerTail;

// Ends at the question. The answer is echoed by the program after it, so tests append the echo
// themselves.
std::string referenceFailed(const std::string& reason) {
    return "{7}Checking reference file ... {12}Failed test! {14}" + reason +
           "{4}\n\r\n\rWARNING: {14}The reference file used to check the integrity of the\n\r"
           "{14}other files has been damaged.\n\r"
           "{14}         The other files cannot be checked reliably.\n\r"
           "{15}Continue anyway? [" +
           answerTail;
}

std::string checking(const char* name) {
    char column[32];
    // Names are right-aligned in 13 columns: START gets eight spaces in front. A full 13-letter
    // name and the space after it fit the buffer easily.
    std::snprintf(column, sizeof column, "%13s ", name);
    return std::string("{7}Checking {15}") + column + "{7}... ";
}

std::string failed(const std::string& reason) {
    return "{12}Failed! {14}" + reason + "\n\r";
}

std::string allPassedLines() {
    std::string lines;
    for (const char* name : gameFiles)
        lines += checking(name) + passed;
    return lines;
}

// The body returns nothing, so the outcome goes to standard output, where run() reads it back; the
// console transcript stays free of it.
void selfTestBody(int, char**) {
    printOut("result=%d", runSelfTest() == SelfTestOutcome::stop ? 1 : 0);
}

class SelfTest : public GameDirTest {
  protected:
    // Runs the self-test alone; the script must hold exactly the keys it waits for, since a wait with the
    // script used up ends the run with its own status.
    void run(const std::string& script, int expectedResult) {
        // ASSERT_EQ leaves run() alone, not the test that called it, so the caller's transcript
        // check still runs after a failure here.
        ASSERT_EQ(runOnSim(selfTestBody, {}, script), 0) << simEndReason() << "\n" << simConsole();
        EXPECT_EQ(simStdout(), "result=" + std::to_string(expectedResult));
        EXPECT_EQ(dosOpenCount(), 0) << "CHECK.DAT and every listed file closed";
    }
};

TEST_F(SelfTest, AllFilesPassWithoutAQuestion) {
    writeGameFiles();
    writeFile("CHECK.DAT", checkDat(gameEntries()));
    // The one key answers the "Press any key" prompt. If a question followed, the script would run
    // dry and the status check in run() would fail.
    run("key Space\n", 0);
    EXPECT_EQ(simConsole(), intro + testing + referencePassed + allPassedLines() + completeGood);
}

TEST_F(SelfTest, MissingFilesAreUnreadableButNoFailure) {
    writeGameFiles();
    // The entries are taken while all four files exist, so CHECK.DAT goes on listing the two that
    // are removed next.
    std::vector<CheckEntry> entries = gameEntries();
    std::remove("KOR.EXE");
    std::remove("EMPTY.DAT");
    writeFile("CHECK.DAT", checkDat(entries));
    run("key Enter\n", 0);
    EXPECT_EQ(simConsole(), intro + testing + referencePassed + checking("START") + passed +
                                checking("KOR.EXE") + unreadable + checking("KOR00000.LVL") + passed +
                                checking("EMPTY.DAT") + unreadable + completeGood);
}

TEST_F(SelfTest, DamagedFilesReportTheFirstReasonAndAsk) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        void (*damage)();
        // Rewriting a file stamps it with the current time. Giving the old time back leaves
        // content, and in the first case length, as the differences; without it the date differs
        // as well, and the content must still be reported first.
        bool keepsTime; // the file is given its old time back after the damage
        std::string line;
        const char* answer;
        // An answer of n in either letter case gives 1, stop; y in either case gives 0, go on.
        int result;
    } cases[] = {
        {"content and length changed", [] { writeText("KOR.EXE", "a longer game than before"); }, true,
         failed("File data incorrect."), "n", 1},
        {"content and date changed", [] { writeText("KOR.EXE", "a longer game than before"); }, false,
         failed("File data incorrect."), "y", 0},
        {"content changed, same length",
         [] { writeText("KOR.EXE", std::string("the game\0with a zerO", 20)); }, true,
         failed("File data incorrect."), "y", 0},
        {"only the date changed",
         [] { fs::last_write_time("KOR.EXE", fs::last_write_time("KOR.EXE") - 49h); }, false,
         failed("File date/time incorrect."), "N", 1},
        {"only the time changed by two seconds",
         [] { fs::last_write_time("KOR.EXE", fs::last_write_time("KOR.EXE") + 2s); }, false,
         failed("File date/time incorrect."), "Y", 0},
    };
    for (const Case& c : cases) {
        // Starts from a fresh simulator, so that the transcript compared below holds this case
        // alone.
        simReset();
        writeGameFiles();
        // an even second, a day and more ago, so a rewrite now changes the date
        fs::file_time_type before =
            std::chrono::floor<std::chrono::minutes>(fs::file_time_type::clock::now() - 100h);
        // DOS file times count in steps of two seconds. Starting on a whole minute, the later
        // change of 2 s moves the stored time by exactly one step and cannot cross into another
        // day.
        fs::last_write_time("KOR.EXE", before);
        // The order matters: old time set, entries recorded, damage done, CHECK.DAT written.
        // Recording after the damage would list the damaged file as correct.
        std::vector<CheckEntry> entries = gameEntries();
        c.damage();
        if (c.keepsTime) fs::last_write_time("KOR.EXE", before);
        writeFile("CHECK.DAT", checkDat(entries));
        run(std::string("key Space\nkey ") + c.answer + "\n", c.result);
        EXPECT_EQ(simConsole(), intro + testing + referencePassed + checking("START") + passed +
                                    checking("KOR.EXE") + c.line + checking("KOR00000.LVL") + passed +
                                    checking("EMPTY.DAT") + passed + completeBad + damageQuestion)
            << c.what;
    }
}

TEST_F(SelfTest, WrongListedLengthWithRightContentIsALengthFault) {
    writeGameFiles();
    std::vector<CheckEntry> entries = gameEntries();
    // The listing is made wrong and the file left alone, so the checksums agree and judging gets
    // as far as the length.
    entries[2].fileLength += 1;
    entries[2].fileDate += 1; // the length is reported before the date
    writeFile("CHECK.DAT", checkDat(entries));
    // A wrong length is a failure, so the damage question comes and needs the second key.
    run("key Space\nkey y\n", 0);
    EXPECT_NE(simConsole().find(checking("KOR00000.LVL") + failed("File length incorrect.")),
              std::string::npos)
        << simConsole();
}

TEST_F(SelfTest, DamagedReferenceAnsweredNoSkipsTheEntriesAndAsksAgain) {
    writeGameFiles();
    Bytes check = checkDat(gameEntries());
    // Skips the 16-byte header and the 31-byte first entry and lands on the third letter of
    // KOR.EXE. Flipping bit 0x20 turns R into r, which changes the checksums of the table but not
    // its length.
    check[16 + 31 + 2] ^= 0x20; // a letter of the second entry's name
    writeFile("CHECK.DAT", check);
    struct Case {
        const char* second;
        int result;
    } cases[] = {{"n", 1}, {"y", 0}};
    for (const Case& c : cases) {
        simReset();
        // Space starts the test, x is ignored at the question, n declines the entries, and the
        // last key answers the damage question. Declining the entries is therefore no stop by
        // itself; the second answer decides the result.
        run(std::string("key Space\nkey x\nkey n\nkey ") + c.second + "\n", c.result);
        // The answer to the reference question is echoed in colour 12 for N, while the transcript
        // ends at the damage question with no echo.
        EXPECT_EQ(simConsole(), intro + testing + referenceFailed("File data incorrect.") + "{12}N\n\r\n\r" +
                                    damageQuestion);
    }
}

TEST_F(SelfTest, DamagedReferenceAnsweredYesGoesOnWithTheEntries) {
    writeGameFiles();
    Bytes check = checkDat(gameEntries());
    CheckHeader header;
    std::memcpy(&header, check.data(), sizeof header);
    header.fileLength += 1; // the checksums still agree: only the length is wrong
    std::memcpy(check.data(), &header, sizeof header);
    writeFile("CHECK.DAT", check);
    // A damaged reference that was accepted is not counted as a failure: with all entries passing,
    // the run ends with completeGood and no second question, so one answer is enough.
    run("key Space\nkey Y\n", 0);
    EXPECT_EQ(simConsole(), intro + testing + referenceFailed("File length incorrect.") + "{10}Y\n\r\n\r" +
                                allPassedLines() + completeGood);
}

TEST_F(SelfTest, NoEntries) {
    // With no entries the file is the bare 16-byte header, and its checksums are those of an empty
    // table, which is one 0xFF.
    writeFile("CHECK.DAT", checkDat({}));
    run("key Space\n", 0);
    EXPECT_EQ(simConsole(), intro + testing + referencePassed + completeGood);
}

TEST_F(SelfTest, CountBeyondTheEntriesStopsAtTheEndOfTheFile) {
    writeGameFiles();
    std::vector<CheckEntry> entries = gameEntries();
    entries.resize(2);
    // The header claims five entries, but length and checksums are made from the two that are
    // there (16 + 2 * 31 = 78 bytes). The reference passes, and the shortfall appears when the
    // third record is read.
    writeFile("CHECK.DAT", checkDat(entries, 5));
    run("key Space\nkey y\n", 0);
    // An early end counts as damage even though both entries passed, so the bad completion line
    // and the question follow.
    EXPECT_EQ(simConsole(), intro + testing + referencePassed + checking("START") + passed +
                                checking("KOR.EXE") + passed + "{12}Reference file ends early.\n\r" +
                                completeBad + damageQuestion);
}

TEST_F(SelfTest, NameWithoutTerminatingZeroIsReadOnlyToItsField) {
    writeGameFiles();
    std::vector<CheckEntry> entries = gameEntries();
    CheckEntry unterminated = entries[0];
    // Thirteen letters fill the field and leave no room for a zero. Reading it as an ordinary C
    // string would run on into the length field behind it and spoil the name on the console.
    std::memcpy(unterminated.fileName, "STARTSTARTSTA", 13);
    // Placed first, so that the four good entries after it show that reading goes on at the right
    // record.
    entries.insert(entries.begin(), unterminated);
    writeFile("CHECK.DAT", checkDat(entries));
    run("key Space\n", 0);
    EXPECT_EQ(simConsole(), intro + testing + referencePassed + checking("STARTSTARTSTA") + unreadable +
                                allPassedLines() + completeGood);
}

// A short CHECK.DAT that lists one file 65535 times, and the same file under other spellings: the
// directory is read once and the file once, however often it is listed.
TEST_F(SelfTest, RepeatedEntriesCostTheFileOnce) {
    writeGameFiles();
    writeFile("BIG.DAT", Bytes(200000, 0x5C));
    CheckEntry big = entryFor("BIG.DAT");
    // 65535 is the largest count the 16-bit header field can hold; the table alone is 65535 * 31 =
    // 2,031,585 bytes.
    std::vector<CheckEntry> entries(65535, big);
    // Seven letters and the zero replace the whole old name. DOS names ignore letter case, so this
    // is still BIG.DAT.
    std::memcpy(entries[1].fileName, "big.dat", 8);
    std::memcpy(entries[2].fileName, "Big.Dat", 8);
    writeFile("CHECK.DAT", checkDat(entries));
    // Taken after the set-up, because entryFor searches the directory and reads the file itself.
    // The counters are compared as differences, so work done before this point does not matter.
    const DosWorkCounts before = dosWorkCounts();
    run("key Space\n", 0);
    const DosWorkCounts after = dosWorkCounts();
    EXPECT_EQ(after.opens - before.opens, 2u) << "CHECK.DAT and BIG.DAT";
    EXPECT_EQ(after.directoryPasses - before.directoryPasses, 1u);
    const std::string console = simConsole();
    size_t passes = 0;
    // The line for a passing reference also contains this text, so the total is 65535 entries plus
    // one.
    for (size_t at = console.find(passed); at != std::string::npos; at = console.find(passed, at + 1))
        ++passes;
    EXPECT_EQ(passes, 65536u) << "the reference and every entry";
}

// Wildcards, paths and names no directory search can list name no file: "Unable to read." without a look
// at the disk, even where a pattern would match a listed file. The data-file tool judges them the same.
TEST_F(SelfTest, NamesThatCannotNameAFileAreUnreadable) {
    writeGameFiles();
    const char* const names[] = {"*", "?TART", "KOR*.*",      "KOR00000.LV?", "../START",
                                 ".", "..",    "TOOLONGNAME", "A.LONG",       ".HIDDEN"};
    std::vector<CheckEntry> entries;
    std::string expected;
    for (const char* name : names) {
        // The entry keeps the checksums, length and time of START. If a pattern such as ?TART were
        // searched for and matched, the line would read "Passed." and the test would notice.
        CheckEntry entry = entryFor("START");
        // Clears the old name first, so that a shorter one such as "*" is not followed by leftover
        // letters.
        std::memset(entry.fileName, 0, sizeof entry.fileName);
        std::memcpy(entry.fileName, name, std::strlen(name));
        entries.push_back(entry);
        expected += checking(name) + unreadable;
        EXPECT_FALSE(isCheckableName(name)) << name;
    }
    // Lower case, a full eight-and-three name and punctuation are accepted, which guards against a
    // check that turns away too much.
    for (const char* name : {"START", "kor.exe", "A", "12345678.123", "$~!(#).{}"})
        EXPECT_TRUE(isCheckableName(name)) << name;
    writeFile("CHECK.DAT", checkDat(entries));
    // Read after entryFor has done its own reading in the loop, so the difference covers the run
    // alone.
    const uint64_t opensBefore = dosWorkCounts().opens;
    run("key Space\n", 0);
    EXPECT_EQ(simConsole(), intro + testing + referencePassed + expected + completeGood);
    EXPECT_EQ(dosWorkCounts().opens - opensBefore, 1u) << "only CHECK.DAT was opened";
}

// ---- Through start-up: CONFIG.DAT, Esc, the VGA question ------------------------------------------------

class FirstRun : public GameDirTest {};

TEST_F(FirstRun, PassingTestCreatesConfigAndGoesOn) {
    writeStandardData();
    writeGameFiles();
    writeFile("CHECK.DAT", checkDat(gameEntries()));
    // Space starts the file test and q leaves the main menu afterwards. The passing test asks no
    // question, so no answer stands between them.
    EXPECT_EQ(runFrontEnd({"skip"}, "key Space\nkey q\n"), 0) << simEndReason();
    EXPECT_EQ(readFile("CONFIG.DAT").size(), 436u);
    EXPECT_EQ(simStdout(),
              std::string(CreditNotice) + "\n\nType START SKIP to skip scrolling title screen.\n");
}

TEST_F(FirstRun, DecliningEndsQuietlyWithoutConfigAndTheNextStartAsksAgain) {
    writeStandardData();
    // other keys are ignored at the question, and a lower-case n counts
    EXPECT_EQ(runFrontEnd({"skip"}, "key x\nkey Enter\nkey F1\nkey Esc\nkey n\n"), 0) << simEndReason();
    // The transcript stops at the question: ignored keys leave no trace and the answer is not
    // echoed.
    EXPECT_EQ(simConsole(), intro + notFound);
    EXPECT_EQ(simStdout(), "");
    EXPECT_FALSE(fileExists("CONFIG.DAT"));
    EXPECT_EQ(dosOpenCount(), 0);
    EXPECT_FALSE(displayIsOpen());

    // CONFIG.DAT was not created by the declined run, so the second start is again a first run.
    // This time y lets it through to the menu, and the file is written.
    simReset();
    EXPECT_EQ(runFrontEnd({"skip"}, "key y\nkey q\n"), 0) << simEndReason();
    EXPECT_EQ(simConsole(), intro + notFound);
    EXPECT_EQ(readFile("CONFIG.DAT").size(), 436u);
}

TEST_F(FirstRun, DecliningTheDamageQuestionLeavesNoConfig) {
    writeStandardData();
    writeGameFiles();
    std::vector<CheckEntry> entries = gameEntries();
    // Changed after the entries were recorded and before CHECK.DAT is written, so the reference is
    // sound and START itself fails.
    writeText("START", "changed");
    writeFile("CHECK.DAT", checkDat(entries));
    EXPECT_EQ(runFrontEnd({}, "key Space\nkey n\n"), 0) << simEndReason();
    EXPECT_FALSE(fileExists("CONFIG.DAT"));
    EXPECT_EQ(simStdout(), "");
}

TEST_F(FirstRun, ClosingTheWindowAtTheQuestionLeavesNoConfig) {
    writeStandardData();
    // The script closes the window while the question about the missing CHECK.DAT waits. The run
    // ends with the orderly status, and an unanswered question must not count as consent.
    EXPECT_EQ(runFrontEnd({"skip"}, "quit\n"), orderlyEndStatus);
    EXPECT_FALSE(fileExists("CONFIG.DAT"));
    EXPECT_EQ(dosOpenCount(), 0);
}

TEST_F(FirstRun, EscAtTheFirstKeyAborts) {
    writeStandardData();
    writeGameFiles();
    writeFile("CHECK.DAT", checkDat(gameEntries()));
    EXPECT_EQ(runFrontEnd({"skip"}, "key Esc\n"), 1);
    EXPECT_EQ(simStdout(), "\nERROR: User abort.\n");
    // The expected text is cut off just before "Testing files...": Esc is acted on before the
    // first file is touched.
    EXPECT_EQ(simConsole(), intro + testing.substr(0, testing.find("{7}\n\rTesting")));
    EXPECT_FALSE(fileExists("CONFIG.DAT"));
    EXPECT_EQ(dosOpenCount(), 0);
}

// This warning goes to standard output with plain line feeds, not to the colour console, so it is
// compared with simStdout().
const char* const vgaWarning = "WARNING!!! VGA card not detected!\n"
                               "Are you sure your graphics device is capable of\n"
                               "displaying in the 320*200 pixel, 256 color mode (mode 13h\n"
                               "for techies) [Y/N] ?:";

TEST_F(FirstRun, NoVgaAnsweredYesGoesOnToTheGraphicsFailure) {
    writeStandardData();
    // The first y answers the VGA warning and the second accepts the missing CHECK.DAT. Saying yes
    // to the warning does not bypass the graphics start, which then fails with status 1.
    EXPECT_EQ(runFrontEnd({"skip"}, "novga\nkey y\nkey Y\n"), 1);
    EXPECT_EQ(simStdout(), std::string(vgaWarning) + "\nERROR: Graphics hardware not detected.\n");
    EXPECT_EQ(simConsole(), intro + notFound);
}

TEST_F(FirstRun, NoVgaAnsweredOtherwiseIsFatal) {
    writeStandardData();
    // Enter stands for a key that is neither y nor n. Unlike the file questions, which wait on,
    // the VGA question takes it as a no.
    for (const char* key : {"n", "Enter"}) {
        simReset();
        EXPECT_EQ(runFrontEnd({"skip"}, std::string("novga\nkey ") + key + "\n"), 1) << key;
        EXPECT_EQ(simStdout(),
                  std::string(vgaWarning) + "\nERROR: VGA not detected. Game cannot run without VGA card.\n");
        EXPECT_EQ(simConsole(), intro) << "nothing after the VGA question";
        EXPECT_FALSE(fileExists("CONFIG.DAT"));
    }
}

} // namespace
