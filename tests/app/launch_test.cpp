// The game launch on the simulator: the target briefing of Start, the Load and Practice dialogs, the
// argument vectors handed to KOR.EXE, and a KOR.EXE that cannot be started.
#include "app/app.h"
#include "app/launch.h"
#include "core/config.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "support/launch_support.h"
#include "video/vga.h"

#include <set>
#include <utility>

namespace {

using Args = std::vector<std::string>;

constexpr int64_t ms = 1000; // simulator times are in microseconds
// Added once to the upper time limits below, so that the first upload of a fade-out may come up to
// one frame after the blinking has ended.
constexpr int64_t frameUs = 14269;

// Each test starts from a complete game directory whose configured level, KOR00000.LVL, has its
// target at (160, 100). A test patches, replaces or removes the file it is about before it starts
// the program, because the program reads the files during the run.
class LaunchTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        writeStandardData(); // the briefing map is solid colour 70
        writeDefaultConfig();
        writeProgram("KOR.EXE");
        writeFile("KOR00000.LVL", levelFileBytes("Iron Keep", 160, 100));
    }

    // Gives an empty list when nothing was launched, so a comparison with the expected arguments
    // fails normally instead of calling back() on an empty vector.
    static Args lastExec() { return simExecRequests().empty() ? Args{} : simExecRequests().back(); }
};

// The single-entry writes of DAC entry 255: the blinking of the target.
std::vector<SimDacWrite> blinkWrites() {
    // Fades upload all 256 entries at once, so a count of 1 at entry 255 separates the blinking
    // from them.
    std::vector<SimDacWrite> writes;
    for (const SimDacWrite& write : simDacWrites())
        if (write.count == 1 && write.first == 255) writes.push_back(write);
    return writes;
}

// Time of the first whole-palette upload after time t.
int64_t firstUploadAfter(int64_t t) {
    // The comparison is strict, so an upload at t itself does not count. The -1 for "none" fails
    // the lower limits that the callers check.
    for (const SimDacWrite& write : simDacWrites())
        if (write.count == 256 && write.timeUs > t) return write.timeUs;
    return -1;
}

// Returns every match on the screen, so comparing the set with an expected one finds stray pixels
// as well as missing ones.
std::set<std::pair<int, int>> pixelsOfColour(const Bytes& frame, uint8_t colour) {
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (frame[static_cast<size_t>(y * 320 + x)] == colour) pixels.insert({x, y});
    return pixels;
}

// ---- Start: the target briefing ---------------------------------------------------------------------------

TEST_F(LaunchTest, BriefingShowsTheCrossAndTheNameThenLaunchesWithTheLevelFile) {
    // simExecStatus is the status of a run that ended in a launch. The frame can still be examined
    // after the closing fade-out, because it holds colour numbers and a fade changes only the
    // palette.
    ASSERT_EQ(runFrontEnd({"skip"}, "key s\n"), simExecStatus);
    Bytes frame = currentFrame();
    std::set<std::pair<int, int>> cross;
    // Two arms of 11 pixels that share their centre; the set keeps the centre once, which leaves
    // 21 pixels.
    for (int d = -5; d <= 5; ++d) {
        cross.insert({160 + d, 100});
        cross.insert({160, 100 + d});
    }
    EXPECT_EQ(pixelsOfColour(frame, 255), cross);
    EXPECT_TRUE(textAt(frame, 0, 184, "TARGET:", 12));
    EXPECT_TRUE(textAt(frame, 0, 192, "Iron Keep", 4));
    EXPECT_EQ(frame[50 * 320 + 50], 70) << "the map fills the rest";

    EXPECT_EQ(lastExec(), (Args{"./KOR.EXE", "KOR00000.LVL"}));
    EXPECT_EQ(dosOpenCount(), 0) << "the level file, PICS.DAT and CONFIG.DAT are closed by the launch";
    EXPECT_FALSE(displayIsOpen());
}

