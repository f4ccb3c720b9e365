// Joysticks as the game port, through the real SDL backend: SDL's virtual joysticks are plugged in and
// out, and the game port (port 201h) must follow. Runs on SDL's offscreen video driver, no display needed.
#include "platform/backend.h"
#include "platform/hardware.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct SdlGamePortTest : testing::Test {
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        backendStart(0, nullptr);
        ASSERT_TRUE(backendOpenDisplay()) << SDL_GetError();
    }
    void TearDown() override {
        backendCloseDisplay();
        backendStop(0);
        unsetenv("SDL_VIDEODRIVER");
    }
    // Lets the backend take the events waiting (a peek never sleeps).
    static void pump() { backendWait(backendNowUs(), WaitKind::peek); }

    // SDL detaches by device index, and the indices move up when an earlier device goes.
    static void detach(SDL_Joystick* stick) {
        SDL_JoystickID id = SDL_JoystickInstanceID(stick);
        SDL_JoystickClose(stick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

    static int attach() {
        int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        return index;
    }
};

TEST_F(SdlGamePortTest, SticksPluggedInAndOutDriveThePort) {
    pump();
    EXPECT_EQ(inportb(0x201), 0xFF) << "no joystick: no game port";

    int first = attach();
    pump();
    // Idle port: stick 1's one-shots have run out (bits 0, 1 clear), stick 2's never answer, no button.
    EXPECT_EQ(inportb(0x201), 0xFC);

    SDL_Joystick* stick = SDL_JoystickOpen(first);
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualButton(stick, 1, SDL_PRESSED);
    pump();
    EXPECT_EQ(inportb(0x201), 0xDC) << "button B of stick 1 is bit 5";

    int second = attach();
    pump();
    EXPECT_EQ(inportb(0x201), 0xD0) << "stick 2 answers on axes 2 and 3";
    SDL_Joystick* secondStick = SDL_JoystickOpen(second);
    ASSERT_NE(secondStick, nullptr);
    SDL_JoystickSetVirtualButton(secondStick, 0, SDL_PRESSED);
    pump();
    EXPECT_EQ(inportb(0x201), 0x90) << "button A of stick 2 is bit 6";

    detach(stick);
    pump();
    EXPECT_EQ(inportb(0x201), 0xB3) << "stick 2 stays on its own axes and buttons";

    detach(secondStick);
    pump();
    EXPECT_EQ(inportb(0x201), 0xFF);
}

TEST_F(SdlGamePortTest, OneShotTimeFollowsTheStickPosition) {
    int index = attach();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualAxis(stick, 0, -32768); // left: the shortest time
    SDL_JoystickSetVirtualAxis(stick, 1, 32767);  // down: the longest
    pump();
    // Started now, the short one-shot (300 counts, 0.25 ms) ends long before the long one (7800, 6.5 ms).
    // The port follows the real clock, so a measurement the scheduler interrupted for over 6 ms is taken
    // again; a port that ignores the positions fails every time.
    uint8_t firstChange = 0;
    for (int attempt = 0; attempt < 5 && firstChange != 0x02; ++attempt) {
        outportb(0x201, 0);
        uint8_t value = inportb(0x201);
        for (int reads = 0; reads < 10'000'000 && (value & 0x03) == 0x03; ++reads)
            value = inportb(0x201);
        firstChange = value & 0x03;
    }
    EXPECT_EQ(firstChange, 0x02) << "axis 0 ends first";
    detach(stick);
    pump();
}

} // namespace
