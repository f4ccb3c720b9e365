// The joystick reader against the scripted game port and the emulated timer.
#include "input/joystick.h"
#include "platform/hardware.h"
#include "platform/sim/sim.h"

#include <gtest/gtest.h>

namespace {

// Scripts how long each joystick axis takes to answer, calls the reader, and compares the axis
// values, the elapsed virtual time and the interrupt flag. The simulator's state is global, so it
// is reset on both sides of each test. An axis that does not answer within the window reads
// 0xFFFF.
class JoystickTest : public ::testing::Test {
  protected:
    void SetUp() override { simReset(); }
    void TearDown() override { simReset(); }
    struct Axes {
        // Distinct starting values that no test expects, so an axis the reader fails to write
        // shows up as a mismatch.
        uint16_t a[4] = {1, 2, 3, 4};
    };
    static Axes readAll() {
        Axes axes;
        readAllJoystickAxes(&axes.a[0], &axes.a[1], &axes.a[2], &axes.a[3]);
        return axes;
    }
};

TEST_F(JoystickTest, NoGamePortGivesNoAxisAtAll) {
    simSetGamePort(false, nullptr, 0);
    Axes axes = readAll();
    for (uint16_t value : axes.a)
        EXPECT_EQ(value, 0xFFFF);
    uint16_t x = 0, y = 0;
    readJoystick1Axes(&x, &y);
    EXPECT_EQ(x, 0xFFFF);
    EXPECT_EQ(y, 0xFFFF);
    EXPECT_EQ(isGamePortPresent(), 0);
}

TEST_F(JoystickTest, OnlyTheFirstJoystickAnswers) {
    // A count of 0 stands for an axis that does not answer; the others give 4000 / 16 = 250 and
    // 2000 / 16 = 125.
    const uint32_t counts[4] = {4000, 2000, 0, 0};
    simSetGamePort(true, counts, 0);
    uint16_t x = 0, y = 0;
    readJoystick1Axes(&x, &y);
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 125);
    Axes axes = readAll();
    EXPECT_EQ(axes.a[0], 250);
    EXPECT_EQ(axes.a[1], 125);
    EXPECT_EQ(axes.a[2], 0xFFFF);
    EXPECT_EQ(axes.a[3], 0xFFFF);
    EXPECT_EQ(isGamePortPresent(), 0xFFFF);
}

TEST_F(JoystickTest, AxisTimesAreCountsOverSixteenWithinTheWindow) {
    struct Case {
        uint32_t counts;
        // The window's edge lies between the third and fourth case: 8000 counts still give 500,
        // while 9000 already give 0xFFFF instead of 562.
        uint16_t result;
    } cases[] = {{160, 10}, {4000, 250}, {8000, 500}, {9000, 0xFFFF}, {60000, 0xFFFF}};
    for (const Case& c : cases) {
        simReset();
        const uint32_t counts[4] = {c.counts, c.counts, c.counts, c.counts};
        simSetGamePort(true, counts, 0);
        Axes axes = readAll();
        for (uint16_t value : axes.a)
            EXPECT_EQ(value, c.result) << c.counts;
    }
}

TEST_F(JoystickTest, TheMeasurementAlwaysRunsTheWholeWindow) {
    const uint32_t counts[4] = {100, 100, 100, 100};
    simSetGamePort(true, counts, 0);
    int64_t before = simNowUs();
    readAll();
    // The axes answer after 100 counts, so a reader that stopped early would fall short of this.
    // The 50 us of slack bounds the overhead beyond the window.
    int64_t windowUs = int64_t{joystickWindow} * 1000000 / timerHz;
    EXPECT_GE(simNowUs() - before, windowUs);
    EXPECT_LT(simNowUs() - before, windowUs + 50);
}

TEST_F(JoystickTest, TheCallersInterruptFlagIsRestoredExactly) {
    const uint32_t counts[4] = {4000, 4000, 4000, 4000};
    simSetGamePort(true, counts, 0);
    // Starting with interrupts off catches a reader that switches them on unconditionally when it
    // finishes; the later call with them on catches the opposite.
    disableInterrupts();
    uint16_t x = 0, y = 0;
    readJoystick1Axes(&x, &y);
    EXPECT_FALSE(interruptsEnabled());
    readAll();
    EXPECT_FALSE(interruptsEnabled());
    enableInterrupts();
    readAll();
    EXPECT_TRUE(interruptsEnabled());
    EXPECT_EQ(x, 250);
}

TEST_F(JoystickTest, ButtonsReadAsPressedBits) {
    for (uint8_t pressed : {0x0, 0x1, 0x5, 0xA, 0xF}) {
        simSetGamePort(true, nullptr, pressed);
        EXPECT_EQ(readJoystickButtons(), pressed);
    }
    simSetGamePort(false, nullptr, 0);
    EXPECT_EQ(readJoystickButtons(), 0);
}

} // namespace