TEST_F(LaunchTest, CrossNearAnEdgeKeepsTheArmPixelsOnTheScreen) {
    // Targets whose arms cross one or two screen edges. For (2, 3) the horizontal arm keeps x 0 to
    // 7 and the vertical one y 0 to 8. With pixels stored at y * 320 + x, an unclipped x of -1
    // would show up in column 319 of the row above.
    struct Case {
        int x, y;
    } cases[] = {{2, 3}, {0, 0}, {319, 199}, {316, 100}};
    for (const Case& c : cases) {
        simReset();
        writeFile("KOR00000.LVL",
                  levelFileBytes("Edge", static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y)));
        ASSERT_EQ(runFrontEnd({"skip"}, "key s\n"), simExecStatus);
        std::set<std::pair<int, int>> expected;
        for (int d = -5; d <= 5; ++d) {
            if (c.x + d >= 0 && c.x + d < 320) expected.insert({c.x + d, c.y});
            if (c.y + d >= 0 && c.y + d < 200) expected.insert({c.x, c.y + d});
        }
        EXPECT_EQ(pixelsOfColour(currentFrame(), 255), expected) << c.x << "," << c.y;
    }
}

TEST_F(LaunchTest, FullFortyByteNameShowsItsFirstThirtyNineCharacters) {
    std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"; // 40 bytes, no zero
    writeFile("KOR00000.LVL", levelFileBytes(name, 160, 100));
    ASSERT_EQ(runFrontEnd({"skip"}, "key s\n"), simExecStatus);
    Bytes frame = currentFrame();
    // 39 characters of 8 pixels fill columns 0 to 311, so the cell at 312 is the last one on the
    // row and the place where a 40th character would appear.
    EXPECT_TRUE(textAt(frame, 0, 192, name.substr(0, 39), 4));
    EXPECT_TRUE(cellFreeOf(frame, 312, 192, 4)) << "the 40th byte is not shown";
}

TEST_F(LaunchTest, ShortLevelFileReadsAsZeroWhereItEnds) {
    // 50 bytes: three bytes of the name, no target: the cross sits at (0, 0).
    writeFile("KOR00000.LVL", levelFileBytes("Ash Tower", 160, 100, 50));
    ASSERT_EQ(runFrontEnd({"skip"}, "key s\n"), simExecStatus);
    Bytes frame = currentFrame();
    EXPECT_TRUE(textAt(frame, 0, 192, "Ash", 4));
    // Column 24 is the fourth character cell, directly after the three letters that were read.
    EXPECT_TRUE(cellFreeOf(frame, 24, 192, 4));
    std::set<std::pair<int, int>> corner;
    // At (0, 0) only the right and lower arms are on the screen, so d starts at 0 and not at -5.
    for (int d = 0; d <= 5; ++d) {
        corner.insert({d, 0});
        corner.insert({0, d});
    }
    EXPECT_EQ(pixelsOfColour(frame, 255), corner);
    EXPECT_EQ(lastExec(), (Args{"./KOR.EXE", "KOR00000.LVL"}));
}

TEST_F(LaunchTest, WithoutAKeyTheTargetBlinksTwentyTimesInTwelveSeconds) {
    ASSERT_EQ(runFrontEnd({"skip"}, "key s\n"), simExecStatus);
    std::vector<SimDacWrite> blinks = blinkWrites();
    // Twenty cycles of two writes each, one dark and one bright.
    ASSERT_EQ(blinks.size(), 40u);
    const int64_t start = blinks[0].timeUs;
    for (size_t i = 0; i < blinks.size(); ++i) {
        // The first write of a pair turns the target black and the second turns it white; 63 is
        // the highest value of a 6-bit DAC component.
        const uint8_t level = i % 2 == 0 ? 0 : 63;
        // rgb is indexed by DAC entry even for a single-entry write, so entry 255 starts at byte
        // 765.
        const uint8_t* rgb = blinks[i].rgb + 255 * 3;
        EXPECT_EQ(rgb[0], level) << i;
        EXPECT_EQ(rgb[1], level) << i;
        EXPECT_EQ(rgb[2], level) << i;
        // The writes are 300 ms apart without drift: the last, i = 39, comes 11700 ms after the
        // first, and its own 300 ms complete the 12 seconds.
        EXPECT_EQ(blinks[i].timeUs - start, static_cast<int64_t>(i) * 300 * ms) << i;
    }
    // the fade-in ends where the blinking begins; the fade-out follows the last 300 ms
    const SimDacWrite* lastUploadBefore = nullptr;
    // There is no break, so the last matching upload is kept. It must be the full master palette,
    // which shows that the fade-in was complete before the first blink.
    for (const SimDacWrite& write : simDacWrites())
        if (write.count == 256 && write.timeUs <= start) lastUploadBefore = &write;
    ASSERT_NE(lastUploadBefore, nullptr);
    EXPECT_EQ(Bytes(lastUploadBefore->rgb, lastUploadBefore->rgb + 768), testMasterPalette());
    int64_t fadeOutStart = firstUploadAfter(blinks.back().timeUs);
    EXPECT_GE(fadeOutStart - start, 12000 * ms);
    EXPECT_LE(fadeOutStart - start, 12000 * ms + frameUs);
}

