// The real START-sim program run in a temporary game directory, as a player would start it.
#include "platform/dos.h"
#include "support/test_support.h"

#include <filesystem>
#include <sys/stat.h>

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

// Names planted where the first run writes its temporary CONFIG.DAT (the old fixed name, and names of the
// new form) by someone who can write the folder: nothing is followed, nothing outside changes, nothing
// blocks, and CONFIG.DAT comes out a regular file. A regular temporary of ours left by a process that is
// gone is removed; one of a running process is not ours to remove. A guard ends a run that hangs.
// (POSIX's links, FIFOs and timeout.)
#ifndef _WIN32
TEST_F(StartScenario, PlantedTemporaryNamesAreNeverFollowedAndNeverBlock) {
    namespace fs = std::filesystem;
    enum class Left { same, removed };
    struct Case {
        const char* what;
        const char* name;
        void (*plant)(const char* name);
        Left left;
    } cases[] = {
        {"symlink to an outside file", ".CONFIG.DAT.new",
         [](const char* n) { fs::create_symlink("elsewhere/victim.txt", n); }, Left::same},
        {"dangling symlink", ".CONFIG.DAT.new",
         [](const char* n) { fs::create_symlink("elsewhere/new.txt", n); }, Left::same},
        {"FIFO", ".CONFIG.DAT.new", [](const char* n) { ASSERT_EQ(mkfifo(n, 0666), 0); }, Left::same},
        {"directory", ".CONFIG.DAT.new", [](const char* n) { fs::create_directory(n); }, Left::same},
        {"stale file of an earlier version", ".CONFIG.DAT.new",
         [](const char* n) { writeText(n, "half a fi"); }, Left::removed},
        {"stale file of a process gone", ".CONFIG.DAT.4194305.new",
         [](const char* n) { writeText(n, "half"); }, Left::removed},
        {"file of a running process", ".CONFIG.DAT.1.new", [](const char* n) { writeText(n, "in use"); },
         Left::same},
        {"symlink at a name of the new form", ".CONFIG.DAT.4194305.new",
         [](const char* n) { fs::create_symlink("elsewhere/victim.txt", n); }, Left::same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            fs::remove_all(entry.path());
        writeStandardData();
        fs::create_directory("elsewhere");
        writeText("elsewhere/victim.txt", "the outside file");
        c.plant(c.name);
        struct stat planted {};
        ASSERT_EQ(lstat(c.name, &planted), 0);
        ProcessResult run = runSimProgram("/usr/bin/timeout", {"-k", "5", "30", KOR_START_SIM, "skip"},
                                          "key y\nkey y\nkey q\n");
        ASSERT_EQ(run.status, 0) << run.standardOutput << readRecord(run, "end.txt");
        struct stat config {};
        ASSERT_EQ(lstat("CONFIG.DAT", &config), 0);
        EXPECT_TRUE(S_ISREG(config.st_mode));
        EXPECT_EQ(config.st_size, 436);
        const Bytes outside = readFile("elsewhere/victim.txt");
        EXPECT_EQ(std::string(outside.begin(), outside.end()), "the outside file");
        EXPECT_FALSE(fileExists("elsewhere/new.txt"));
        struct stat after {};
        if (c.left == Left::removed) {
            EXPECT_NE(lstat(c.name, &after), 0);
        } else {
            ASSERT_EQ(lstat(c.name, &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, planted.st_mode & S_IFMT);
            EXPECT_EQ(after.st_ino, planted.st_ino);
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == c.name || name.rfind(".CONFIG.DAT.", 0) != 0) << name << " left behind";
        }
    }
}
#endif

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

// The launcher hands its errors to START to show: no game files are needed, nothing is written.
TEST_F(StartScenario, ShowErrorPrintsTheTextAndEndsWithStatusTwo) {
    // Control characters would steer the terminal: they are shown in caret notation. A text too long for a
    // screen is cut at a character's start, and says how much was left out.
    const std::string longText = std::string(959, 'x') + "\xC3\xA9" + std::string(1000, 'y');
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"korvanthelm: it went wrong", "korvanthelm: it went wrong"},
        {"two\nlines", "two\nlines"},
        {"\x1b[2Jgone\x07\t\x7f\r", "^[[2Jgone^G^I^?^M"},
        {longText, std::string(959, 'x') + " [cut: 1002 more bytes]"},
        {std::string(2000, 'z'), std::string(960, 'z') + " [cut: 1040 more bytes]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.substr(0, 40));
        ProcessResult run = runSimProgram(KOR_START_SIM, {"--show-error", c.text}, "");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.standardOutput, c.shown + "\n");
    }
    EXPECT_FALSE(fileExists("CONFIG.DAT"));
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
