// Joysticks as the game port, through the real SDL backend: SDL's virtual joysticks are plugged in and
// out, and the game port (port 201h) must follow; a virtual game controller's buttons type their keys, and
// its menu button opens the window's menu, which takes the buttons from the program.
// Runs on SDL's offscreen video driver, no display needed.
#include "platform/hardware.h"
#include "platform/host/host.h"
#include "platform/machine/backend.h"
#include "platform/machine/machine.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct SdlGamePortTest : testing::Test {
    void SetUp() override {
        hostSetVariable("SDL_VIDEODRIVER", "offscreen");
        backendStart(0, nullptr);
        ASSERT_TRUE(backendOpenDisplay()) << SDL_GetError();
    }
    void TearDown() override {
        backendCloseDisplay();
        backendStop(0);
        hostUnsetVariable("SDL_VIDEODRIVER");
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

// A virtual game controller on the SDL backend, with the window settings file given to each test.
struct SdlGamepadKeysTest : testing::Test {
    void start(const std::string& settings) {
        config = std::filesystem::temp_directory_path() / ("kor-pad-" + std::to_string(getpid()));
        std::filesystem::create_directories(config / "korvanthelm");
        std::ofstream(config / "korvanthelm" / "window.conf") << settings;
        hostSetVariable("XDG_CONFIG_HOME", config.string().c_str());
        hostSetVariable("SDL_VIDEODRIVER", "offscreen");
        backendStart(0, nullptr);
        ASSERT_TRUE(backendOpenDisplay()) << SDL_GetError();
        pump(); // the first frame brings the controllers up
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(index));
        pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr);
        // The triggers at rest, and the controller opened by the backend before anything is pressed.
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        pump();
        biosHandler = getInterruptVector(keyboardInterrupt);
        setInterruptVector(keyboardInterrupt, recordByte);
        taken().clear();
    }
    void TearDown() override {
        if (biosHandler != nullptr) setInterruptVector(keyboardInterrupt, biosHandler);
        if (pad != nullptr) detach();
        backendCloseDisplay();
        backendStop(0);
        hostUnsetVariable("SDL_VIDEODRIVER");
        hostUnsetVariable("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(config, ignored);
    }
    static void pump() { backendWait(backendNowUs(), WaitKind::peek); }
    static std::vector<uint8_t>& taken() {
        static std::vector<uint8_t> bytes;
        return bytes;
    }
    static void recordByte() {
        taken().push_back(inportb(0x60));
        biosHandler();
    }
    // The keyboard bytes the controller sent since the last call.
    static std::vector<uint8_t> sent() {
        pump();
        machineDeliverInterrupts();
        std::vector<uint8_t> bytes = taken();
        taken().clear();
        return bytes;
    }
    void button(SDL_GameControllerButton which, bool down) const {
        SDL_JoystickSetVirtualButton(pad, which, down ? SDL_PRESSED : SDL_RELEASED);
    }
    void detach() {
        SDL_JoystickID id = SDL_JoystickInstanceID(pad);
        SDL_JoystickClose(pad);
        pad = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

    std::filesystem::path config;
    SDL_Joystick* pad = nullptr;
    static InterruptHandler biosHandler;
};
InterruptHandler SdlGamepadKeysTest::biosHandler = nullptr;

using Bytes = std::vector<uint8_t>;

TEST_F(SdlGamepadKeysTest, ButtonsTypeTheirKeysAndTheStickStaysTheGamePorts) {
    start("");
    struct Step {
        const char* what;
        int control; // a button, or -1 / -2 for the left / right trigger
        bool down;
        Bytes bytes;
    } steps[] = {
        {"A: Enter, down while held", SDL_CONTROLLER_BUTTON_A, true, {0x1C}},
        {"A up", SDL_CONTROLLER_BUTTON_A, false, {0x9C}},
        {"the d-pad: the gray arrows", SDL_CONTROLLER_BUTTON_DPAD_UP, true, {0xE0, 0x48}},
        {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, false, {0xE0, 0xC8}},
        {"the left shoulder types nothing", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true, {}},
        {"held, d-pad up is 1", SDL_CONTROLLER_BUTTON_DPAD_UP, true, {0x02}},
        {"still held, Start is 0", SDL_CONTROLLER_BUTTON_START, true, {0x0B}},
        {"the shoulder up first", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false, {}},
        {"the 1 goes up as it went down", SDL_CONTROLLER_BUTTON_DPAD_UP, false, {0x82}},
        {"Start up", SDL_CONTROLLER_BUTTON_START, false, {0x8B}},
        {"Start alone: S", SDL_CONTROLLER_BUTTON_START, true, {0x1F}},
        {"Start up again", SDL_CONTROLLER_BUTTON_START, false, {0x9F}},
        {"the right shoulder types A", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true, {0x2A, 0x1E, 0x9E, 0xAA}},
        {"its release nothing", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false, {}},
        {"again: B in the A's place",
         SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
         true,
         {0x0E, 0x8E, 0x2A, 0x30, 0xB0, 0xAA}},
        {"", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false, {}},
        {"d-pad right keeps the letter", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true, {0xE0, 0x4D}},
        {"", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false, {0xE0, 0xCD}},
        {"a new letter: A", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true, {0x2A, 0x1E, 0x9E, 0xAA}},
        {"", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false, {}},
        {"the right trigger: keypad +", -2, true, {0x4E}},
        {"", -2, false, {0xCE}},
        {"the left trigger: keypad -", -1, true, {0x4A}},
        {"", -1, false, {0xCA}},
        {"X: Backspace", SDL_CONTROLLER_BUTTON_X, true, {0x0E}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.control >= 0) {
            button(static_cast<SDL_GameControllerButton>(step.control), step.down);
        } else {
            SDL_JoystickSetVirtualAxis(
                pad, step.control == -1 ? SDL_CONTROLLER_AXIS_TRIGGERLEFT : SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
                step.down ? 32767 : -32768);
        }
        EXPECT_EQ(sent(), step.bytes);
    }
    button(SDL_CONTROLLER_BUTTON_A, true);
    pump();
    EXPECT_EQ(inportb(0x201) & 0x10, 0) << "A is still the stick's first button on the game port";
    detach();
    EXPECT_EQ(sent(), (Bytes{0x1C, 0x9C, 0x8E})) << "a controller that goes lets go of its keys";
    EXPECT_EQ(inportb(0x201), 0xFF);
}

// A window settings file that moves the keys: how many steps typed other keys than it says.
int remappedSteps(SdlGamepadKeysTest* test) {
    test->start("pad-a = space\npad-leftshoulder = none\npad-b = shift\npad-shift+a = f1\n");
    struct Step {
        SDL_GameControllerButton button;
        bool down;
        Bytes bytes;
    } steps[] = {
        {SDL_CONTROLLER_BUTTON_A, true, {0x39}}, // A types Space
        {SDL_CONTROLLER_BUTTON_A, false, {0xB9}},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true, {}}, // no shift control any more
        {SDL_CONTROLLER_BUTTON_B, true, {}},            // the shift control now
        {SDL_CONTROLLER_BUTTON_A, true, {0x3B}},        // with B held, A types F1
    };
    int wrong = 0;
    for (const Step& step : steps) {
        test->button(step.button, step.down);
        if (SdlGamepadKeysTest::sent() != step.bytes) ++wrong;
    }
    return wrong;
}

