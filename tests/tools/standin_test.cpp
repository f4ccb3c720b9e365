// The stand-in game: what it shows for each launch, the token check, its changes to CONFIG.DAT, its return
// to START; and round trips START -> KOR.EXE -> START through the real simulator builds of both.
#include "app/launch.h"
#include "core/config.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "support/launch_support.h"
#include "tools/standin/standin.h"

#include <filesystem>
#include <sstream>

namespace {

using Args = std::vector<std::string>;

class StandinTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        writeDefaultConfig();
        writeProgram("START");
        writeFile("KOR00000.LVL", levelFileBytes("Iron Keep", 160, 100));
    }
    static Args lastExec() { return simExecRequests().empty() ? Args{} : simExecRequests().back(); }
};

TEST_F(StandinTest, ShowsEachLaunchAndLeavesWithSkipOnEsc) {
    const std::string token = LaunchToken;
    struct Case {
        Args args;
        std::vector<std::string> lines; // shown somewhere in light cyan
        const char* title;
    } cases[] = {
        {{"KOR00000.LVL"}, {"Level file: KOR00000.LVL", "Stronghold: Iron Keep"}, "Launch: START"},
        {{"LOAD=5", "SAVE5"}, {"Slot: 5", "Text: \"SAVE5\""}, "Launch: LOAD"},
        {{"LOAD=2"}, {"Slot: 2", "Text: \"\""}, "Launch: LOAD"},
        {{"PRACTICE=07", token, "KOR00000.LVL"},
         {"Level: 07", "Level file: KOR00000.LVL", "Stronghold: Iron Keep"},
         "Launch: PRACTICE"},
    };
    for (const Case& c : cases) {
        simReset();
        ASSERT_EQ(runOnSim(standinMain, c.args, "key Esc\n"), simExecStatus) << c.title;
        Bytes frame = currentFrame();
        EXPECT_TRUE(screenShows(frame, c.title, 15)) << c.title;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(screenShows(frame, line, 11)) << line;
        if (c.args[0].starts_with("PRACTICE")) {
            EXPECT_TRUE(screenShows(frame, "Token: accepted", 10));
        }
        EXPECT_EQ(lastExec(), (Args{programPath("START"), "skip"})) << c.title;
        EXPECT_FALSE(displayIsOpen());
        EXPECT_EQ(dosOpenCount(), 0);
    }
}

TEST_F(StandinTest, PracticeWithoutTheTokenIsRefused) {
    Bytes config = readFile("CONFIG.DAT");
    for (const Args& args : {Args{"PRACTICE=03", "WRONGTOKEN1", "KOR00000.LVL"}, Args{"PRACTICE=03"}}) {
        simReset();
        // '+' would raise levelReached in a game; here it only ends the refusal.
        ASSERT_EQ(runOnSim(standinMain, args, "type \"+\"\n"), 2);
        EXPECT_TRUE(screenShows(currentFrame(), "PRACTICE REFUSED", 12));
        EXPECT_NE(simStdout().find("practice launch refused"), std::string::npos) << simStdout();
        EXPECT_TRUE(simExecRequests().empty());
        EXPECT_EQ(readFile("CONFIG.DAT"), config);
    }
}

// Lines longer than the 40 columns of the screen wrap at a space, the rest under the value, so nothing is
// lost at the right edge.
TEST_F(StandinTest, LongLinesWrapInsideTheScreen) {
    writeFile("KOR00000.LVL", levelFileBytes("The Long Watch of the Northern Marches", 160, 100));
    const std::string token = LaunchToken;
    struct Case {
        Args args;
        const char* script;
        std::vector<std::pair<std::string, uint8_t>> lines; // each shown whole, in its colour
    } cases[] = {
        {{"PRACTICE=07", token, "KOR00000.LVL"},
         "key Esc\n",
         {{"Stronghold: The Long Watch of the", 11},
          {"Northern Marches", 11},
          {"Arguments: PRACTICE=07 " + token, 7},
          {"KOR00000.LVL", 7},
          {"Level reached: 0", 10},
          {"Esc    leave without a score", 7}}},
        {{"PRACTICE=03", "A-TOKEN-FAR-TOO-LONG-FOR-ONE-LINE-OF-THE-SCREEN"},
         "type \"+\"\n",
         {{"\"A-TOKEN-FAR-TOO-LONG-FOR-ONE-LINE-OF-TH", 11},
          {"E-SCREEN\"", 11},
          {"Practise from the front-end's menu.", 15}}},
    };
    for (const Case& c : cases) {
        simReset();
        runOnSim(standinMain, c.args, c.script);
        const Bytes frame = currentFrame();
        for (const auto& [line, colour] : c.lines)
            EXPECT_TRUE(screenShows(frame, line, colour)) << c.args[0] << ": " << line;
    }
}

