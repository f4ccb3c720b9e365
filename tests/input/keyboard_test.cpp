// The keyboard interrupt module fed byte by byte through the emulated keyboard controller.
#include "input/keyboard.h"
#include "input/keyboard_reset.h"
#include "platform/bios.h"
#include "platform/hardware.h"
#include "platform/machine/machine.h"
#include "platform/run.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace {

// Pushes raw scan codes into the emulated keyboard controller and checks the state the interrupt
// handler keeps: a table with one byte per key code, the last key and an any-key flag. In a table
// byte, bit 0 says the key is held and the upper seven bits count presses. A key sent with the E0
// prefix is stored under its make code plus 0x80, so E0 48 lands at 0xC8. Each test installs the
// handler itself, and the fixture clears the global state around it.
class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simReset();
        keyboardModuleReset();
    }
    void TearDown() override {
        // Also runs for tests that already removed the handler, which relies on a second removal
        // being harmless.
        removeKeyHandler();
        keyboardModuleReset();
        simReset();
    }
    // The bytes arrive at port 60h one interrupt each.
    static void feed(std::initializer_list<uint8_t> bytes) {
        // The whole sequence is queued before delivery, so the checks after a feed see only its
        // combined effect.
        for (uint8_t b : bytes)
            keyboardControllerPush(b);
        machineDeliverInterrupts();
    }
    // The shift drops the held bit: a byte of 5 (held, two presses) gives 2.
    static int counter(uint8_t code) { return KeyStateTable[code] >> 1; }
};

TEST_F(KeyboardTest, GrayUpArrowIsItsOwnKeyAndNeverTouchesUpArrow) {
    installKeyHandler();
    feed({0xE0, 0x48});
    EXPECT_EQ(isKeyHeld(0xC8), 1);
    EXPECT_EQ(lastKeyPressed(), 0xC8);
    EXPECT_EQ(counter(0xC8), 1);
    feed({0xE0, 0xC8});
    EXPECT_EQ(isKeyHeld(0xC8), 0);
    EXPECT_EQ(counter(0xC8), 1) << "a release keeps the counter";
    // A zero byte means neither held nor counted, so the prefixed key left no trace on the plain
    // one.
    EXPECT_EQ(KeyStateTable[0x48], 0);
    // and the plain Up Arrow is 0x48 only
    feed({0x48});
    EXPECT_EQ(isKeyHeld(0x48), 1);
    EXPECT_EQ(isKeyHeld(0xC8), 0);
    EXPECT_EQ(lastKeyPressed(), 0x48);
}

TEST_F(KeyboardTest, AutoRepeatCountsEveryMakeCodeAndSignalsAgain) {
    installKeyHandler();
    feed({0x1E});
    // Reading the flag also clears it, which is why the second call returns 0 although the key is
    // still down.
    EXPECT_EQ(takeAnyKeyPressed(), 1);
    EXPECT_EQ(takeAnyKeyPressed(), 0);
    feed({0x1E, 0x1E});
    EXPECT_EQ(takeAnyKeyPressed(), 1) << "a repeat sets the flag again";
    EXPECT_EQ(isKeyHeld(0x1E), 1);
    // One press from the first feed plus the two repeats; taking the count clears the upper seven
    // bits and leaves bit 0 alone.
    EXPECT_EQ(takePressCount(0x1E), 3);
    EXPECT_EQ(takePressCount(0x1E), 0) << "the counter was reset";
    EXPECT_EQ(isKeyHeld(0x1E), 1) << "the held bit stays";
    feed({0x9E});
    EXPECT_EQ(isKeyHeld(0x1E), 0);
    EXPECT_EQ(takeAnyKeyPressed(), 0) << "a release is no press";
}

TEST_F(KeyboardTest, The128thPressWrapsTheCounterToZero) {
    installKeyHandler();
    for (int i = 0; i < 127; ++i)
        feed({0x39, 0xB9});
    // 127 presses, each released: 127 << 1 = 254 with the held bit clear. One more press would
    // make the count 128, which does not fit in seven bits.
    EXPECT_EQ(KeyStateTable[0x39], 254);
    feed({0x39});
    EXPECT_EQ(KeyStateTable[0x39], 1) << "held, counter 0";
    // A caller that polls too rarely therefore sees no press at all after exactly 128, even with
    // the key down.
    EXPECT_EQ(takePressCount(0x39), 0);
}