TEST_F(LaunchTest, KeyDuringTheBlinkingEndsItWithinOneCycleAndIsConsumed) {
    ASSERT_EQ(runFrontEnd({"skip"}, "key s\nat 3000\nkey Space\n"), simExecStatus);
    std::vector<SimDacWrite> blinks = blinkWrites();
    ASSERT_FALSE(blinks.empty());
    ASSERT_LT(blinks.front().timeUs, 3000 * ms) << "the key must arrive while the target blinks";
    // An odd count would mean that the blinking stopped after a dark write and left the target
    // black.
    EXPECT_EQ(blinks.size() % 2, 0u) << "the cycle under way is finished";
    EXPECT_LT(blinks.size(), 40u);
    int64_t fadeOutStart = firstUploadAfter(blinks.back().timeUs);
    EXPECT_GT(fadeOutStart, 3000 * ms);
    // The key arrives at 3000 ms and the cycle under way lasts at most 2 * 300 ms, which gives
    // 3600 ms, plus one frame for the upload.
    EXPECT_LE(fadeOutStart, 3600 * ms + frameUs);
    // The BIOS keyboard buffer is a ring that is empty when its head and tail are equal.
    EXPECT_EQ(peekWord(biosDataSegment, bdaKeyBufferHead), peekWord(biosDataSegment, bdaKeyBufferTail))
        << "the key does not carry over to the game";
    EXPECT_EQ(lastExec(), (Args{"./KOR.EXE", "KOR00000.LVL"}));
}

TEST_F(LaunchTest, KeyPressedBeforeTheBriefingShowsIsDiscarded) {
    // Space arrives while the menu fades out, before the briefing is drawn.
    ASSERT_EQ(runFrontEnd({"skip"}, "key s\nwait 100\nkey Space\n"), simExecStatus);
    // The full 40 writes show that the early Space did not shorten the blinking.
    EXPECT_EQ(blinkWrites().size(), 40u);
}

TEST_F(LaunchTest, MissingLevelFileLaunchesAtOnceAfterOneFadeOut) {
    // The level file name is the 13-byte field at the start of CONFIG.DAT.
    patchFile("CONFIG.DAT", 0, textBytes("NOSUCH.LVL", 13));
    ASSERT_EQ(runFrontEnd({"skip"}, "key s\n"), simExecStatus);
    EXPECT_TRUE(blinkWrites().empty());
    // the menu's fade-in (24 uploads after the black one of start-up), then one fade-out of 23
    int menuFadeInEnd = 0;
    const std::vector<SimDacWrite>& writes = simDacWrites();
    // Keeps the index of the last upload equal to the master palette, which is the end of the
    // menu's fade-in. With the black upload at index 0 and the fade-in at 1 to 24, 48 uploads in
    // all leave 48 - 24 - 1 = 23 for the fade-out.
    for (size_t i = 0; i < writes.size(); ++i)
        if (Bytes(writes[i].rgb, writes[i].rgb + 768) == testMasterPalette())
            menuFadeInEnd = static_cast<int>(i);
    EXPECT_EQ(writes.size() - static_cast<size_t>(menuFadeInEnd) - 1, 23u);
    EXPECT_EQ(Bytes(writes.back().rgb, writes.back().rgb + 768), Bytes(768, 0));
    EXPECT_EQ(lastExec(), (Args{"./KOR.EXE", "NOSUCH.LVL"}));
}

