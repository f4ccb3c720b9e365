// The real START-sim program run in a temporary game directory, as a player would start it.
#include "platform/dos.h"
#include "support/test_support.h"

namespace {

class StartScenario : public GameDirTest {};

TEST_F(StartScenario, FirstStartCreatesTheDefaultConfigAndQuits) {
    writeStandardData();
    ProcessResult run = runSimProgram(KOR_START_SIM, {"skip"}, "key y\nkey y\nkey q\n");
    ASSERT_EQ(run.status, 0) << readRecord(run, "end.txt");
    Bytes config = readFile("CONFIG.DAT");
    ASSERT_EQ(config.size(), 436u);
    EXPECT_EQ(std::string(config.begin(), config.begin() + 13), std::string("KOR00000.LVL\0", 13));
    EXPECT_EQ(config[249], 255);
    EXPECT_NE(run.standardOutput.find("\nType START SKIP to skip scrolling title screen.\n"),
              std::string::npos);
    EXPECT_EQ(readRecord(run, "stdout.txt"), run.standardOutput);
}

TEST_F(StartScenario, HelpAndVersionPrintAndExitWithoutStarting) {
    writeStandardData();
    struct Case {
        const char* argument;
        const char* expected;
    };
    for (const Case& c : {Case{"--help", "Usage: START [SKIP]\n"}, Case{"--version", "START (KORVANTHELM"}}) {
        ProcessResult run = runSimProgram(KOR_START_SIM, {c.argument}, "");
        EXPECT_EQ(run.status, 0) << c.argument;
        EXPECT_EQ(run.standardOutput.rfind(c.expected, 0), 0u) << run.standardOutput;
        EXPECT_FALSE(fileExists("CONFIG.DAT")) << c.argument << " ran the front-end";
    }
}

TEST_F(StartScenario, MissingPaletteStopsWithStatusOne) {
    writeStandardData();
    std::remove("PALETTE.VGA");
    runSimProgram(KOR_START_SIM, {"skip"}, "key y\nkey y\nkey q\n"); // the first run creates CONFIG.DAT
    Bytes config = readFile("CONFIG.DAT");
    ProcessResult run = runSimProgram(KOR_START_SIM, {"skip"}, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardOutput, "\nERROR: Unable to load palette.\n");
    EXPECT_EQ(readFile("CONFIG.DAT"), config);
}

TEST_F(StartScenario, ScriptRunningOutEndsWithItsOwnStatusAndSaysWhere) {
    writeStandardData();
    ProcessResult run = runSimProgram(KOR_START_SIM, {"skip"}, "key y\nkey y\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(readRecord(run, "end.txt").find("main menu"), std::string::npos) << readRecord(run, "end.txt");
}

TEST_F(StartScenario, OrderlyEndWhileTheMenuShowsLeavesConfigIntact) {
    writeStandardData();
    runSimProgram(KOR_START_SIM, {"skip"}, "key y\nkey y\nkey q\n");
    Bytes config = readFile("CONFIG.DAT");
    ProcessResult run = runSimProgram(KOR_START_SIM, {"skip"}, "wait 2000\nquit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile("CONFIG.DAT"), config);
    EXPECT_EQ(run.standardOutput.find("Type START"), std::string::npos)
        << "no closing lines, nothing launched";
    EXPECT_EQ(readRecord(run, "exec.txt"), "");
}

TEST_F(StartScenario, SnapSavesTheMenuIntoTheRecordings) {
    writeStandardData();
    ProcessResult run = runSimProgram(KOR_START_SIM, {"skip"}, "key y\nkey y\nsnap menu\nkey q\n");
    ASSERT_EQ(run.status, 0);
    EXPECT_GT(readFile(run.recordDir + "/menu.png").size(), 100u);
}

TEST_F(StartScenario, OnlySkipOrSKIPLeavesOutTheTitle) {
    writeStandardGame();
    // Without the title the menu takes the q at once; with it the title takes the q (a key ends it) and the
    // menu then waits for a key the script no longer has.
    struct Case {
        const char* argument;
        int status;
    } cases[] = {{"skip", 0}, {"SKIP", 0}, {"Skip", 3}, {"sKIP", 3}};
    for (const Case& c : cases) {
        ProcessResult run = runSimProgram(KOR_START_SIM, {c.argument}, "key q\n");
        EXPECT_EQ(run.status, c.status) << c.argument;
    }
}

TEST_F(StartScenario, ScoreReportsSkipTheTitleEvenForAScoreOfZero) {
    writeStandardGame();
    ProcessResult run = runSimProgram(KOR_START_SIM, {"~SC=0~0"}, "key q\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(StartScenario, AnExecThatCannotStartIsRecordedAndFatal) {
    writeStandardGame();
    // Start without a level file launches at once; there is no KOR.EXE in the directory.
    ProcessResult run = runSimProgram(KOR_START_SIM, {"skip"}, "key s\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardOutput, "\nERROR: Unable to transfer to KOR.EXE.\n");
    EXPECT_EQ(readRecord(run, "exec-refused.txt"), "./KOR.EXE\tKOR00000.LVL\n");
    EXPECT_EQ(readRecord(run, "exec.txt"), "");
}

} // namespace