TEST_F(KeyboardTest, PseudoKeysFollowEitherKeyOfTheirPair) {
    struct Pair {
        uint8_t pseudo;
        std::initializer_list<uint8_t> leftDown, rightDown, leftUp, rightUp;
        uint8_t left, right;
    };
    // The feeds hold raw bytes, while left and right are table codes. The two overlap: a bare B8
    // is the release of Left ALT, whereas code 0xB8 is Right ALT, which arrives as E0 38.
    const Pair pairs[] = {
        {0x7D, {0x2A}, {0x36}, {0xAA}, {0xB6}, 0x2A, 0x36},
        {0x7E, {0x38}, {0xE0, 0x38}, {0xB8}, {0xE0, 0xB8}, 0x38, 0xB8},
        {0x7F, {0x1D}, {0xE0, 0x1D}, {0x9D}, {0xE0, 0x9D}, 0x1D, 0x9D},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(KeyNameTable[pair.pseudo]);
        // The byte values checked below are absolute, so each pair has to start from a cleared
        // table.
        keyboardModuleReset();
        installKeyHandler();
        feed(pair.leftDown);
        EXPECT_EQ(isKeyHeld(pair.pseudo), 1);
        EXPECT_EQ(lastKeyPressed(), pair.left) << "the key's own code, never the pseudo-key";
        feed(pair.rightDown);
        EXPECT_EQ(lastKeyPressed(), pair.right);
        // Both keys of the pair add to one shared counter: 2 << 1 | 1 = 5.
        EXPECT_EQ(KeyStateTable[pair.pseudo], 5) << "held, counter 1 + 1";
        // The held bit of the pseudo-key must depend on both real keys; clearing it on the first
        // release would lose the one still down.
        feed(pair.leftUp);
        EXPECT_EQ(isKeyHeld(pair.pseudo), 1) << "the right key is still held";
        feed(pair.rightUp);
        EXPECT_EQ(isKeyHeld(pair.pseudo), 0);
        EXPECT_EQ(counter(pair.pseudo), 2) << "the counter stays";
        removeKeyHandler();
    }
}

TEST_F(KeyboardTest, PrintScreenSequencesHoldAndReleaseBothCodes) {
    installKeyHandler();
    // E0 2A is stored as 0xAA and E0 37 as 0xB7, so one physical key occupies two table codes.
    feed({0xE0, 0x2A, 0xE0, 0x37});
    EXPECT_EQ(isKeyHeld(0xAA), 1);
    EXPECT_EQ(isKeyHeld(0xB7), 1);
    EXPECT_EQ(lastKeyPressed(), 0xB7);
    // Releasing 0xB7 alone leaves 0xAA held; the reverse does not hold, as the last sequence of
    // this test shows.
    feed({0xE0, 0xB7});
    EXPECT_EQ(isKeyHeld(0xB7), 0);
    EXPECT_EQ(isKeyHeld(0xAA), 1);
    feed({0xE0, 0xAA});
    EXPECT_EQ(isKeyHeld(0xAA), 0);
    // E0 AA ends the release sequence and lets go of PrintScreen as well
    feed({0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xAA});
    EXPECT_EQ(isKeyHeld(0xB7), 0);
    EXPECT_EQ(isKeyHeld(0xAA), 0);
    EXPECT_EQ(KeyStateTable[0x2A], 0) << "no Left Shift";
    EXPECT_EQ(KeyStateTable[0x7D], 0) << "no Either SHIFT";
}

TEST_F(KeyboardTest, ReleaseKeyClearsTheAnyKeyFlagOnlyForTheLastKey) {
    installKeyHandler();
    // Both makes share a single any-key flag, so releasing A must not discard the signal that B
    // has set.
    feed({0x1E, 0x30}); // A, then B: B is the last key
    releaseKey(0x1E);
    EXPECT_EQ(isKeyHeld(0x1E), 0);
    EXPECT_EQ(counter(0x1E), 1) << "the counter stays";
    EXPECT_EQ(takeAnyKeyPressed(), 1);
    // Sets the flag again, since the check above consumed it; this time the released key is the
    // last one, and the flag goes with it.
    feed({0x1E, 0x30});
    releaseKey(0x30);
    EXPECT_EQ(takeAnyKeyPressed(), 0);
    EXPECT_EQ(isKeyHeld(0x1E), 1);
}