TEST_F(LaunchTest, LevelFileWithoutItsZeroIsCutAtItsField) {
    // All 13 bytes of the field are filled, so no zero ends the name. The level file exists only
    // under the first 12 characters, so the briefing text appears only if the cut name is also the
    // one that is opened.
    patchFile("CONFIG.DAT", 0, textBytes("ABCDEFGH.LVLX", 13));
    writeFile("ABCDEFGH.LVL", levelFileBytes("Cut Name", 160, 100));
    ASSERT_EQ(runFrontEnd({"skip"}, "key s\n"), simExecStatus);
    EXPECT_TRUE(textAt(currentFrame(), 0, 192, "Cut Name", 4));
    EXPECT_EQ(lastExec(), (Args{"./KOR.EXE", "ABCDEFGH.LVL"}));
}

TEST_F(LaunchTest, MissingGameIsFatalInTextMode) {
    std::remove("KOR.EXE");
    ASSERT_EQ(runFrontEnd({"skip"}, "key s\n"), 1);
    EXPECT_EQ(simStdout(), "\nERROR: Unable to transfer to KOR.EXE.\n");
    EXPECT_FALSE(displayIsOpen());
    EXPECT_EQ(dosOpenCount(), 0);
    // A launch that fails leaves no request behind, so the list stays empty here too.
    EXPECT_TRUE(simExecRequests().empty());
}

// ---- Load and Practice, run on their own over a black screen ----------------------------------------------

void loadOnce(int, char**) {
    openConfig();
    initGraphics();
    loadGame();
    // Reached only when loadGame comes back, since a launch ends the program inside it. "returned"
    // in the output therefore means cancelled, and the suffix makes the comparison fail if
    // CONFIG.DAT was closed on the way.
    printOut("returned%s", dosIsOpen(configStore.stream) ? "" : " with CONFIG.DAT closed");
}

void practiceOnce(int, char**) {
    openConfig();
    initGraphics();
    practiceLevel();
    printOut("returned%s", dosIsOpen(configStore.stream) ? "" : " with CONFIG.DAT closed");
}

void useSlot(int slot, const std::string& text) {
    // Slots are 20 bytes apart from offset 236: slot 5 starts at 336, and slot 9 ends at 435. Only
    // the first 14 bytes of a slot are written, the text and then its state.
    size_t at = 236 + 20 * static_cast<size_t>(slot);
    Bytes bytes = textBytes(text, 13);
    bytes.push_back(0); // slotState: used
    patchFile("CONFIG.DAT", at, bytes);
}

void setLevelReached(uint16_t level) {
    // The level is a 16-bit word stored low byte first, directly after the 13-byte file name:
    // 12345 (0x3039) becomes 0x39, 0x30.
    patchFile("CONFIG.DAT", 13, {static_cast<uint8_t>(level), static_cast<uint8_t>(level >> 8)});
}

bool fadedToBlack() {
    // Needs at least one recorded write, because back() is not valid on an empty list.
    const SimDacWrite& last = simDacWrites().back();
    return last.count == 256 && Bytes(last.rgb, last.rgb + 768) == Bytes(768, 0);
}

TEST_F(LaunchTest, LoadWithoutSavedGamesSaysSoAndReturnsOnAKey) {
    ASSERT_EQ(runOnSim(loadOnce, {}, "key 0\n"), 0);
    EXPECT_EQ(simStdout(), "returned");
    Bytes frame = currentFrame();
    EXPECT_TRUE(textAt(frame, 60, 92, "There are no saved games.", 12));
    EXPECT_TRUE(textAt(frame, 116, 100, "Press a key", 14));
    // the frame (colour 10) from 8 pixels outside, the interior (colour 2) from 4 pixels outside
    EXPECT_EQ(frame[84 * 320 + 52], 10);
    // The two text lines cover x 60 to 259 and y 92 to 107. Eight pixels beyond their lower right
    // end (260, 108) is (268, 116), the frame's corner, and four pixels beyond it is (264, 112),
    // the interior's.
    EXPECT_EQ(frame[116 * 320 + 268], 10);
    EXPECT_EQ(frame[83 * 320 + 51], 0);
    EXPECT_EQ(frame[88 * 320 + 56], 2);
    EXPECT_EQ(frame[112 * 320 + 264], 2);
    EXPECT_EQ(frame[87 * 320 + 55], 10);
    EXPECT_TRUE(fadedToBlack());
    EXPECT_TRUE(simExecRequests().empty());
}

