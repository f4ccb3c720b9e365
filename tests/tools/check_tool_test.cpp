// The data-file tool's CHECK.DAT module against the front-end: what the tool writes passes the self-test,
// its verify gives the self-test's verdicts, the DOS times it stamps are UTC times that the directory
// search reads back the same in any time zone, and restamp gives a checkout its listed times.
#include "integrity/selftest.h"
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"
#include "tools/kortool/cli/run.h"
#include "tools/kortool/kortool.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using kortool::ToolError;

void selfTestBody(int, char**) {
    printOut("result=%d", runSelfTest() == SelfTestOutcome::stop ? 1 : 0);
}

const std::vector<std::string> listed = {"START", "KOR.EXE", "PALETTE.VGA", "KOR00000.LVL", "EMPTY.DAT"};

class CheckTool : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        writeText("START", "the front-end");
        writeText("KOR.EXE", std::string("the\0game", 8));
        writeFile("PALETTE.VGA", testPaletteFile());
        writeFile("KOR00000.LVL", Bytes(91, 3));
        writeFile("EMPTY.DAT", {});
    }
    void makeCheck() { writeFile("CHECK.DAT", kortool::makeCheckFile(listed)); }
    int kortool(std::vector<std::string> args) {
        std::vector<char*> argv{const_cast<char*>("kortool")};
        for (std::string& a : args)
            argv.push_back(a.data());
        return kortool::runKortool(static_cast<int>(argv.size()), argv.data());
    }
};

TEST_F(CheckTool, WrittenFilePassesTheSelfTest) {
    makeCheck();
    EXPECT_EQ(readFile("CHECK.DAT").size(), 16u + 31u * listed.size());
    ASSERT_EQ(runOnSim(selfTestBody, {}, "key Space\n"), 0) << simEndReason();
    EXPECT_EQ(simStdout(), "result=0");
    const std::string& console = simConsole();
    EXPECT_NE(console.find("Checking reference file ... {2}Passed."), std::string::npos) << console;
    EXPECT_EQ(console.find("Failed"), std::string::npos) << console;
    EXPECT_EQ(console.find("Unable"), std::string::npos) << console;
    EXPECT_NE(console.find("{10}\n\rCheck complete."), std::string::npos) << console;
}

TEST_F(CheckTool, NamesAreFoundCaseInsensitivelyAndStoredUpperCase) {
    fs::rename("KOR.EXE", "kor.exe");
    writeFile("CHECK.DAT", kortool::makeCheckFile({"START", "kor.exe"}));
    EXPECT_NE(kortool::describeCheckFile(readFile("CHECK.DAT")).find("KOR.EXE"), std::string::npos);
    ASSERT_EQ(runOnSim(selfTestBody, {}, "key Space\n"), 0);
    EXPECT_EQ(simStdout(), "result=0");
    EXPECT_EQ(kortool::verifyCheckFile("CHECK.DAT").failed, 0);
}

// Two host files that list under one DOS name: the directory search takes the same one for the tool as for
// the front-end (the upper-case host name, which sorts first), so neither reports the other's file.
// (Two names of one folder that differ in case only: a case-sensitive file system's.)
#ifndef _WIN32
TEST_F(CheckTool, TwoHostFilesOfOneNameAreJudgedAlike) {
    makeCheck();
    writeText("kor.exe", "another game, longer than the listed one");
    ASSERT_EQ(runOnSim(selfTestBody, {}, "key Space\n"), 0) << simEndReason();
    EXPECT_EQ(simStdout(), "result=0");
    EXPECT_EQ(simConsole().find("Failed"), std::string::npos) << simConsole();
    EXPECT_EQ(kortool::verifyCheckFile("CHECK.DAT").failed, 0);
}
#endif

