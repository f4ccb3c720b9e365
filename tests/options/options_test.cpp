// The options screen on the simulator, checked on the CONFIG.DAT bytes after it was left and on the
// screen while it waits.
#include "options/options.h"

#include "app/app.h"
#include "core/config.h"
#include "input/keyboard.h"
#include "input/keyboard_reset.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"
#include "platform/sim/sim.h"
#include "screen_check.h"
#include "support/test_support.h"
#include "video/vga.h"

#include <cstring>
#include <string>

namespace {

// The settings are the first bytes of CONFIG.DAT. They are copied out, because viewing a byte
// buffer as a struct would break alignment and aliasing rules.
Settings settingsOf(const Bytes& file) {
    Settings settings{};
    std::memcpy(&settings, file.data(), sizeof settings);
    return settings;
}

void putSettings(Bytes& file, const Settings& settings) {
    std::memcpy(file.data(), &settings, sizeof settings);
}

// Mirrors what the screen relies on in the real program: the configuration is loaded and the
// graphics mode set before optionsScreen runs.
void optionsBody(int, char**) {
    openConfig();
    initGraphics();
    optionsScreen();
}

class OptionsTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        // The keyboard module keeps its state outside the fixture, so it is reset before and after
        // each test to stop one test's keys from reaching the next.
        keyboardModuleReset();
        writeStandardGame();
        // The game's own bytes and slot data, which the screen must write back untouched.
        original = readFile("CONFIG.DAT");
        // Bytes 34 to 41 become 0xC2 to 0xC9, values that differ from byte to byte, so that a
        // shifted or cleared write-back shows.
        for (int i = 34; i < 42; ++i)
            original[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
        // The product is cut to its low byte, giving a pattern in which neighbouring bytes differ
        // up to the end of the file.
        for (size_t i = slotsOffset; i < original.size(); ++i)
            original[i] = static_cast<uint8_t>(i * 7);
        writeFile("CONFIG.DAT", original);
    }
    void TearDown() override {
        keyboardModuleReset();
        GameDirTest::TearDown();
    }
    // Stores settings changed by edit in CONFIG.DAT before the run.
    template <typename Edit> void storeSettings(Edit edit) {
        // Changes original as well as the file, so a later expectFileWith starts from the stored
        // state. Tests that loop over cases must save original first and put it back afterwards.
        Settings settings = settingsOf(original);
        edit(settings);
        putSettings(original, settings);
        writeFile("CONFIG.DAT", original);
    }
    int run(const std::string& script) { return runOnSim(optionsBody, {}, script); }
    // CONFIG.DAT after the run must equal the file before it with only the edited settings changed.
    template <typename Edit> void expectFileWith(Edit edit) {
        // Compares the whole file, so the edited settings must be right and the remaining bytes,
        // slot data included, must be unchanged.
        Bytes expected = original;
        Settings settings = settingsOf(expected);
        edit(settings);
        putSettings(expected, settings);
        EXPECT_EQ(readFile("CONFIG.DAT"), expected);
    }
    Bytes original;
};

struct LimitCase {
    // The digit opens a sub-screen, + and - act on its value, and \e in the script is Esc, which
    // leaves and saves.
    const char* typed;
    void (*before)(Settings&);
    // Applied on top of before, so it names just what the keys change.
    void (*after)(Settings&);
};