TEST_F(KeyboardTest, PressKeyActsAsAKeyGoingDownButKeepsTheLastKey) {
    installKeyHandler();
    feed({0x10});
    // Uses up the flag set by the real key, so that the 1 expected below can only come from
    // pressKey.
    takeAnyKeyPressed();
    // 0x120 & 0xFF = 0x20, the code checked below.
    pressKey(0x120); // only the low eight bits count
    EXPECT_EQ(isKeyHeld(0x20), 1);
    EXPECT_EQ(counter(0x20), 1);
    EXPECT_EQ(takeAnyKeyPressed(), 1);
    EXPECT_EQ(lastKeyPressed(), 0x10);
}

TEST_F(KeyboardTest, InstallAndRemoveAreSafeTwice) {
    installKeyHandler();
    EXPECT_EQ(getInterruptVector(keyboardInterrupt), keyInterruptHandler);
    feed({0x1E});
    // A second installation must not save the module's own handler as the previous vector, or
    // removal would put that handler back instead of the BIOS one.
    installKeyHandler(); // keeps the table and the saved vector
    EXPECT_EQ(isKeyHeld(0x1E), 1);
    removeKeyHandler();
    EXPECT_EQ(getInterruptVector(keyboardInterrupt), biosKeyboardHandler);
    EXPECT_FALSE(keyHandlerInstalled());
    removeKeyHandler();
    EXPECT_EQ(getInterruptVector(keyboardInterrupt), biosKeyboardHandler);
    // a new installation clears the table but keeps the last key
    installKeyHandler();
    EXPECT_EQ(isKeyHeld(0x1E), 0);
    EXPECT_EQ(lastKeyPressed(), 0x1E);
}

TEST_F(KeyboardTest, CharactersNeverReachTheBiosReadWhileInstalled) {
    installKeyHandler();
    feed({0x2A, 0x1E, 0x9E}); // Shift held, 'A' typed
    // 0 means that no character is waiting.
    EXPECT_EQ(biosPeekKey(), 0);
    removeKeyHandler();
    EXPECT_EQ(biosPeekKey(), 0) << "nothing comes back after removal";
    // The BIOS saw every byte: it still knows that Shift is held.
    feed({0x1E, 0x9E});
    // The low byte of a BIOS key is its character. A capital letter without a new Shift press
    // shows that the BIOS tracked the Shift make code while the module was installed.
    EXPECT_EQ(biosReadKey() & 0xFF, 'A');
    feed({0xAA, 0x1E, 0x9E});
    EXPECT_EQ(biosReadKey() & 0xFF, 'a');
}

// The script that runs this does not send code 0x1E, so the loop cannot finish by itself and the
// program has to be ended by Ctrl-Break.
void holdUntilEnd(int, char**) {
    installKeyHandler();
    while (isKeyHeld(0x1E) == 0) {
    }
}

TEST_F(KeyboardTest, CtrlBreakRemovesTheModuleAndEndsTheProgramInOrder) {
    // With Ctrl down, E0 46 E0 C6 is the make and release sequence of the Break key.
    EXPECT_EQ(runOnSim(holdUntilEnd, {}, "press LCtrl\nbytes E0 46 E0 C6\n"), orderlyEndStatus);
    EXPECT_FALSE(keyHandlerInstalled());
    EXPECT_EQ(getInterruptVector(keyboardInterrupt), biosKeyboardHandler);
    EXPECT_EQ(breakHandler(), 0);
}