TEST_F(LaunchTest, LoadListsTheUsedSlotsAndOneKeyDecides) {
    struct Case {
        const char* key;
        Args exec; // empty: cancelled
    } cases[] = {
        {"5", {"./KOR.EXE", "LOAD=5", "CASTLE-5"}},
        {"2", {"./KOR.EXE", "LOAD=2"}}, // empty slotText: the list ends after LOAD=2
        {"3", {}},
        {"x", {}},
        {"Enter", {}},
    };
    for (const Case& c : cases) {
        // Some cases launch and later ones expect no launch at all, so each starts with a reset
        // simulator and a new CONFIG.DAT.
        simReset();
        writeDefaultConfig();
        useSlot(2, "");
        useSlot(5, "CASTLE-5");
        int status = runOnSim(loadOnce, {}, std::string("key ") + c.key + "\n");
        Bytes frame = currentFrame();
        EXPECT_TRUE(textAt(frame, 72, 88, "Available saved games:", 14));
        EXPECT_TRUE(textAt(frame, 112, 96, "2", 14));
        EXPECT_TRUE(textAt(frame, 160, 96, "5", 14));
        // Each digit has a fixed place at 80 + 16 * slot, so slot 2 is at 112 and slot 5 at 160,
        // and unused slots leave gaps instead of closing up.
        for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
            EXPECT_TRUE(cellFreeOf(frame, 80 + 16 * i, 96, 14)) << "slot " << i << " is empty";
        EXPECT_TRUE(textAt(frame, 96, 104, "Load which game?", 12));
        EXPECT_TRUE(fadedToBlack()) << c.key;
        if (c.exec.empty()) {
            EXPECT_EQ(status, 0) << c.key;
            EXPECT_EQ(simStdout(), "returned") << c.key;
            EXPECT_TRUE(simExecRequests().empty()) << c.key;
        } else {
            EXPECT_EQ(status, simExecStatus) << c.key;
            EXPECT_EQ(lastExec(), c.exec) << c.key;
        }
    }
}

TEST_F(LaunchTest, SlotTextWithoutItsZeroIsCutAtItsField) {
    useSlot(7, "ABCDEFGHIJKLM"); // 13 bytes, no zero; slotState follows
    ASSERT_EQ(runOnSim(loadOnce, {}, "key 7\n"), simExecStatus);
    // The thirteenth character is dropped, and the slotState byte behind the field does not run
    // into the argument.
    EXPECT_EQ(lastExec(), (Args{"./KOR.EXE", "LOAD=7", "ABCDEFGHIJKL"}));
}

TEST_F(LaunchTest, PracticePromptIsCentredOnTheRange) {
    struct Case {
        uint16_t reached;
        const char* prompt;
        int x;
    } cases[] = {{0, "Practice which level (0-0)?", 52}, {12345, "Practice which level (0-12345)?", 36}};
    // The prompt is centred by its length: 27 characters are 216 pixels and start at (320 - 216) /
    // 2 = 52, while 31 characters are 248 pixels and start at 36.
    for (const Case& c : cases) {
        simReset();
        setLevelReached(c.reached);
        ASSERT_EQ(runOnSim(practiceOnce, {}, "key Esc\n"), 0);
        Bytes frame = currentFrame();
        EXPECT_TRUE(textAt(frame, 48, 84, "You can only practice levels", 14));
        EXPECT_TRUE(textAt(frame, 68, 92, "to which you have been.", 14));
        EXPECT_TRUE(textAt(frame, c.x, 102, c.prompt, 12)) << c.reached;
        EXPECT_EQ(frame[76 * 320 + 40], 10);
        EXPECT_EQ(frame[122 * 320 + 275], 2);
    }
}