// The window settings are read once in a program, so this runs in a program of its own: the test binary
// started again for it alone (the death tests' "threadsafe" style).
TEST_F(SdlGamepadKeysTest, TheSettingsFileChangesWhatAButtonTypes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [this] {
        int wrong = remappedSteps(this);
        TearDown();
        std::fprintf(stderr, "steps that typed other keys: %d.\n", wrong);
        std::exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "steps that typed other keys: 0\\.");
}

// The window's menu on a controller. SDL reports a controller's buttons in their order, A first, so with A
// made the menu button one look takes A opening the menu and B working it (B at the menu's top closes it):
// B types no Esc, neither B nor A types anything as it goes up, and the game port reads both as released
// until they are let go. Counts the steps that went otherwise.
int menuSteps(SdlGamepadKeysTest* test) {
    test->start("pad-a = menu\n");
    int wrong = 0;
    auto check = [&wrong](bool right) { wrong += right ? 0 : 1; };
    test->button(SDL_CONTROLLER_BUTTON_A, true);
    test->button(SDL_CONTROLLER_BUTTON_B, true);
    check(SdlGamepadKeysTest::sent().empty());
    check((inportb(0x201) & 0x30) == 0x30);
    test->button(SDL_CONTROLLER_BUTTON_A, false);
    test->button(SDL_CONTROLLER_BUTTON_B, false);
    check(SdlGamepadKeysTest::sent().empty());
    // With the menu closed B is Esc and the stick's second button again.
    test->button(SDL_CONTROLLER_BUTTON_B, true);
    check(SdlGamepadKeysTest::sent() == Bytes{0x01});
    check((inportb(0x201) & 0x20) == 0);
    return wrong;
}

TEST_F(SdlGamepadKeysTest, TheMenuButtonTakesTheButtonsFromTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [this] {
#ifndef _WIN32
        // A menu that the buttons fail to close would wait for ever: the guard ends the program then.
        alarm(30);
#endif
        int wrong = menuSteps(this);
        TearDown();
        std::fprintf(stderr, "steps that went otherwise: %d.\n", wrong);
        std::exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "steps that went otherwise: 0\\.");
}

} // namespace