// Checks the name table in three passes: single codes, including empty ones at the edges of the
// named ranges, then runs of neighbouring keys, then a total that catches names at codes the first
// two passes do not list.
TEST(KeyNameTableTest, NamesOfEveryRangeAndEmptyCodes) {
    struct Case {
        uint8_t code;
        const char* name;
    };
    const Case cases[] = {
        {0x01, "ESC"},
        {0x0C, "-"},
        {0x0D, "="},
        {0x0E, "Backspace"},
        {0x0F, "Tab"},
        {0x1A, "["},
        {0x1B, "]"},
        {0x1C, "Enter"},
        {0x1D, "Left CTRL"},
        {0x27, ";"},
        {0x28, "'"},
        {0x29, "~"},
        {0x2A, "Left Shift"},
        {0x2B, "\\"},
        {0x33, ","},
        {0x34, "."},
        {0x35, "/"},
        {0x36, "Right Shift"},
        {0x37, "*"},
        {0x38, "Left ALT"},
        {0x39, "Space"},
        {0x3A, "Caps Lock"},
        {0x45, "Num Lock"},
        {0x46, "Scroll Lock"},
        {0x47, "Home"},
        {0x48, "Up Arrow"},
        {0x49, "PgUp"},
        {0x4A, "Gray '-'"},
        {0x4B, "Left Arrow"},
        {0x4C, "Keypad 5"},
        {0x4D, "Right Arrow"},
        {0x4E, "Gray '+'"},
        {0x4F, "End"},
        {0x50, "Down Arrow"},
        {0x51, "PgDn"},
        {0x52, "Ins"},
        {0x53, "Del"},
        {0x57, "F11"},
        {0x58, "F12"},
        {0x7D, "Either SHIFT"},
        {0x7E, "Either ALT"},
        {0x7F, "Either CTRL"},
        {0x9C, "Gray Enter"},
        {0x9D, "Right CTRL"},
        {0xB5, "Gray '/'"},
        {0xB7, "PrintScreen"},
        {0xB8, "Right ALT"},
        {0xC7, "Gray Home"},
        {0xC8, "Gray Up Arrow"},
        {0xC9, "Gray PgUp"},
        {0xCB, "Gray Left Arrow"},
        {0xCD, "Gray Right Arrow"},
        {0xCF, "Gray End"},
        {0xD0, "Gray Down Arrow"},
        {0xD1, "Gray PgDn"},
        {0xD2, "Gray Ins"},
        {0xD3, "Gray Del"},
        // empty codes
        {0x00, ""},
        {0x54, ""},
        {0x56, ""},
        {0x59, ""},
        {0x7C, ""},
        {0x80, ""},
        {0x9B, ""},
        {0x9E, ""},
        {0xB4, ""},
        {0xB6, ""},
        {0xB9, ""},
        {0xC6, ""},
        {0xCA, ""},
        {0xCC, ""},
        {0xCE, ""},
        {0xD4, ""},
        {0xFF, ""},
    };
    // The cast to int makes a failure print the code as a number; a uint8_t would be streamed as a
    // character.
    for (const Case& c : cases)
        EXPECT_STREQ(KeyNameTable[c.code], c.name) << std::hex << int(c.code);

    // The runs of single characters and the function keys, in key order.
    struct Run {
        uint8_t first, last;
        const char* joined;
    };
    const Run runs[] = {{0x02, 0x0B, "1234567890"},
                        {0x10, 0x19, "QWERTYUIOP"},
                        {0x1E, 0x26, "ASDFGHJKL"},
                        {0x2C, 0x32, "ZXCVBNM"},
                        {0x3B, 0x44, "F1F2F3F4F5F6F7F8F9F10"}};
    // Joining the names checks a whole run in one comparison, and a missing or swapped entry
    // changes the string.
    for (const Run& run : runs) {
        std::string joined;
        for (int code = run.first; code <= run.last; ++code)
            joined += KeyNameTable[code];
        EXPECT_EQ(joined, run.joined);
    }

    int named = 0;
    for (const char* name : KeyNameTable) {
        // Has to be fatal, because the next line dereferences the pointer.
        ASSERT_NE(name, nullptr);
        if (*name) ++named;
    }
    // The 57 named single codes above plus the 46 in the runs (10 + 10 + 9 + 7 + 10). Adding or
    // removing a key name means changing this total too.
    EXPECT_EQ(named, 103);
}

} // namespace
