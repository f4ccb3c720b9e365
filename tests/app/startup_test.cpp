// Start-up: the command line, CONFIG.DAT on the first and later starts, the palette, fatal errors, the
// exit sequence and the orderly end.
#include "app/app.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/run.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"
#include "video/vga.h"

#include <cstring>
#include <filesystem>

namespace {

// Stands in for the process's argument vector: START takes the program-name place and the rest are
// pointers into the strings of args. The vector is taken by value, so those strings are writable
// and live until parseCommandLine has returned.
StartupOptions parse(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("START")};
    for (std::string& a : args)
        argv.push_back(a.data());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Each row gives the arguments and the three fields they must produce. In ~SC=1x2~a3 characters
// that are not digits are passed over, giving 12 and 3. The score wraps at 32 bits, so 4294967296
// becomes 0, and the level at 16 bits, so 65537 becomes 1. Of two reports the later one wins, and
// an unknown argument does not stop the scan.
TEST(CommandLine, SkipAndScoreReports) {
    struct Case {
        std::vector<std::string> args;
        bool noTitle;
        uint32_t score;
        uint16_t level;
    } cases[] = {
        {{}, false, 0, 0},
        {{"skip"}, true, 0, 0},
        {{"SKIP"}, true, 0, 0},
        {{"Skip"}, false, 0, 0},
        {{"sKIP"}, false, 0, 0},
        {{"skipped"}, false, 0, 0},
        {{"~SC=500~3"}, true, 500, 3},
        {{"~SC=0~0"}, true, 0, 0},
        {{"~SC=1x2~a3"}, true, 12, 3},
        {{"~SC=100~1", "~SC=200~2"}, true, 200, 2},
        {{"~SC=4294967296~65537"}, true, 0, 1}, // both wrap
        {{"~SC=77"}, true, 77, 0},              // no level part: the digits up to the end are the score
        {{"xx~SC=9~9"}, true, 9, 9},            // scanning starts at the fifth character
        {{"other", "skip"}, true, 0, 0},
    };
    for (const Case& c : cases) {
        StartupOptions options = parse(c.args);
        // Only the last argument labels a failure, so the row with two reports shows up as
        // ~SC=200~2.
        std::string what = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(options.noTitle, c.noTitle) << what;
        EXPECT_EQ(options.reportedScore, c.score) << what;
        EXPECT_EQ(options.reportedLevel, c.level) << what;
    }
}

class StartupTest : public GameDirTest {};

const char* const closingLines = "\nType START SKIP to skip scrolling title screen.\n";

// Standard output is compared as a whole, so one extra or missing line fails the test. The open
// count and the display state show that the exit sequence released both before it returned.
TEST_F(StartupTest, QuitFromTheMenuRunsTheExitSequence) {
    writeStandardGame();
    int status = runFrontEnd({"skip"}, "key q\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(simStdout(), std::string(CreditNotice) + "\n" + closingLines);
    EXPECT_EQ(dosOpenCount(), 0);
    EXPECT_FALSE(displayIsOpen());
    // the menu faded out: the last upload is black
    const SimDacWrite& last = simDacWrites().back();
    for (uint8_t c : last.rgb)
        ASSERT_EQ(c, 0);
}

// 768 bytes are 256 colours of three components each.
TEST_F(StartupTest, MasterPaletteIsTheFileShiftedToSixBits) {
    writeStandardGame();
    runFrontEnd({"skip"}, "key q\n");
    EXPECT_EQ(Bytes(MasterPalette, MasterPalette + 768), testMasterPalette());
    // the first upload after start-up is all black
    const SimDacWrite& first = simDacWrites().front();
    for (uint8_t c : first.rgb)
        ASSERT_EQ(c, 0);
}

// 300 bytes fill the first 100 colours. 0xFF shifted down to six bits is 63, expected at index
// 299, the last byte the file supplies; index 300 is the first one past it and must be 0.
TEST_F(StartupTest, ShortPaletteLeavesTheRestBlack) {
    writeStandardData();
    writeFile("PALETTE.VGA", Bytes(300, 0xFF));
    writeDefaultConfig();
    runFrontEnd({"skip"}, "key q\n");
    EXPECT_EQ(MasterPalette[299], 63);
    EXPECT_EQ(MasterPalette[300], 0);
}

// The script is empty, so the run has to fail before it needs a key. CONFIG.DAT exists beforehand,
// which leaves the palette as the one thing lacking.
TEST_F(StartupTest, MissingPaletteStopsInTextModeWithConfigClosed) {
    writeStandardData();
    std::remove("PALETTE.VGA");
    writeDefaultConfig();
    EXPECT_EQ(runFrontEnd({"skip"}, ""), 1);
    EXPECT_EQ(simStdout(), "\nERROR: Unable to load palette.\n");
    EXPECT_EQ(dosOpenCount(), 0);
    EXPECT_FALSE(displayIsOpen());
}

TEST_F(StartupTest, NoDisplayStopsWithTheGraphicsMessage) {
    writeStandardGame();
    simSetDisplayAvailable(false);
    EXPECT_EQ(runFrontEnd({"skip"}, ""), 1);
    EXPECT_EQ(simStdout(), "\nERROR: Graphics hardware not detected.\n");
}

TEST_F(StartupTest, UncreatableConfigIsFatalAndNamesTheReportedScore) {
    if (!FileSizeLimit::available()) GTEST_SKIP() << "no file size limit on this host";
    writeStandardData();
    // A full disk: creation fails after the self-test.
    int status;
    {
        // 100 bytes is less than the 436 of a whole CONFIG.DAT, so the write cannot finish. The
        // limit object lives only for the run, and status is declared outside the block so that it
        // can be checked afterwards.
        FileSizeLimit disk(100);
        // The score report makes the loss visible: the fatal message has to repeat 5000 and level
        // 7, since without CONFIG.DAT there is no table to keep them in.
        status = runFrontEnd({"~SC=5000~7"}, "key y\nkey y\n");
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(simStdout().find(
                  "\nERROR: Unable to create CONFIG.DAT.\nThe score of the last game, 5000 at level 7, "
                  "could not be saved in the high-score table.\n"),
              std::string::npos)
        << simStdout();
    EXPECT_FALSE(fileExists("CONFIG.DAT"));
}

TEST_F(StartupTest, AConfigThatIsThereButUnusableIsNamedNotTakenForAFirstRun) {
    writeStandardData();
    // The error text names the folder, so the expected message is built from the current
    // directory.
    char where[512];
    dosCurrentDirectory(where, sizeof where);
    struct Case {
        const char* what;
        std::filesystem::perms mode; // of a whole CONFIG.DAT; none: a directory of that name
        const char* problem;
    } cases[] = {
        {"read-only",
         std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
             std::filesystem::perms::others_read,
         "can be read but not written (Permission denied)"},
        {"unreadable", std::filesystem::perms::none, "cannot be read (Permission denied)"},
        {"a directory", std::filesystem::perms::unknown, "is not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Console and standard output are compared whole for each case, so nothing recorded by the
        // case before may remain.
        simReset();
        Bytes before;
        // perms::unknown is the mark for the directory case. perms::none is a real mode, a file
        // without any permission bits.
        if (c.mode == std::filesystem::perms::unknown) {
            std::filesystem::create_directory("CONFIG.DAT");
        } else {
            writeDefaultConfig();
            // The contents are read before the mode is changed, because the unreadable case could
            // not be read afterwards.
            before = readFile("CONFIG.DAT");
            std::filesystem::permissions("CONFIG.DAT", c.mode);
        }
        int status;
        {
            // Permission bits do not hold back a superuser, so the run itself is made as an
            // ordinary user. The block ends that before the clean-up below.
            AsOrdinaryUser user;
            if (!user.ok()) GTEST_SKIP() << "cannot act as an ordinary user here";
            // The keys are there to answer a self-test if one were wrongly started; the empty
            // console then proves that none was.
            status = runFrontEnd({"~SC=5000~7"}, "key y\nkey y\nkey y\n");
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(simConsole(), "") << "no first-run self-test";
        EXPECT_EQ(simStdout(),
                  "\nERROR: CONFIG.DAT in " + std::string(where) + " " + c.problem +
                      ".\nThe score of the last game, 5000 at level 7, could not be saved in the "
                      "high-score table.\n");
        // Removing an entry needs write and search permission on the folder, not on the file, so
        // the folder's mode is set first.
        std::filesystem::permissions(".", std::filesystem::perms::owner_all);
        if (c.mode == std::filesystem::perms::unknown) {
            std::filesystem::remove("CONFIG.DAT");
        } else {
            // The file must be readable again before its bytes can be compared with the copy.
            std::filesystem::permissions("CONFIG.DAT", std::filesystem::perms::owner_all);
            EXPECT_EQ(readFile("CONFIG.DAT"), before) << "the file is left as it was";
            std::filesystem::remove("CONFIG.DAT");
        }
    }
}

// The script ends the program with quit instead of pressing q, so the exit goes through the
// orderly end. CONFIG.DAT must be byte for byte the same, closed, and the display shut.
TEST_F(StartupTest, OrderlyEndAtTheMenuKeepsConfigWhole) {
    writeStandardGame();
    Bytes before = readFile("CONFIG.DAT");
    EXPECT_EQ(runFrontEnd({"skip"}, "quit\n"), orderlyEndStatus);
    EXPECT_EQ(readFile("CONFIG.DAT"), before);
    EXPECT_EQ(dosOpenCount(), 0);
    EXPECT_FALSE(displayIsOpen());
}

TEST_F(StartupTest, RandomGeneratorIsSeededFromTheClock) {
    writeStandardGame();
    simSetTime(1000);
    runFrontEnd({"skip"}, "snap a\nkey q\n");
    Bytes first = readFile("a.png");
    simReset();
    // A fresh default configuration gives both runs the same start, which leaves the clock as the
    // intended difference between the two pictures.
    writeDefaultConfig();
    simSetTime(2000);
    runFrontEnd({"skip"}, "snap b\nkey q\n");
    EXPECT_NE(readFile("b.png"), first) << "other stars for another second";
}

} // namespace
