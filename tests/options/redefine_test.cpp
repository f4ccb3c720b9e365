// The control redefinition on the simulator: the prompts with the keyboard module installed, the key
// test, the accept question, and the module given back on every way out.
#include "options/redefine.h"

#include "app/app.h"
#include "core/config.h"
#include "input/keyboard.h"
#include "input/keyboard_reset.h"
#include "options/options.h"
#include "options/panel.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/hardware.h"
#include "platform/run.h"
#include "platform/sim/sim.h"
#include "screen_check.h"
#include "support/test_support.h"

#include <array>
#include <string>

namespace {

using Codes = std::array<uint16_t, 6>;
const Codes defaultCodes = {72, 80, 75, 77, 127, 126};

void redefineBody(int, char**) {
    openConfig();
    initGraphics();
    setfillstyle(solidFill, 0);
    redefineControls();
}

class RedefineTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        keyboardModuleReset();
        writeStandardGame();
    }
    void TearDown() override {
        keyboardModuleReset();
        GameDirTest::TearDown();
    }
    static Codes controls() {
        Codes codes{};
        for (size_t i = 0; i < 6; ++i)
            codes[i] = configStore.settings.controlKeys[i];
        return codes;
    }
    static void expectModuleRemoved() {
        EXPECT_FALSE(keyHandlerInstalled());
        EXPECT_EQ(getInterruptVector(keyboardInterrupt), biosKeyboardHandler);
    }
    int run(const std::string& script) { return runOnSim(redefineBody, {}, script); }
};

// Holds Esc through the key test until it ends, then answers the question.
std::string endTest(const std::string& answer) {
    return "press Esc\nwait 50\nrelease Esc\nkey " + answer + "\n";
}

const char* const sixKeys = "key z\nkey x\nkey k\nkey l\nkey LAlt\nkey RAlt\n";
const Codes sixCodes = {0x2C, 0x2D, 0x25, 0x26, 0x38, 0xB8};

TEST_F(RedefineTest, ReservedKeysAreRefusedAndTheLeftOrRightKeyIsStored) {
    std::string script;
    for (const char* reserved :
         {"q", "p", "s", "r", "equals", "kpplus", "h", "slash", "kpminus", "minus", "j", "c", "f1", "f10"})
        script += std::string("key ") + reserved + "\n";
    script += "key GrayUp\nkey LShift\nkey RCtrl\nkey RShift\nkey LCtrl\nkey kp8\n";
    ASSERT_EQ(run(script + endTest("a")), 0);
    EXPECT_EQ(controls(), (Codes{0xC8, 0x2A, 0x9D, 0x36, 0x1D, 0x48}));
    expectModuleRemoved();
    EXPECT_EQ(simScriptPosition(), simScriptLength());
}

TEST_F(RedefineTest, AKeyOfAnEarlierControlIsRefusedAlsoByAutoRepeat) {
    // z for UP and held through the DOWN prompt: its repeats are duplicates; x is taken instead.
    ASSERT_EQ(run("press z\nrepeat z 3\nrelease z\nkey z\nkey x\nkey k\nkey x\nkey z\nkey l\nkey LAlt\nkey "
                  "RAlt\n" +
                  endTest("A")),
              0);
    EXPECT_EQ(controls(), sixCodes);
}