TEST_F(OptionsTest, ValuesStayWithinTheirLimits) {
    // The delay moves in steps of 50, and minus acts only on values above 50: 1100 comes down to
    // 50 and stays, 30 is left alone, but 51 becomes 1. Skill stays within 1 to 8 once adjusted:
    // minus leaves 1 at 1, while 0 and 300 both end at 8. For the input device the two low bits
    // set the limit, so 3 cannot go up but 4, whose low bits are 0, becomes 5.
    const LimitCase cases[] = {
        // sound mode
        {"1+\\e", [](Settings& s) { s.soundMode = 2; }, [](Settings& s) { s.soundMode = 2; }},
        {"1--\\e", [](Settings& s) { s.soundMode = 1; }, [](Settings& s) { s.soundMode = 0; }},
        {"1+\\e", [](Settings& s) { s.soundMode = 5; }, [](Settings& s) { s.soundMode = 5; }},
        {"1-\\e", [](Settings& s) { s.soundMode = 5; }, [](Settings& s) { s.soundMode = 4; }},
        // game delay
        {"2---------------------\\e", [](Settings&) {}, [](Settings& s) { s.gameDelay = 50; }},
        {"2-------------------------+\\e", [](Settings&) {}, [](Settings& s) { s.gameDelay = 100; }},
        {"2-\\e", [](Settings& s) { s.gameDelay = 30; }, [](Settings& s) { s.gameDelay = 30; }},
        {"2-\\e", [](Settings& s) { s.gameDelay = 51; }, [](Settings& s) { s.gameDelay = 1; }},
        {"2++\\e", [](Settings&) {}, [](Settings& s) { s.gameDelay = 1200; }},
        // skill level
        {"4+\\e", [](Settings& s) { s.skillLevel = 8; }, [](Settings& s) { s.skillLevel = 8; }},
        {"4-\\e", [](Settings& s) { s.skillLevel = 1; }, [](Settings& s) { s.skillLevel = 1; }},
        {"4+++\\e", [](Settings&) {}, [](Settings& s) { s.skillLevel = 6; }},
        {"4+\\e", [](Settings& s) { s.skillLevel = 0; }, [](Settings& s) { s.skillLevel = 1; }},
        {"4-\\e", [](Settings& s) { s.skillLevel = 0; }, [](Settings& s) { s.skillLevel = 8; }},
        {"4-\\e", [](Settings& s) { s.skillLevel = 300; }, [](Settings& s) { s.skillLevel = 8; }},
        // input device, by its two low bits
        {"6+++\\e", [](Settings&) {}, [](Settings& s) { s.inputDevice = 2; }},
        {"6---\\e", [](Settings& s) { s.inputDevice = 2; }, [](Settings& s) { s.inputDevice = 0; }},
        {"6-\\e", [](Settings& s) { s.inputDevice = 3; }, [](Settings& s) { s.inputDevice = 2; }},
        {"6+\\e", [](Settings& s) { s.inputDevice = 3; }, [](Settings& s) { s.inputDevice = 3; }},
        {"6+\\e", [](Settings& s) { s.inputDevice = 4; }, [](Settings& s) { s.inputDevice = 5; }},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.typed);
        simReset();
        // storeSettings overwrites original, so it is kept here and put back at the end of the
        // round. Otherwise one case's settings would carry over into the next.
        Bytes saved = original;
        storeSettings(c.before);
        ASSERT_EQ(run(std::string("type \"") + c.typed + "\"\n"), 0);
        expectFileWith(c.after);
        original = saved;
    }
}

