// The emulated PC: keyboard controller to BIOS key words, the key buffer, interrupt delivery, the timer,
// the game port and the random numbers.
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/hardware.h"
#include "platform/machine/machine.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"

namespace {

class MachineTest : public GameDirTest {};

// Queues the bytes first and delivers them together afterwards. The BIOS key buffer changes only
// when the interrupts are delivered.
void push(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        keyboardControllerPush(b);
    machineDeliverInterrupts();
}

struct KeyCase {
    const char* what;
    std::vector<uint8_t> bytes;
    // The scan code is in the high byte and the character in the low byte. 0 marks a row that must
    // leave the buffer empty.
    uint16_t word;
};

TEST_F(MachineTest, ScanCodesBecomeBiosKeyWords) {
    // In the Shift+a row, 2A presses Shift, 1E then gives 'A' (41h) and so the word 1E41h. 9E and
    // AA release both keys and add no word. Some keys get another scan code together with a
    // modifier: Alt+1 gives 78h and Shift+F1 gives 54h.
    const KeyCase cases[] = {
        {"a", {0x1E, 0x9E}, 0x1E61},
        {"Shift+a", {0x2A, 0x1E, 0x9E, 0xAA}, 0x1E41},
        {"Right Shift+1", {0x36, 0x02, 0x82, 0xB6}, 0x0221},
        {"Caps Lock then a", {0x3A, 0xBA, 0x1E, 0x9E, 0x3A, 0xBA}, 0x1E41},
        {"Ctrl+c", {0x1D, 0x2E, 0xAE, 0x9D}, 0x2E03},
        {"Alt+x has no character", {0x38, 0x2D, 0xAD, 0xB8}, 0x2D00},
        {"Esc", {0x01, 0x81}, 0x011B},
        {"Enter", {0x1C, 0x9C}, 0x1C0D},
        {"Backspace", {0x0E, 0x8E}, 0x0E08},
        {"Space", {0x39, 0xB9}, 0x3920},
        {"F1", {0x3B, 0xBB}, 0x3B00},
        {"F10", {0x44, 0xC4}, 0x4400},
        {"Gray Up Arrow", {0xE0, 0x48, 0xE0, 0xC8}, 0x4800},
        {"keypad 8 without Num Lock", {0x48, 0xC8}, 0x4800},
        {"keypad 8 with Num Lock", {0x45, 0xC5, 0x48, 0xC8, 0x45, 0xC5}, 0x4838},
        {"keypad Enter", {0xE0, 0x1C, 0xE0, 0x9C}, 0x1C0D},
        {"gray '+'", {0x4E, 0xCE}, 0x4E2B},
        {"Shift+Tab", {0x2A, 0x0F, 0x8F, 0xAA}, 0x0F00},
        {"Ctrl+2", {0x1D, 0x03, 0x83, 0x9D}, 0x0300},
        {"Ctrl+6", {0x1D, 0x07, 0x87, 0x9D}, 0x071E},
        {"Ctrl+[", {0x1D, 0x1A, 0x9A, 0x9D}, 0x1A1B},
        {"Alt+1", {0x38, 0x02, 0x82, 0xB8}, 0x7800},
        {"Shift+F1", {0x2A, 0x3B, 0xBB, 0xAA}, 0x5400},
        {"Ctrl+gray Left", {0x1D, 0xE0, 0x4B, 0xE0, 0xCB, 0x9D}, 0x7300},
        // Keystrokes only the enhanced BIOS functions report put nothing into the buffer for this read.
        {"F11", {0x57, 0xD7}, 0},
        {"F12", {0x58, 0xD8}, 0},
        {"Alt+gray Up", {0x38, 0xE0, 0x48, 0xE0, 0xC8, 0xB8}, 0},
        {"Ctrl+1", {0x1D, 0x02, 0x82, 0x9D}, 0},
        {"Caps Lock alone", {0x3A, 0xBA}, 0},
    };
    for (const KeyCase& c : cases) {
        // Each row starts from a reset machine, so modifiers, locks and waiting keys of the row
        // before play no part.
        simReset();
        for (uint8_t b : c.bytes)
            keyboardControllerPush(b);
        machineDeliverInterrupts();
        if (c.word == 0) {
            EXPECT_FALSE(biosPeekKey()) << c.what << ": no key word";
            continue;
        }
        ASSERT_TRUE(biosPeekKey()) << c.what;
        EXPECT_EQ(biosReadKey(), c.word) << c.what;
        EXPECT_FALSE(biosPeekKey()) << c.what << ": one key word only";
    }
}

TEST_F(MachineTest, LayoutCharacterReplacesUsCharacterButNotWithCtrl) {
    // The second argument is the character of the user's layout. It replaces the US q, so the word
    // is 1061h and not 1071h.
    keyboardControllerPush(0x10, 'a'); // the Q position on an AZERTY keyboard
    keyboardControllerPush(0x90);
    machineDeliverInterrupts();
    EXPECT_EQ(biosReadKey(), 0x1061);
    // Ctrl must be down before the key arrives. The 'a' is then ignored and Ctrl+Q gives its
    // control code, 11h.
    push({0x1D});
    keyboardControllerPush(0x10, 'a');
    push({0x90, 0x9D});
    EXPECT_EQ(biosReadKey(), 0x1011) << "Ctrl keeps the BIOS's control code";
}

// A whole key pushed at once: the layout's character goes with the make code, after the gray key's E0.
TEST_F(MachineTest, APushedKeyCarriesTheLayoutCharacterOnItsMakeCode) {
    EXPECT_TRUE(pushPcKey(pcKeyBytes(pcKey("q"), true), 'a'));
    EXPECT_TRUE(pushPcKey(pcKeyBytes(pcKey("q"), false)));
    EXPECT_TRUE(pushPcKey(pcKeyBytes(pcKey("rctrl"), true)));
    EXPECT_TRUE(pushPcKey(pcKeyBytes(pcKey("q"), true), 'a'));
    EXPECT_FALSE(pushPcKey(KeyBytes{}, 'z')) << "a key that sends nothing";
    // One byte each for the press and release of q, two for the right Ctrl with its E0, and one
    // for the second press make 5. The key that sends nothing adds none.
    EXPECT_EQ(keyboardControllerPending(), 5);
    machineDeliverInterrupts();
    EXPECT_EQ(biosReadKey(), 0x1061);
    EXPECT_EQ(biosReadKey(), 0x1011) << "the gray Ctrl holds down Ctrl";
}

TEST_F(MachineTest, KeyBufferHoldsFifteenKeysAndPeekDoesNotConsume) {
    // Five keys more than fit. The surplus is dropped, since the loop below finds only 15.
    for (int i = 0; i < 20; ++i)
        push({0x1E, 0x9E});
    int count = 0;
    while (biosPeekKey()) {
        // A second look must still find the same key waiting. Only biosReadKey takes it out.
        EXPECT_TRUE(biosPeekKey());
        biosReadKey();
        ++count;
    }
    EXPECT_EQ(count, 15);
}

TEST_F(MachineTest, InterruptsWaitWhileDisabledAndChainThroughVector9) {
    // Static, because the handler below is a lambda without captures and can reach only variables
    // that need no capturing.
    static std::vector<uint8_t> seen;
    static InterruptHandler previous;
    seen.clear();
    previous = getInterruptVector(keyboardInterrupt);
    setInterruptVector(keyboardInterrupt, [] {
        // Reads the byte and then lets the old handler read it again, so reading port 60h must not
        // use the byte up.
        seen.push_back(inportb(0x60));
        previous();
    });
    disableInterrupts();
    keyboardControllerPush(0x1E);
    machineDeliverInterrupts();
    EXPECT_TRUE(seen.empty());
    // No delivery call follows, so enabling the interrupts has to hand over the waiting one
    // itself.
    enableInterrupts();
    EXPECT_EQ(seen, std::vector<uint8_t>{0x1E});
    setInterruptVector(keyboardInterrupt, previous);
    EXPECT_EQ(biosReadKey() & 0xFF, 'a') << "the BIOS handler still saw the byte";
}

TEST_F(MachineTest, TimerCountsDownAt1193182Hz) {
    // Writing 0 to port 43h latches the count of channel 0, so both halves belong to the same
    // moment. The low byte comes first and has its own statement, because the order of two reads
    // within one expression is not fixed.
    auto readCount = [] {
        outportb(0x43, 0x00);
        uint8_t low = inportb(0x40);
        return static_cast<uint16_t>(low | (inportb(0x40) << 8));
    };
    uint16_t first = readCount();
    dosDelay(5); // 5 ms = 5966 counts
    uint16_t second = readCount();
    // The counter runs down, so the earlier value comes first. The 16-bit cast handles a wrap
    // through zero: from 1000 to 60570 still gives 5966.
    int elapsed = static_cast<uint16_t>(first - second);
    EXPECT_NEAR(elapsed, 5966, 8);
}

TEST_F(MachineTest, GamePortWithoutJoystickReadsFF) {
    outportb(0x201, 0);
    EXPECT_EQ(inportb(0x201), 0xFF);
    dosDelay(10);
    EXPECT_EQ(inportb(0x201), 0xFF);
}

TEST_F(MachineTest, GamePortOneShotsRunForTheirAxisTimes) {
    const uint32_t counts[4] = {1193, 2386, 0, 0}; // 1 ms and 2 ms; the second stick is absent
    // The last argument is a mask of pressed buttons, here button 0 alone.
    simSetGamePort(true, counts, 0x01);
    // A write to the port starts the one-shots. Each of the low four bits reads 1 while its axis
    // is still running, so F turns into E after 1 ms and C after 2 ms.
    outportb(0x201, 0);
    EXPECT_EQ(inportb(0x201) & 0x0F, 0x0F);
    dosDelay(1);
    EXPECT_EQ(inportb(0x201) & 0x0F, 0x0E);
    dosDelay(1);
    EXPECT_EQ(inportb(0x201) & 0x0F, 0x0C) << "axes 2 and 3 never finish";
    // The buttons are in the high four bits, inverted: button 0 pressed gives 1110, or E.
    EXPECT_EQ(inportb(0x201) >> 4, 0x0E) << "button 0 pressed reads 0";
}

TEST_F(MachineTest, RandomNumbersStayInRangeAndFollowTheSeed) {
    dosSrand(1234);
    // The limits start at the wrong ends of the range, so the first number drawn replaces both.
    int lowest = 32767, highest = 0;
    std::vector<int> first;
    for (int i = 0; i < 100000; ++i) {
        int r = dosRand();
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        if (i < 5) first.push_back(r);
    }
    // Both ends of the range must really turn up within the 100000 draws, not just stay uncrossed.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
    // Seeding again with the same value has to restart the sequence, so the first five numbers
    // repeat.
    dosSrand(1234);
    for (int r : first)
        EXPECT_EQ(dosRand(), r);
}

} // namespace
