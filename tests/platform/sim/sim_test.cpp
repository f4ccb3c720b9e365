// The simulator: script parsing, when items are delivered, and how a run ends.
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/hardware.h"
#include "platform/machine/machine.h"
#include "platform/pc/textscreen.h"
#include "platform/run.h"
#include "platform/sim/script.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"
#include "tools/kortool/kortool.h"

#include <set>

namespace {

// Runs short simulator scripts and checks what a program sees of them. Some tests hand the text
// straight to parseSimScript and look at the items, settings and error; one starts START-sim as a
// process; the others pass a small program function and a script to runOnSim, then read the
// printed output, the saved pictures, the end status and the virtual clock simNowUs. The later
// tests hook the keyboard interrupt and collect bytes in file-wide vectors, which they clear
// before a run. A test that calls runOnSim again calls simReset first, so that clock and script
// start afresh.
class SimTest : public GameDirTest {};

TEST_F(SimTest, BadLinesAreReportedWithTheirNumber) {
    const char* bad[] = {
        "key Nokey", "wait soon", "type unquoted", "bytes 1FF", "frobnicate", "joystick 3 1 1",
        // numbers outside their ranges, signs, prefixes and overflows
        "wait 9223372036854775807", "wait 18446744073709551616", "wait -1", "wait 3600001", "at 3600001",
        "wait 0x10", "wait +5", "idle-limit 1000000000000", "idle-limit 600001", "idle-limit -1",
        "repeat a 2000000000", "repeat a 1001", "repeat a 0", "repeat a 2 3", "time -1", "time 4294967296",
        "joystick 1 65536 0", "joystick 2 0 -1", "textsnap", "hold a", "hold a 0", "hold a 90001",
        "hold a 100 0 5", "hold a 100 5", "hold Nokey 100", "hold a 90000 1 1"};
    for (const char* line : bad) {
        std::vector<SimItem> items;
        SimSettings settings;
        std::string error;
        EXPECT_FALSE(parseSimScript(std::string("# fine\n") + line, items, settings, &error)) << line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST_F(SimTest, NumbersAreTakenUpToTheirLimits) {
    std::vector<SimItem> items;
    SimSettings settings;
    std::string error;
    ASSERT_TRUE(parseSimScript("wait 3600000\nkey a\nat 3600000\nkey b\nidle-limit 600000\nrepeat c 1000\n"
                               "time 4294967295\njoystick 2 65535 0\nwait 010\nquit\n",
                               items, settings, &error))
        << error;
    // Times are kept in microseconds: 3600000 ms, the largest wait accepted, is 3'600'000'000,
    // which no longer fits in 32 bits.
    EXPECT_EQ(items[0].atUs, 3'600'000'000);
    EXPECT_EQ(items[2].atUs, 3'600'000'000);
    EXPECT_EQ(settings.idleLimitUs, 600'000'000);
    // The repeat is one item that holds a make code for each repetition, so 1000 repeats of a
    // one-byte key give 1000 bytes.
    EXPECT_EQ(items[4].bytes.size(), 1000u);
    EXPECT_EQ(settings.startTime, 4294967295u);
    // The axis counts of both sticks lie in one array, two to a stick, so index 2 is the first
    // axis of joystick 2.
    EXPECT_EQ(settings.axisCounts[2], 65535u);
    // A wait is stored relative to what came before it: this is 10 ms, although the script had
    // already gone to 3600000 ms with "at".
    EXPECT_EQ(items.back().atUs, 10'000) << "decimal, never octal";
    // Waits in a row add up, and their sum has the same limit as one wait.
    EXPECT_FALSE(parseSimScript("wait 3000000\nwait 600001\nkey a\n", items, settings, &error));
    // 3000000 + 600001 is one over the limit of 3600000. The error names the line whose wait goes
    // over, not the key that would have used the sum.
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

// The scripts of the outside audit: an overflowing wait, a repeat of two thousand million make codes and an
// idle limit of thirty years all stop START-sim with status 2 before the program starts, and the exit record
// says so; the largest idle limit, in a screen that polls for ever, still ends the run within moments.
TEST_F(SimTest, OversizedNumbersStopTheSimulatorAndTheLargestIdleLimitEndsTheRun) {
    writeStandardGame();
    const std::string keyTest = "key c\nkey 3\nkey 3\nkey w\nkey x\nkey a\nkey d\nkey LShift\nkey RShift\n";
    for (const std::string& script :
         {std::string("wait 9223372036854775807\nkey q\n"), std::string("repeat a 2000000000\nkey q\n"),
          "idle-limit 1000000000000\n" + keyTest}) {
        ProcessResult run = runSimProgram(KOR_START_SIM, {"skip"}, script);
        EXPECT_EQ(run.status, 2) << script;
        // The blank after the 0 is part of the match, so that only a time of exactly zero passes.
        EXPECT_NE(readRecord(run, "exit.txt").find("status=2 time_us=0 "), std::string::npos) << script;
    }
    ProcessResult run = runSimProgram(KOR_START_SIM, {"skip"}, "idle-limit 600000\n" + keyTest);
    EXPECT_EQ(run.status, simScriptEndedStatus);
    EXPECT_NE(readRecord(run, "exit.txt").find("status=3"), std::string::npos);
}

TEST_F(SimTest, KeyNamesGiveSetOneBytes) {
    // A release code is the make code with bit 7 set (1E becomes 9E) and an E0 prefix is sent
    // again unchanged. PrintScreen is two prefixed codes, and its release gives them in the
    // opposite order: 37 goes up before 2A.
    struct Case {
        const char* name;
        std::vector<uint8_t> make, release;
    } cases[] = {
        {"a", {0x1E}, {0x9E}},
        {"GrayUp", {0xE0, 0x48}, {0xE0, 0xC8}},
        {"KP8", {0x48}, {0xC8}},
        {"RCtrl", {0xE0, 0x1D}, {0xE0, 0x9D}},
        {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        // Every key of the PC keyboard has a name, the ones of 104-key keyboards and SysReq too.
        {"SysReq", {0x54}, {0xD4}},
        {"LWin", {0xE0, 0x5B}, {0xE0, 0xDB}},
        {"Menu", {0xE0, 0x5D}, {0xE0, 0xDD}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> make, release;
        ASSERT_TRUE(simKeyBytes(c.name, make, release)) << c.name;
        EXPECT_EQ(make, c.make) << c.name;
        EXPECT_EQ(release, c.release) << c.name;
    }
}

// Reads more keys than the scripts supply: the read that finds the script used up ends the run
// from inside biosReadKey. The name given to noteActivity turns up in the reason for the end.
void readTwoKeys(int, char**) {
    noteActivity("test");
    printOut("%04x\n", biosReadKey());
    dosDelay(1000);
    printOut("%04x\n", biosReadKey());
    biosReadKey();
}

TEST_F(SimTest, UntimedItemsWaitForInputAndTheEndOfTheScriptEndsTheRun) {
    int status = runOnSim(readTwoKeys, {}, "type \"A\"\nkey Enter\n");
    EXPECT_EQ(status, simScriptEndedStatus);
    // A key word has the scan code in its high byte and the character in its low byte: 1E with 41h
    // is A, 1C with 0Dh is Enter.
    EXPECT_EQ(simStdout(), "1e41\n1c0d\n");
    EXPECT_NEAR(static_cast<double>(simNowUs()), 1e6, 100.0) << "only the delay (and port reads) took time";
    EXPECT_NE(simEndReason().find("waits for a key"), std::string::npos);
    EXPECT_NE(simEndReason().find("test"), std::string::npos);
}

// Looks for a key only between delays of 100 ms, so a key is noticed at the next multiple of 100
// after it arrives. Prints the elapsed virtual time in milliseconds.
void peekDuringDelays(int, char**) {
    int64_t start = simNowUs();
    while (!biosPeekKey())
        dosDelay(100);
    printOut("%lld\n", static_cast<long long>((simNowUs() - start) / 1000));
}

TEST_F(SimTest, TimedItemsArriveDuringDelays) {
    EXPECT_EQ(runOnSim(peekDuringDelays, {}, "wait 250\nkey x\n"), 0);
    EXPECT_EQ(simStdout(), "300\n") << "noticed at the end of the running 100 ms delay";
}

// Has no way out of its own: the run has to be ended from within hardwarePoll, by a quit or by the
// idle limit.
void waitForever(int, char**) {
    for (;;)
        hardwarePoll();
}

TEST_F(SimTest, QuitEndsTheRunInOrderAndPollingEndsAtTheIdleLimit) {
    EXPECT_EQ(runOnSim(waitForever, {}, "wait 50\nquit\n"), orderlyEndStatus);
    EXPECT_TRUE(orderlyEndRequested());
    simReset();
    simSetIdleLimitMs(200);
    EXPECT_EQ(runOnSim(waitForever, {}, ""), simScriptEndedStatus);
    EXPECT_NEAR(static_cast<double>(simNowUs()), 200000.0, 2000.0);
    // peeking between delays with nothing left to deliver ends the same way
    simReset();
    simSetIdleLimitMs(250);
    EXPECT_EQ(runOnSim(peekDuringDelays, {}, ""), simScriptEndedStatus);
    // The limit of 250 ms runs out inside the third delay, and the end comes when that delay is
    // over, at 300 ms.
    EXPECT_EQ(simNowUs(), 300000);
}

TEST_F(SimTest, SnapSavesTheFrameAsAnIndexedPng) {
    // The snap is taken when the program first waits for a key. No key follows it, so that same
    // wait then ends the run.
    EXPECT_EQ(runOnSim(readTwoKeys, {}, "snap shot\n"), simScriptEndedStatus);
    Bytes png = readFile("shot.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    // Byte 25 follows the 8-byte signature, the header chunk's length and type (8), width and
    // height (8) and the bit depth (1).
    EXPECT_EQ(png[25], 3) << "colour type: palette";
}

// Coloured text on the console, looked at twice by the script: as printed, then after graphics mode came
// and went (the text mode starts blank again).
void printColouredLines(int, char**) {
    // Each biosReadKey is a point where the script can take its picture: the first wait gets
    // "printed" and then the key that lets the program go on, the second gets "blank" and the end
    // of the script.
    consoleClear();
    consoleTextColour(colourYellow);
    consolePrint("A\n\r");
    consoleTextColour(colourLightRed);
    consolePrint(" B");
    biosReadKey();
    int driver = detectDriver, mode = 0;
    initgraph(&driver, &mode, "");
    closegraph();
    biosReadKey();
}

TEST_F(SimTest, TextSnapSavesTheTextScreenWithTheSixteenTextColours) {
    EXPECT_EQ(runOnSim(printColouredLines, {}, "textsnap printed\nkey a\ntextsnap blank\n"),
              simScriptEndedStatus);
    const int cellWidth = textPixelWidth / textColumns;
    const int cellHeight = textPixelHeight / textRows;
    // The colours found in the cell at (column, row) of a picture.
    auto coloursInCell = [&](const kortool::Image& image, int column, int row) {
        // A set shows the drawn colours without depending on the shape of the character: a cell
        // with text gives the background 0 and one text colour, an empty cell gives 0 alone.
        std::set<int> colours;
        for (int y = row * cellHeight; y < (row + 1) * cellHeight; ++y)
            for (int x = column * cellWidth; x < (column + 1) * cellWidth; ++x)
                colours.insert(image.pixels[static_cast<size_t>(y * image.width + x)]);
        return colours;
    };
    const kortool::Palette palette = kortool::readPngPalette("printed.png");
    for (int i = 0; i < 16; ++i) {
        // Packs the three palette bytes of an entry as red, green, blue from the high byte down,
        // to compare them with the table's single number.
        uint32_t rgb =
            static_cast<uint32_t>(palette[3 * i] << 16 | palette[3 * i + 1] << 8 | palette[3 * i + 2]);
        EXPECT_EQ(rgb, TextColourRgb[i]) << "entry " << i;
    }
    const kortool::Image printed = kortool::readPicturePng("printed.png", nullptr, true).image;
    ASSERT_EQ(printed.width, textPixelWidth);
    ASSERT_EQ(printed.height, textPixelHeight);
    EXPECT_EQ(coloursInCell(printed, 0, 0), (std::set<int>{0, colourYellow}));
    EXPECT_EQ(coloursInCell(printed, 1, 1), (std::set<int>{0, colourLightRed}));
    EXPECT_EQ(coloursInCell(printed, 0, 1), std::set<int>{0}) << "a blank is not drawn";
    EXPECT_EQ(coloursInCell(printed, 2, 1), (std::set<int>{0, colourLightGrey})) << "the cursor after B";
    EXPECT_EQ(coloursInCell(printed, 79, 24), std::set<int>{0});

    const kortool::Image blank = kortool::readPicturePng("blank.png", nullptr, true).image;
    EXPECT_EQ(coloursInCell(blank, 0, 0), (std::set<int>{0, colourLightGrey})) << "only the cursor, top left";
    EXPECT_EQ(coloursInCell(blank, 1, 1), std::set<int>{0});
}

} // namespace

namespace {

// One inner list for each poll, empty when the poll brought no byte. The handler adds to the last
// list, so a list must be there before the handler can run.
std::vector<std::vector<uint8_t>> bytesPerPoll;
InterruptHandler biosHandler;

// Notes the byte at the keyboard port, then passes the interrupt on to the handler that was
// installed before, so that keys still get their normal treatment.
void recordKeyboardBytes() {
    bytesPerPoll.back().push_back(inportb(0x60));
    biosHandler();
}

// The virtual time after each poll, with the same index as bytesPerPoll.
std::vector<int64_t> pollTimes;

// The 80 polls have to reach past the 50 ms hold, or the test would find no release. The old
// handler is put back before returning.
void pollForAWhile(int, char**) {
    biosHandler = getInterruptVector(keyboardInterrupt);
    setInterruptVector(keyboardInterrupt, recordKeyboardBytes);
    for (int i = 0; i < 80; ++i) {
        bytesPerPoll.emplace_back();
        hardwarePoll();
        pollTimes.push_back(simNowUs());
    }
    setInterruptVector(keyboardInterrupt, biosHandler);
}

TEST_F(SimTest, AScriptedKeyIsHeldFiftyMillisecondsBeforeItIsReleased) {
    bytesPerPoll.clear();
    pollTimes.clear();
    ASSERT_EQ(runOnSim(pollForAWhile, {}, "key LShift+a\n"), 0);
    EXPECT_EQ(bytesPerPoll[0], (std::vector<uint8_t>{0x2A, 0x1E})) << "pressed at the first poll";
    // Starts after poll 0, which holds the press, and looks for the next poll that brought
    // anything.
    size_t released = 1;
    while (released < bytesPerPoll.size() && bytesPerPoll[released].empty())
        ++released;
    ASSERT_LT(released, bytesPerPoll.size());
    // The keys go up in the opposite order to the press: a (9E) first, then the left Shift (AA).
    EXPECT_EQ(bytesPerPoll[released], (std::vector<uint8_t>{0x9E, 0xAA}));
    EXPECT_NEAR(static_cast<double>(pollTimes[released] - pollTimes[0]), 50000.0, 1100.0);
    EXPECT_EQ(simScriptPosition(), simScriptLength());
}

void readTwoKeysQuickly(int, char**) {
    printOut("%04x ", biosReadKey());
    printOut("%04x", biosReadKey());
}

// Millisecond and byte of each keyboard interrupt. The division in the handler drops the fraction,
// so tests can compare whole milliseconds.
std::vector<std::pair<int64_t, uint8_t>> timedBytes;

void recordTimedBytes() {
    timedBytes.emplace_back(simNowUs() / 1000, inportb(0x60));
    biosHandler();
}

// The keys arrive while a single delay runs. Its 200 ms go well past the last event expected, at
// 65 ms.
void delayAWhile(int, char**) {
    biosHandler = getInterruptVector(keyboardInterrupt);
    setInterruptVector(keyboardInterrupt, recordTimedBytes);
    dosDelay(200);
    setInterruptVector(keyboardInterrupt, biosHandler);
}

TEST_F(SimTest, AKeyReadTakesTheReleaseAtOnceAndATimedCommandCutsTheHoldShort) {
    EXPECT_EQ(runOnSim(readTwoKeysQuickly, {}, "key LShift+a\nkey b\n"), 0);
    EXPECT_EQ(simStdout(), "1e41 3062") << "Shift is up again before b";
    // Had the second read waited out the 50 ms hold of the first key, the clock would stand at
    // 50000 or more.
    EXPECT_LT(simNowUs(), 1000);
    simReset();
    timedBytes.clear();
    EXPECT_EQ(runOnSim(delayAWhile, {}, "wait 10\nkey a\nwait 5\nkey b\n"), 0);
    using Event = std::pair<int64_t, uint8_t>;
    // The a pressed at 10 would be held until 60, but b is due at 15, so a is released at 15, just
    // before b goes down. Nothing cuts b short, and it goes up 50 ms later, at 65.
    EXPECT_EQ(timedBytes, (std::vector<Event>{{10, 0x1E}, {15, 0x9E}, {15, 0x30}, {65, 0xB0}}));
}

// Polls for 1.2 s of virtual time, so that the longest hold below, 800 ms, ends within the run.
void pollASecond(int, char**) {
    biosHandler = getInterruptVector(keyboardInterrupt);
    setInterruptVector(keyboardInterrupt, recordTimedBytes);
    while (simNowUs() < 1'200'000)
        hardwarePoll();
    setInterruptVector(keyboardInterrupt, biosHandler);
}

TEST_F(SimTest, AHeldKeyRepeatsWithTheTypematicUntilItsRelease) {
    using Event = std::pair<int64_t, uint8_t>;
    // The numbers after the key are the hold, the delay before the first repeat and the time
    // between repeats. With the defaults, repeats come at 500, 592, 684 and 776; the next, at 868,
    // would be after the release at 800. With 100 30 20 they come at 30, 50, 70 and 90, each
    // sending both bytes of GrayUp.
    struct Case {
        const char* script;
        std::vector<Event> bytes;
    } cases[] = {
        // The PC keyboard's own typematic: 500 ms, then every 92 ms.
        {"hold a 800\n", {{0, 0x1E}, {500, 0x1E}, {592, 0x1E}, {684, 0x1E}, {776, 0x1E}, {800, 0x9E}}},
        {"hold GrayUp 100 30 20\n",
         {{0, 0xE0},
          {0, 0x48},
          {30, 0xE0},
          {30, 0x48},
          {50, 0xE0},
          {50, 0x48},
          {70, 0xE0},
          {70, 0x48},
          {90, 0xE0},
          {90, 0x48},
          {100, 0xE0},
          {100, 0xC8}}},
        // Released before the typematic starts; the next command is timed from the release.
        {"hold b 300\nwait 100\nkey c\n", {{0, 0x30}, {300, 0xB0}, {400, 0x2E}, {450, 0xAE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The recorded bytes and the simulator's clock outlast a run, so both are cleared here to
        // let each case count from 0 ms.
        simReset();
        timedBytes.clear();
        EXPECT_EQ(runOnSim(pollASecond, {}, c.script), 0);
        EXPECT_EQ(timedBytes, c.bytes);
    }
}

} // namespace