TEST_F(RedefineTest, OnlyAAcceptsAndEveryOtherKeyCancels) {
    struct Case {
        const char* answer;
        bool accepted;
    } cases[] = {{"a", true},      {"LShift+A", true}, {"c", false},  {"Esc", false},
                 {"Enter", false}, {"Up", false},      {"kp5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        simReset();
        ASSERT_EQ(run(sixKeys + endTest(c.answer)), 0);
        EXPECT_EQ(controls(), c.accepted ? sixCodes : defaultCodes);
        expectModuleRemoved();
        Bytes frame = currentFrame();
        EXPECT_TRUE(areaIs(frame, panelLeft, panelTop, panelRight, panelBottom, 0)) << "the panel is cleared";
    }
}

TEST_F(RedefineTest, EscAtTheFourthPromptChangesNothing) {
    ASSERT_EQ(run("key z\nkey x\nkey k\nkey Esc\n"), 0);
    EXPECT_EQ(controls(), defaultCodes);
    expectModuleRemoved();
    Bytes frame = currentFrame();
    EXPECT_TRUE(showsText(frame, 37, 116, "Press RIGHT key.", 14)) << "the prompt stays";
    EXPECT_TRUE(showsText(frame, 37, 126, "Press ESC to abort.", 14));
}

TEST_F(RedefineTest, TheKeyTestShowsAControlExactlyWhileItsKeyIsHeld) {
    struct Case {
        const char* script;
        bool shown;
    } cases[] = {{"press k\nwait 50\nquit\n", true}, {"press k\nwait 50\nrelease k\nwait 50\nquit\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        simReset();
        ASSERT_EQ(run(std::string(sixKeys) + c.script), orderlyEndStatus);
        Bytes frame = currentFrame();
        EXPECT_TRUE(showsText(frame, 45, 120, "Test keys; Press ESC to end.", 13));
        if (c.shown)
            EXPECT_TRUE(showsText(frame, 45, 146, "LEFT", 15));
        else
            EXPECT_TRUE(areaIs(frame, 45, 146, 281, 153, 0));
        for (int y : {130, 138, 154, 162, 170})
            EXPECT_TRUE(areaIs(frame, 45, y, 281, y + 7, 0)) << y;
        EXPECT_EQ(controls(), defaultCodes) << "nothing accepted";
        expectModuleRemoved();
    }
}

TEST_F(RedefineTest, TheModuleIsRemovedWhenTheProgramEndsAtAPrompt) {
    ASSERT_EQ(run("key z\nquit\n"), orderlyEndStatus);
    EXPECT_EQ(controls(), defaultCodes);
    expectModuleRemoved();
}

TEST_F(RedefineTest, TheAnswerComesFromTheBiosAfterTheModuleIsGone) {
    // Keys typed during the key test never reach the BIOS buffer; the question waits for a new one.
    ASSERT_EQ(run(std::string(sixKeys) + "key a\nkey b\n" + endTest("a")), 0);
    EXPECT_EQ(controls(), sixCodes);
    EXPECT_EQ(simScriptPosition(), simScriptLength());
}

TEST_F(RedefineTest, KeysStillHeldWhenTheTestEndsDoNotAnswerTheQuestion) {
    // The typematic repeats of the Esc that ended the test, or of a key still held to try it, reach the
    // BIOS once the module is gone; only a key pressed after their release answers.
    struct Case {
        const char* script;
        bool accepted;
    } cases[] = {
        {"hold Esc 800\nkey a\n", true},
        {"hold Esc 800 660 40\nkey a\n", true}, // the desktop's typematic
        // The last repeat and the release arrive together, before the question reads the repeat.
        {"press Esc\nwait 800\nbytes 01 81\nkey a\n", true},
        {"press k\nwait 100\npress Esc\nwait 800\nrepeat k 3\nwait 50\nrelease Esc\nwait 50\n"
         "release k\nkey a\n",
         true},
        // Released, a key answers again: Esc pressed anew cancels, k too.
        {"hold Esc 800\nkey Esc\n", false},
        {"press k\nwait 100\npress Esc\nwait 100\nrelease k\nrelease Esc\nkey k\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        simReset();
        ASSERT_EQ(run(sixKeys + std::string(c.script)), 0);
        EXPECT_EQ(controls(), c.accepted ? sixCodes : defaultCodes);
        EXPECT_EQ(simScriptPosition(), simScriptLength()) << "the answer was the last key";
        expectModuleRemoved();
    }
}

void optionsBody(int, char**) {
    openConfig();
    initGraphics();
    optionsScreen();
}

TEST_F(RedefineTest, OptionsScreenRunsTheRedefinitionAfterAPauseAndSavesIt) {
    // Two presses of 3 open the redefinition; keys arriving during the 700 ms pause are lost to it.
    ASSERT_EQ(runOnSim(optionsBody, {},
                       "key 3\nkey 3\nwait 300\nkey m\n" + std::string(sixKeys) + endTest("a") + "key Esc\n"),
              0);
    Bytes file = readFile("CONFIG.DAT");
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(file[22 + 2 * i] | file[23 + 2 * i] << 8, sixCodes[i]) << i;
    expectModuleRemoved();
}

TEST_F(RedefineTest, AnEscHeldToEndTheKeyTestLeavesTheOptionsScreenAtTheQuestion) {
    ASSERT_EQ(
        runOnSim(optionsBody, {},
                 "key 3\nkey 3\nwait 300\nkey m\n" + std::string(sixKeys) + "hold Esc 800\nkey a\nkey Esc\n"),
        0);
    Bytes file = readFile("CONFIG.DAT");
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(file[22 + 2 * i] | file[23 + 2 * i] << 8, sixCodes[i]) << i;
    EXPECT_EQ(simScriptPosition(), simScriptLength()) << "one Esc left the screen";
}

TEST_F(RedefineTest, ClosingTheWindowDuringTheRedefinitionSavesTheOptions) {
    ASSERT_EQ(runOnSim(optionsBody, {}, "type \"1-33\"\nkey z\nquit\n"), orderlyEndStatus);
    EXPECT_EQ(readFile("CONFIG.DAT")[19], 0) << "the sound setting was saved";
    expectModuleRemoved();
}

} // namespace