TEST_F(CheckTool, VerifyGivesTheSelfTestsVerdicts) {
    using namespace std::chrono_literals;
    makeCheck();
    writeText("START", "the front-END");                                        // same length, other data
    fs::last_write_time("KOR.EXE", fs::last_write_time("KOR.EXE") - 72h);       // only the date
    std::remove("EMPTY.DAT");                                                   // unreadable
    kortool::CheckReport report = kortool::verifyCheckFile(dir + "/CHECK.DAT"); // from another folder
    EXPECT_EQ(report.text, "Checking reference file ... Passed.\n"
                           "Checking         START ... Failed! File data incorrect.\n"
                           "Checking       KOR.EXE ... Failed! File date/time incorrect.\n"
                           "Checking   PALETTE.VGA ... Passed.\n"
                           "Checking  KOR00000.LVL ... Passed.\n"
                           "Checking     EMPTY.DAT ... Unable to read.\n"
                           "Check complete: 2 failed, 1 unable to read.\n");
    EXPECT_FALSE(report.referenceFailed);

    // the front-end agrees line by line
    ASSERT_EQ(runOnSim(selfTestBody, {}, "key Space\nkey y\n"), 0) << simEndReason();
    const std::string& console = simConsole();
    EXPECT_NE(console.find("        START {7}... {12}Failed! {14}File data incorrect."), std::string::npos);
    EXPECT_NE(console.find("      KOR.EXE {7}... {12}Failed! {14}File date/time incorrect."),
              std::string::npos);
    EXPECT_NE(console.find("    EMPTY.DAT {7}... {9}Unable to read."), std::string::npos);
}

// Wildcards name no file for either program, even where a file of that very name exists or a pattern
// would match a listed one: both say "Unable to read.".
TEST_F(CheckTool, WildcardNamesAreUnreadableForTheToolAndTheSelfTest) {
    makeCheck();
    Bytes check = readFile("CHECK.DAT");
    const char* const patterns[] = {"*", "?OR.EXE", "KOR*.LVL"};
    for (size_t i = 0; i < std::size(patterns); ++i) {
        char* name = reinterpret_cast<char*>(check.data() + sizeof(CheckHeader) + i * sizeof(CheckEntry));
        std::memset(name, 0, 13);
        std::memcpy(name, patterns[i], std::strlen(patterns[i]));
        writeText(patterns[i], "a file of that very name");
    }
    const FileChecksums table =
        checksumsOfContent(check.data() + sizeof(CheckHeader), check.size() - sizeof(CheckHeader));
    CheckHeader header;
    std::memcpy(&header, check.data(), sizeof header);
    header.byteSum = table.byteSum;
    header.productHash = table.productHash;
    header.crc = table.crc;
    std::memcpy(check.data(), &header, sizeof header);
    writeFile("CHECK.DAT", check);

    const std::string report = kortool::verifyCheckFile("CHECK.DAT").text;
    ASSERT_EQ(runOnSim(selfTestBody, {}, "key Space\n"), 0) << simEndReason();
    const std::string& console = simConsole();
    for (const char* pattern : patterns) {
        char column[32];
        std::snprintf(column, sizeof column, "%13s", pattern);
        EXPECT_NE(report.find(std::string("Checking ") + column + " ... Unable to read."), std::string::npos)
            << report;
        EXPECT_NE(console.find(std::string(column) + " {7}... {9}Unable to read."), std::string::npos)
            << console;
    }
    EXPECT_EQ(console.find("Failed"), std::string::npos) << console;
}

TEST_F(CheckTool, VerifyExitStatus) {
    makeCheck();
    EXPECT_EQ(kortool({"check", "verify", "CHECK.DAT"}), 0);
    std::remove("EMPTY.DAT");
    EXPECT_EQ(kortool({"check", "verify", "CHECK.DAT"}), 0) << "a missing file is no failure";
    EXPECT_EQ(kortool({"check", "verify", "--strict", "CHECK.DAT"}), 1);
    writeText("PALETTE.VGA", "short");
    EXPECT_EQ(kortool({"check", "verify", "CHECK.DAT"}), 1);
}