TEST_F(OptionsTest, AKeyThatEndsASubScreenIsTheNextCommand) {
    struct Case {
        // In "1+4+" the 4 closes the sound screen and is then itself read as the command for skill
        // level, giving mode 2 and level 4. In "1x2-" the x also closes the screen but is no
        // command, so the 2 opens the delay: 1100 - 50 = 1050.
        const char* script;
        void (*after)(Settings&);
    } cases[] = {
        {"type \"1+4+\\e\"", [](Settings& s) { s.soundMode = 2, s.skillLevel = 4; }},
        {"type \"1x2-\\e\"", [](Settings& s) { s.gameDelay = 1050; }},
        {"type \"1x\"\ntype \"+\"\ntype \"\\e\"", [](Settings&) {}}, // '+' is no command
        {"key 1\nkey Up\ntype \"4+\\e\"", [](Settings& s) { s.skillLevel = 4; }},
        {"type \"31-\\e\"", [](Settings& s) { s.soundMode = 0; }},
        {"type \"6+4-2+\\e\"", [](Settings& s) { s.inputDevice = 1, s.skillLevel = 2, s.gameDelay = 1150; }},
        {"type \"5q1-\\e\"", [](Settings& s) { s.soundMode = 0; }},
        {"type \"3\\e\"", [](Settings&) {}},
        {"key Esc", [](Settings&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        simReset();
        // The case before has saved its own changes, so the file is put back before the run.
        writeFile("CONFIG.DAT", original);
        ASSERT_EQ(run(std::string(c.script) + "\n"), 0);
        expectFileWith(c.after);
        EXPECT_EQ(simScriptPosition(), simScriptLength()) << "every key was read";
    }
}

TEST_F(OptionsTest, LeavingFadesOutAndClosingTheWindowSavesAsEscDoes) {
    ASSERT_EQ(run("type \"1-\\e\"\n"), 0);
    // The last palette write is 256 colours of three bytes; all 768 at zero is a black screen.
    const SimDacWrite& last = simDacWrites().back();
    EXPECT_EQ(Bytes(last.rgb, last.rgb + 768), Bytes(768, 0)) << "faded out";
    simReset();
    // The first run has saved sound mode 0. Writing the old file back lets the second check expect
    // the delay as its sole change.
    writeFile("CONFIG.DAT", original);
    // The window closes inside the delay screen without Esc, and 1100 + 50 = 1150 must still reach
    // the file.
    ASSERT_EQ(run("type \"2+\"\nquit\n"), orderlyEndStatus);
    expectFileWith([](Settings& s) { s.gameDelay = 1150; });
}

TEST_F(OptionsTest, TheMainMenuOpensTheOptionsWithC) {
    // After Esc the main menu is back and takes q. The skill change has to be in the file once the
    // program has ended.
    ASSERT_EQ(runFrontEnd({"skip"}, "key c\ntype \"4+\\e\"\nkey q\n"), 0);
    expectFileWith([](Settings& s) { s.skillLevel = 4; });
}

TEST_F(OptionsTest, BackgroundIsStarsAPanelAndThePictureFromItsOffset) {
    TestImage picture = patternImage(320, 200, 90);
    // transparent holes: one outside the black frame, one inside it
    auto hole = [&](int left, int top, int right, int bottom) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                picture.pixels[static_cast<size_t>(y * 320 + x)] = 0;
    };
    // This hole ends at row 99 and the black frame starts at row 105, so stars may show through
    // it.
    hole(0, 0, 159, 99);
    // This one lies wholly inside the frame, columns 25 to 289 and rows 105 to 188, so it must
    // show plain black.
    hole(30, 106, 36, 187);
    Bytes misc = buildMiscDat(picture);
    // move the picture to offset 40: the screen must follow the offset at byte 12
    misc.insert(misc.begin() + 16, 24, 0xC7);
    // The picture started at byte 16, and the 24 bytes put in front move it to 40. A screen that
    // assumed 16 would draw the filler first and fail on the first opaque pixels.
    misc[12] = 40;
    writeFile("MISC.DAT", misc);
    // The window is closed while the screen waits for a key, before any fade-out, so the finished
    // picture is still there to be read.
    ASSERT_EQ(run("quit\n"), orderlyEndStatus);
    Bytes frame = currentFrame();
    int stars = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t source = picture.pixels[static_cast<size_t>(y * 320 + x)];
            uint8_t pixel = frame[static_cast<size_t>(y * 320 + x)];
            // Three cases follow: an opaque picture pixel covers everything, a hole inside the
            // frame shows its black, and a hole outside shows the star field.
            bool inFrame = x >= 25 && x <= 289 && y >= 105 && y <= 188;
            if (source != 0) {
                ASSERT_EQ(pixel, source) << x << "," << y;
            } else if (inFrame) {
                ASSERT_EQ(pixel, 0) << x << "," << y;
            } else {
                ASSERT_TRUE(pixel == 0 || (pixel >= 16 && pixel <= 28)) << x << "," << y;
                // Black is allowed between the stars, so an entirely empty background would pass
                // the loop. The count makes sure that at least one star was drawn.
                stars += pixel != 0;
            }
        }
    EXPECT_GT(stars, 0);
    const SimDacWrite& last = simDacWrites().back();
    EXPECT_EQ(Bytes(last.rgb, last.rgb + 768), testMasterPalette()) << "faded in";
}

TEST_F(OptionsTest, MissingMiscDatIsFatal) {
    std::remove("MISC.DAT");
    EXPECT_EQ(run("key Esc\n"), 1);
    EXPECT_EQ(simStdout(), "\nERROR: Unable to open MISC.DAT.\n");
}