TEST_F(LaunchTest, PracticeEntryAndItsLaunches) {
    const std::string token = LaunchToken;
    // The argument has at least two digits, so 7 becomes 07 while 65535 stays whole, and Enter on
    // the empty field counts as level 0. A level is accepted up to and including levelReached.
    struct Case {
        uint16_t reached;
        const char* typed;
        const char* shown;    // the field at the end
        const char* practice; // nullptr: cancelled
    } cases[] = {
        {0, "\n", "", "PRACTICE=00"},
        {7, "\b7\n", "7", "PRACTICE=07"},     // Backspace on the empty field does nothing
        {7, "12\b\b3\n", "3", "PRACTICE=03"}, // Backspace removes digits and erases them
        {7, "00007", "00007", "PRACTICE=07"}, // the fifth digit ends the entry, no Enter
        {100, "42", nullptr, nullptr},        // the script ends while the field waits for more
        {7, "8\n", "8", nullptr},             // above levelReached
        {7, "3\x1b", "3", nullptr},           // Esc
        {7, "65543", "65543", nullptr},       // above 65535: refused, not taken as 7
        {65535, "65535", "65535", "PRACTICE=65535"},
        {65535, "99999", "99999", nullptr},
    };
    for (const Case& c : cases) {
        simReset();
        writeDefaultConfig();
        setLevelReached(c.reached);
        // Turns Enter, Backspace and Esc into the escapes of the script's quoted text, since the
        // raw control characters would otherwise stand inside the script line.
        std::string script = "type \"";
        for (const char* p = c.typed; *p; ++p)
            script += *p == '\n' ? "\\n" : *p == '\b' ? "\\b" : *p == '\x1b' ? "\\e" : std::string(1, *p);
        script += "\"\n";
        int status = runOnSim(practiceOnce, {}, script);
        // "42" is shorter than five digits and has no Enter, so the entry is still waiting when
        // the script ends, and there is no result to check.
        if (c.shown == nullptr) {
            EXPECT_EQ(status, simScriptEndedStatus) << c.typed;
            continue;
        }
        Bytes frame = currentFrame();
        std::string shown = c.shown;
        EXPECT_TRUE(textAt(frame, 144, 110, shown, 12)) << c.typed;
        // The field has five cells of 8 pixels from x 144. After "12", two Backspaces and "3",
        // cell 0 shows the 3 and cell 1 must be blank again.
        for (size_t i = shown.size(); i < 5; ++i)
            EXPECT_TRUE(cellFreeOf(frame, 144 + 8 * static_cast<int>(i), 110, 12)) << c.typed;
        EXPECT_TRUE(fadedToBlack()) << c.typed;
        if (c.practice == nullptr) {
            EXPECT_EQ(status, 0) << c.typed;
            EXPECT_EQ(simStdout(), "returned") << c.typed;
            EXPECT_TRUE(simExecRequests().empty()) << c.typed;
        } else {
            EXPECT_EQ(status, simExecStatus) << c.typed;
            EXPECT_EQ(lastExec(), (Args{"./KOR.EXE", c.practice, token, "KOR00000.LVL"})) << c.typed;
        }
    }
}

TEST_F(LaunchTest, NumberFieldErasesWithTheColourFoundUnderIt) {
    // readNumber on its own over a field of colour 33: the bar that erases a removed digit uses 33.
    struct Body {
        // The body is a static member of a local struct, because C++ allows no function definition
        // inside another function and runOnSim takes a plain function.
        static void run(int, char**) {
            initGraphics();
            setfillstyle(solidFill, 33);
            bar(100, 50, 200, 70);
            setcolor(9);
            printOut("%d", static_cast<int>(readNumber(120, 55)));
        }
    };
    ASSERT_EQ(runOnSim(Body::run, {}, "type \"45\\b\\n\"\n"), 0);
    EXPECT_EQ(simStdout(), "4");
    Bytes frame = currentFrame();
    EXPECT_TRUE(textAt(frame, 120, 55, "4", 9));
    // The 5 stood in the cell at x 128. The area covers the four cells after the 4 and one pixel
    // more to the right and below, so a bar of another colour is found even if it is slightly too
    // large.
    for (int y = 55; y <= 63; ++y)
        for (int x = 128; x <= 160; ++x)
            ASSERT_EQ(frame[static_cast<size_t>(y * 320 + x)], 33) << x << "," << y;
}

} // namespace