TEST_F(CheckTool, VerifyRecognisesADamagedReference) {
    makeCheck();
    Bytes check = readFile("CHECK.DAT");
    check[0] = static_cast<uint8_t>(listed.size() + 2); // more entries counted than present
    writeFile("CHECK.DAT", check);
    kortool::CheckReport report = kortool::verifyCheckFile("CHECK.DAT");
    EXPECT_TRUE(report.referenceFailed);
    EXPECT_NE(report.text.find("Reference file ends early: 5 of 7 entries present."), std::string::npos);
    EXPECT_EQ(kortool({"check", "verify", "CHECK.DAT"}), 1);

    check = readFile("CHECK.DAT");
    check[0] = static_cast<uint8_t>(listed.size());
    check[20] ^= 1; // a letter of the first name
    writeFile("CHECK.DAT", check);
    report = kortool::verifyCheckFile("CHECK.DAT");
    EXPECT_EQ(report.text.substr(0, report.text.find('\n')),
              "Checking reference file ... Failed test! File data incorrect.");

    // An empty CHECK.DAT (found by fuzz_kortool: the header was copied from a null pointer).
    writeFile("CHECK.DAT", {});
    report = kortool::verifyCheckFile("CHECK.DAT");
    EXPECT_TRUE(report.referenceFailed);
    EXPECT_EQ(report.text.rfind("Checking reference file ... Failed test!", 0), 0u) << report.text;
}