TEST_F(OptionsTest, SubScreensShowTheirTextsAndValues) {
    struct Text {
        // The top left corner of the text in screen pixels.
        int x, y;
        const char* text;
        int colour;
    };
    struct Case {
        const char* typed;
        // Applied to the stored settings before the run; an empty edit leaves the standard ones,
        // such as a delay of 1100.
        void (*before)(Settings&);
        std::vector<Text> texts;
    };
    // The delay of 4000000000 does not fit a signed 32-bit number, so it shows that the value is
    // printed as unsigned: 4000000000 - 50 = 3999999950. Skill levels 0 and 9 lie just outside the
    // named range and must both read "Unknown".
    const Case cases[] = {
        {"1",
         [](Settings& s) { s.soundMode = 5; },
         {{45, 120, "Press + or - to change.", 14},
          {45, 132, "Current setting:", 15},
          {50, 148, "NO FALLING SOUNDS", 14}}},
        {"1-", [](Settings&) {}, {{50, 148, "ALL SOUNDS OFF", 4}}},
        {"1", [](Settings&) {}, {{50, 148, "ALL SOUNDS ON", 96}}},
        {"2",
         [](Settings&) {},
         {{37, 116, "Use + and - to change delay.", 14},
          {37, 126, "Larger number = slower game.", 14},
          {37, 146, "Current value:", 15},
          {157, 146, "1100", 12}}},
        {"2-", [](Settings& s) { s.gameDelay = 4000000000u; }, {{157, 146, "3999999950", 12}}},
        {"4",
         [](Settings&) {},
         {{37, 120, "Use +/- to change skill level.", 14},
          {37, 140, "Currently set to: ", 15},
          {141, 156, "Easy", 13}}},
        {"4+", [](Settings& s) { s.skillLevel = 8; }, {{141, 156, "Impossible", 13}}},
        {"4-", [](Settings& s) { s.skillLevel = 1; }, {{141, 156, "Piece'a cake", 13}}},
        {"4", [](Settings& s) { s.skillLevel = 0; }, {{141, 156, "Unknown", 13}}},
        {"4", [](Settings& s) { s.skillLevel = 9; }, {{141, 156, "Unknown", 13}}},
        {"6",
         [](Settings&) {},
         {{45, 120, "Press + or - to change.", 14}, {45, 132, "Currently:", 15}, {50, 148, "KEYBOARD", 4}}},
        {"3",
         [](Settings& s) {
             // An extended code, shown under its own name, "Gray Up Arrow", where the other
             // direction keys read "Down Arrow" and "Left Arrow".
             s.controlKeys[0] = 0xC8;
             s.controlKeys[3] = 0x154; // only the low byte counts: 0x54 has no name
         },
         {{37, 120, "Press 3 again to change.", 14},
          {37, 130, "       UP:", 15},
          {120, 130, "Gray Up Arrow", 13},
          {37, 138, "     DOWN:", 15},
          {120, 138, "Down Arrow", 13},
          {37, 146, "     LEFT:", 15},
          {120, 146, "Left Arrow", 13},
          {37, 154, "    RIGHT:", 15},
          {37, 162, "L. Action:", 15},
          {120, 162, "Either CTRL", 13},
          {37, 170, "R. Action:", 15},
          {120, 170, "Either ALT", 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        simReset();
        Bytes saved = original;
        storeSettings(c.before);
        // There is no Esc in the script: closing the window at the waiting sub-screen keeps its
        // texts in the frame that is read next.
        ASSERT_EQ(run(std::string("type \"") + c.typed + "\"\nquit\n"), orderlyEndStatus);
        Bytes frame = currentFrame();
        for (const Text& t : c.texts)
            EXPECT_TRUE(showsText(frame, t.x, t.y, t.text, t.colour));
        // typed is a character pointer, so the text is compared and not the address.
        if (std::strcmp(c.typed, "3") == 0) {
            // Covers the value column of the RIGHT row, eight pixel rows from 154, where the key
            // code without a name belongs.
            EXPECT_TRUE(areaIs(frame, 120, 154, 281, 161, 0)) << "an empty name shows nothing";
        }
        original = saved;
    }
}

TEST_F(OptionsTest, AnAbsentJoystickIsReportedAndTheWarningGoesWithKeyboard) {
    const char* warning = "! DEVICE NOT DETECTED !";
    struct Case {
        // Script lines that attach devices; an empty string adds none.
        const char* port;
        const char* typed;
        const char* name;
        int colour;
        // The warning belongs to the device now selected, not to the path there: "6++--" passes an
        // absent second joystick, but ends on the keyboard without a warning. Joystick 2 also
        // counts as present when it is the sole one attached.
        bool warned;
    } cases[] = {
        {"joystick 1 4000 4000", "6+", "JOYSTICK 1", 96, false},
        {"", "6+", "JOYSTICK 1", 96, true},
        {"gameport empty", "6+", "JOYSTICK 1", 96, true},
        {"joystick 1 4000 4000", "6++", "JOYSTICK 2", 14, true},
        {"joystick 1 4000 4000\njoystick 2 3000 3000", "6++", "JOYSTICK 2", 14, false},
        {"joystick 2 3000 3000", "6++", "JOYSTICK 2", 14, false},
        {"joystick 1 4000 4000", "6++--", "KEYBOARD", 4, false},
        {"", "6++-", "JOYSTICK 1", 96, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " / " + c.typed);
        simReset();
        writeFile("CONFIG.DAT", original);
        // The port lines come before the typing, so the devices are in place when the + keys
        // select them.
        ASSERT_EQ(run(std::string(c.port) + "\ntype \"" + c.typed + "\"\nquit\n"), orderlyEndStatus);
        Bytes frame = currentFrame();
        EXPECT_TRUE(showsText(frame, 50, 148, c.name, c.colour));
        // Without a warning the whole strip must be black. This catches a warning left over from a
        // device that was selected on the way.
        if (c.warned)
            EXPECT_TRUE(showsText(frame, 60, 160, warning, 12));
        else
            EXPECT_TRUE(areaIs(frame, 60, 160, 281, 167, 0));
    }
}

} // namespace