TEST_F(StandinTest, KeysChangeOnlyTheirOwnBytesOfConfigDat) {
    // The game's own bytes around the fields must survive: fill them with a pattern.
    Bytes config = readFile("CONFIG.DAT");
    for (size_t i = 236; i < 436; ++i)
        if ((i - 236) % 20 >= 14) config[i] = static_cast<uint8_t>(i); // slotData
    config[34] = 0xAB;                                                 // a game byte of Settings
    writeFile("CONFIG.DAT", config);
    ASSERT_EQ(runOnSim(standinMain, {"KOR00000.LVL"},
                       "type \"+++\"\nkey s\nkey 3\nkey t\nkey 7\ntype \"my text\\n\"\n"
                       "key t\nkey 0\ntype \"\\n\"\nkey s\nkey x\nkey Esc\n"),
              simExecStatus);
    Bytes expected = config;
    expected[13] = 3; // levelReached 0 -> 3
    auto slot = [&](int n, const std::string& text) {
        size_t at = 236 + 20 * static_cast<size_t>(n);
        Bytes field = textBytes(text, 13);
        std::copy(field.begin(), field.end(), expected.begin() + static_cast<long>(at));
        expected[at + 13] = 0;
    };
    slot(3, "SAVE3");
    slot(7, "my text");
    slot(0, "");
    EXPECT_EQ(readFile("CONFIG.DAT"), expected);
    EXPECT_TRUE(screenShows(currentFrame(), "No slot chosen.", 12)) << "S then x chose no slot";
}

TEST_F(StandinTest, EndingAGameReturnsTheScoreAndLevel) {
    struct Case {
        const char* script;
        Args exec;
    } cases[] = {
        {"key e\ntype \"1234\\n\"\ntype \"5\\n\"\n", {programPath("START"), "~SC=1234~5"}},
        {"key e\ntype \"\\n\\n\"\n", {programPath("START"), "~SC=0~0"}},
        {"key e\ntype \"4294967295\\n65535\\n\"\n", {programPath("START"), "~SC=4294967295~65535"}},
        {"key e\ntype \"12\\b3\\n\"\ntype \"9\\n\"\n", {programPath("START"), "~SC=13~9"}},
        // Esc in the entry goes back to the game; Esc there leaves without a score
        {"key e\ntype \"77\\e\"\nkey Esc\n", {programPath("START"), "skip"}},
    };
    for (const Case& c : cases) {
        simReset();
        ASSERT_EQ(runOnSim(standinMain, {"KOR00000.LVL"}, c.script), simExecStatus) << c.script;
        EXPECT_EQ(lastExec(), c.exec) << c.script;
    }
}

TEST_F(StandinTest, MissingStartEndsWithAMessage) {
    std::remove(hostProgramName("START").c_str());
    EXPECT_EQ(runOnSim(standinMain, {"KOR00000.LVL"}, "key Esc\n"), 1);
    EXPECT_EQ(simStdout(), "\nKOR.EXE: Unable to transfer to START.\n");
}

// ---- Round trips through the real programs -------------------------------------------------------------

class RoundTrip : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        writeStandardGame();
        writeFile("KOR00000.LVL", levelFileBytes("Iron Keep", 160, 100));
        placeProgram(KOR_START_SIM, "START");
        placeProgram(KOR_STANDIN_SIM, "KOR.EXE");
    }
};