// A checkout that kept the contents but not the times (git keeps none): restamp gives each file whose
// content is the listed one its listed time, and nothing else. The self-test then passes those files in
// any zone, and still fails the one whose content changed.
// (A POSIX link among the files.)
#ifndef _WIN32
TEST_F(CheckTool, RestampGivesOnlyTheListedContentItsListedTime) {
    using namespace std::chrono_literals;
    for (const std::string& file : listed)
        kortool::setModificationTime(file, kortool::parseDosTime("1994-06-01 12:00"));
    makeCheck();
    for (const std::string& file : listed) // checked out an hour ago
        fs::last_write_time(file, fs::file_time_type::clock::now() - 1h);
    const auto changed = fs::last_write_time("PALETTE.VGA");
    Bytes palette = readFile("PALETTE.VGA");
    palette[100] ^= 1; // one byte, same length
    writeFile("PALETTE.VGA", palette);
    fs::last_write_time("PALETTE.VGA", changed);
    fs::create_directory("elsewhere");
    fs::rename("KOR00000.LVL", "elsewhere/KOR00000.LVL");
    fs::create_symlink("elsewhere/KOR00000.LVL", "KOR00000.LVL");
    const auto linkedTime = fs::last_write_time("elsewhere/KOR00000.LVL");
    std::remove("EMPTY.DAT");

    testing::internal::CaptureStdout();
    EXPECT_EQ(kortool({"check", "restamp", "CHECK.DAT"}), 1) << "three files do not match";
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "        START ... given its listed time 1994-06-01 12:00:00\n"
                    "      KOR.EXE ... given its listed time 1994-06-01 12:00:00\n"
                    "  PALETTE.VGA ... its content differs from the listing: left alone\n"
                    " KOR00000.LVL ... is a link: left alone\n"
                    "    EMPTY.DAT ... not found: left alone\n"
                    "2 given their listed times, 3 left alone.\n");
    EXPECT_EQ(fs::last_write_time("PALETTE.VGA"), changed);
    EXPECT_EQ(fs::last_write_time("elsewhere/KOR00000.LVL"), linkedTime) << "restamped through a link";

    TimeZone tokyo("Asia/Tokyo");
    const kortool::CheckReport report = kortool::verifyCheckFile("CHECK.DAT");
    EXPECT_NE(report.text.find("        START ... Passed."), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("      KOR.EXE ... Passed."), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("  PALETTE.VGA ... Failed! File data incorrect."), std::string::npos);
    ASSERT_EQ(runOnSim(selfTestBody, {}, "key Space\nkey n\n"), 0) << simEndReason();
    EXPECT_NE(simConsole().find("PALETTE.VGA {7}... {12}Failed! {14}File data incorrect."),
              std::string::npos);
    EXPECT_EQ(simConsole().find("START {7}... {12}Failed!"), std::string::npos) << simConsole();

    // Once everything matches, a second restamp changes nothing and succeeds.
    writeFile("PALETTE.VGA", testPaletteFile());
    fs::remove("KOR00000.LVL");
    fs::rename("elsewhere/KOR00000.LVL", "KOR00000.LVL");
    writeFile("EMPTY.DAT", {});
    testing::internal::CaptureStdout();
    EXPECT_EQ(kortool({"check", "restamp", "CHECK.DAT"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("        START ... has its listed time"),
              std::string::npos);
    EXPECT_EQ(kortool({"check", "verify", "--strict", "CHECK.DAT"}), 0);
}
#endif

// A file with another name too (a hard link, perhaps to a file outside the folder) shares its time with
// that name: restamp leaves it alone and says why, as it does a link.
TEST_F(CheckTool, RestampLeavesAHardLinkedFileAlone) {
    using namespace std::chrono_literals;
    for (const std::string& file : listed)
        kortool::setModificationTime(file, kortool::parseDosTime("1994-06-01 12:00"));
    makeCheck();
    for (const std::string& file : listed)
        fs::last_write_time(file, fs::file_time_type::clock::now() - 1h);
    fs::create_directory("elsewhere");
    fs::create_hard_link("KOR.EXE", "elsewhere/KEEP.BIN");
    const auto outsideTime = fs::last_write_time("elsewhere/KEEP.BIN");
    testing::internal::CaptureStdout();
    EXPECT_EQ(kortool({"check", "restamp", "CHECK.DAT"}), 1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        said.find("      KOR.EXE ... has other names too (a hard link), whose time would change: left alone"),
        std::string::npos)
        << said;
    EXPECT_NE(said.find("        START ... given its listed time"), std::string::npos) << said;
    EXPECT_EQ(fs::last_write_time("elsewhere/KEEP.BIN"), outsideTime) << "restamped through a hard link";
}

TEST_F(CheckTool, RestampTakesNoTimesFromADamagedListing) {
    makeCheck();
    Bytes check = readFile("CHECK.DAT");
    check[16 + 17] ^= 1; // the first entry's time, outside the header's checksums of it
    writeFile("CHECK.DAT", check);
    const auto before = fs::last_write_time("START");
    EXPECT_THROW(kortool::restampFromCheckFile("CHECK.DAT"), ToolError);
    EXPECT_EQ(fs::last_write_time("START"), before);
    writeFile("CHECK.DAT", Bytes(check.begin(), check.begin() + 40)); // cut short
    EXPECT_THROW(kortool::restampFromCheckFile("CHECK.DAT"), ToolError);
}

TEST_F(CheckTool, RefusesWhatTheFrontEndCouldNeverFind) {
    writeText("LONGNAME1.DAT", "x");
    writeText("two.dots.x", "x");
    fs::create_directory("SUB");
    writeText("SUB/START", "another");
    EXPECT_THROW(kortool::makeCheckFile({"LONGNAME1.DAT"}), ToolError);
    EXPECT_THROW(kortool::makeCheckFile({"two.dots.x"}), ToolError);
    EXPECT_THROW(kortool::makeCheckFile({"START", "SUB/START"}), ToolError) << "the same name twice";
    EXPECT_THROW(kortool::makeCheckFile({"MISSING.DAT"}), ToolError);
    EXPECT_THROW(kortool::makeCheckFile({"SUB"}), ToolError);
    makeCheck();
    EXPECT_EQ(kortool({"check", "make", "-o", "CHECK.DAT", "START", "CHECK.DAT"}), 1);
}

// A time given to the tool is a DOS time, the UTC clock time: the same moment in every zone.
TEST(CheckToolTime, ParsesOnlyTimesInTheDosRangeAsUtc) {
    for (const char* zone : TestTimeZones) {
        TimeZone scope(zone);
        EXPECT_EQ(kortool::parseDosTime("1994-06-01 12:00"), 770'472'000) << zone;
        EXPECT_EQ(kortool::parseDosTime("1994-06-01T12:00:30"), 770'472'030) << zone;
    }
    for (const char* bad : {"1994-06-01", "1994-06-01 12:00 ", "1979-12-31 23:59", "2108-01-01 00:00",
                            "1994-13-01 12:00", "1994-02-30 12:00", "1994-06-01 24:00", "1994-06-01_12:00"})
        EXPECT_THROW(kortool::parseDosTime(bad), ToolError) << bad;
}

class CheckToolZones : public GameDirTest {};

TEST_F(CheckToolZones, StampedTimeReadsBackAsTheSameDosTimeInEveryZone) {
    const uint16_t noon = 12 * 2048;
    const uint16_t firstOfJune1994 = (1994 - 1980) * 512 + 6 * 32 + 1;
    for (const char* zone : TestTimeZones) {
        TimeZone scope(zone);
        writeText("KOR.EXE", "game");
        kortool::setModificationTime("KOR.EXE", kortool::parseDosTime("1994-06-01 12:00"));
        FindRecord record;
        ASSERT_EQ(dosFindFirst("KOR.EXE", faNormal, &record), 0);
        EXPECT_EQ(record.dosTime, noon) << zone;
        EXPECT_EQ(record.dosDate, firstOfJune1994) << zone;
        writeFile("CHECK.DAT", kortool::makeCheckFile({"KOR.EXE"}));
        CheckEntry entry;
        std::memcpy(&entry, readFile("CHECK.DAT").data() + 16, sizeof entry);
        const uint16_t listedTime = entry.fileTime, listedDate = entry.fileDate; // packed: no references
        EXPECT_EQ(listedTime, noon) << zone;
        EXPECT_EQ(listedDate, firstOfJune1994) << zone;
    }
}

// A file made in one zone and checked in another (a copy or an archive keeps its moment): the tool's
// listing and the front-end's search agree on its DOS time whatever the two zones are.
TEST_F(CheckToolZones, AListingMadeInOneZonePassesInEveryOther) {
    for (const char* maker : TestTimeZones) {
        {
            TimeZone scope(maker);
            writeText("PICS.DAT", "pictures");
            fs::last_write_time("PICS.DAT", fs::file_time_type::clock::now() - std::chrono::hours(30));
            writeFile("CHECK.DAT", kortool::makeCheckFile({"PICS.DAT"}));
        }
        for (const char* player : TestTimeZones) {
            TimeZone scope(player);
            EXPECT_EQ(kortool::verifyCheckFile("CHECK.DAT").failed, 0) << maker << " -> " << player;
            simReset();
            ASSERT_EQ(runOnSim(selfTestBody, {}, "key Space\n"), 0) << simEndReason();
            EXPECT_EQ(simStdout(), "result=0") << maker << " -> " << player << "\n" << simConsole();
        }
    }
}

TEST(CheckToolTime, StampsAreTheDirectorySearchs) {
    // odd seconds are halved, years outside the DOS range clamped, as the front-end's search does; the
    // zone makes no difference
    struct Case {
        std::time_t moment;
        uint16_t time, date;
    } cases[] = {
        {0, 0, 0 * 512 + 1 * 32 + 1},                                        // 1970 clamps to 1980
        {771'075'201, 11 * 2048 + 33 * 32 + 10, 14 * 512 + 6 * 32 + 8},      // 1994-06-08 11:33:21 UTC
        {4'354'819'199, 23 * 2048 + 59 * 32 + 29, 127 * 512 + 12 * 32 + 31}, // 2107-12-31 23:59:59 UTC
    };
    for (const char* zone : TestTimeZones) {
        TimeZone scope(zone);
        for (const Case& c : cases) {
            const DosStamp stamp = dosStampOf(c.moment);
            EXPECT_EQ(stamp.time, c.time) << zone << " " << c.moment;
            EXPECT_EQ(stamp.date, c.date) << zone << " " << c.moment;
        }
    }
}

} // namespace

// The demo folder of the build tree: its CHECK.DAT lists the front-end, the stand-in and every data file,
// and all of them pass, so a newcomer's first run asks nothing.
TEST(DemoFolder, CheckDatListsEveryFileAndAllPass) {
    const fs::path demo = KOR_DEMO_DIR;
    if (!fs::exists(demo / "CHECK.DAT")) GTEST_SKIP() << "no demo folder with CHECK.DAT in this build";
    kortool::CheckReport report = kortool::verifyCheckFile((demo / "CHECK.DAT").string());
    EXPECT_FALSE(report.referenceFailed) << report.text;
    EXPECT_EQ(report.failed, 0) << report.text;
    EXPECT_EQ(report.unreadable, 0) << report.text;
    for (const fs::directory_entry& entry : fs::directory_iterator(demo)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        const bool wanted = name == "START" || name == "KOR.EXE" || extension == ".DAT" ||
                            extension == ".VGA" || extension == ".LVL";
        if (!wanted || name == "CHECK.DAT" || name == "CONFIG.DAT") continue;
        EXPECT_NE(report.text.find(" " + name + " ... "), std::string::npos) << name << " is not listed";
    }
}