// From the menu to the briefing: 's', then a key while the target blinks. The briefing discards every key
// already waiting (and on the simulator a look at an empty buffer takes the next untimed command), so the
// first command after it is timed: two seconds later, when the stand-in waits for its first key.
const char* const startThroughBriefing = "key s\nat 3000\nkey Space\nwait 2000\n";

TEST_F(RoundTrip, StartEndsWithAScoreAndStartComesBack) {
    std::string script = std::string(startThroughBriefing) +
                         "key e\ntype \"1234\\n\"\ntype \"5\\n\"\ntype \"Ann\\n\"\nkey q\n";
    ProcessResult run = runSimProgram("./START", {"skip"}, script);
    ASSERT_EQ(run.status, 0) << readRecord(run, "end.txt");
    EXPECT_EQ(readRecord(run, "exec.txt"), "./KOR.EXE\tKOR00000.LVL\n" + programPath("START") + "\t~SC=1234~5\n");
    // START and the stand-in each replaced themselves (status -1); the second START quit (run.status).
    std::vector<std::string> exits;
    std::istringstream lines(readRecord(run, "exit.txt"));
    for (std::string line; std::getline(lines, line);)
        exits.push_back(line.substr(0, line.find(' ')));
    ASSERT_GE(exits.size(), 2u);
    EXPECT_EQ(exits[0], "status=-1");
    EXPECT_EQ(exits[1], "status=-1");
    // The name entry of the new score sits between the return and the menu's 'q': 1234 goes above the
    // default row 4 (1200).
    Bytes config = readFile("CONFIG.DAT");
    ASSERT_EQ(config.size(), 436u);
    const Bytes row4(config.begin() + 44 + 4 * 24, config.begin() + 44 + 5 * 24);
    EXPECT_EQ(row4,
              (Bytes{0xD2, 0x04, 0, 0, 5, 0, 0, 0, 'A', 'n', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(RoundTrip, LoadOfASlotTheStandinFilled) {
    std::string script = std::string(startThroughBriefing) +
                         "key s\nkey 4\nkey Esc\n" // the stand-in saves in slot 4 and leaves
                         "key l\nkey 4\n"          // START: load slot 4
                         "key Esc\nkey q\n";       // the stand-in leaves again; START quits
    ProcessResult run = runSimProgram("./START", {"skip"}, script);
    ASSERT_EQ(run.status, 0) << readRecord(run, "end.txt");
    EXPECT_EQ(readRecord(run, "exec.txt"), "./KOR.EXE\tKOR00000.LVL\n" + programPath("START") + "\tskip\n" +
                                               "./KOR.EXE\tLOAD=4\tSAVE4\n" + programPath("START") + "\tskip\n");
    Bytes config = readFile("CONFIG.DAT");
    ASSERT_EQ(config.size(), 436u);
    EXPECT_EQ(Bytes(config.begin() + 316, config.begin() + 330),
              (Bytes{'S', 'A', 'V', 'E', '4', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(RoundTrip, PracticeOfALevelTheStandinRaised) {
    std::string script = std::string(startThroughBriefing) +
                         "type \"++\"\nkey Esc\n" // the stand-in raises levelReached to 2 and leaves
                         "key p\ntype \"2\\n\"\n" // START: practise level 2
                         "key Esc\nkey q\n";
    ProcessResult run = runSimProgram("./START", {"skip"}, script);
    ASSERT_EQ(run.status, 0) << readRecord(run, "end.txt");
    EXPECT_EQ(readRecord(run, "exec.txt"), std::string("./KOR.EXE\tKOR00000.LVL\n" + programPath("START") + "\tskip\n") +
                                               "./KOR.EXE\tPRACTICE=02\t" + LaunchToken +
                                               "\tKOR00000.LVL\n" + programPath("START") + "\tskip\n");
    Bytes config = readFile("CONFIG.DAT");
    ASSERT_EQ(config.size(), 436u);
    EXPECT_EQ(config[13], 2);
    EXPECT_EQ(config[14], 0);
}

} // namespace
