// The recording player: a session recorded on the simulator, through the launch of the stand-in and back,
// plays back as the pictures the simulator showed at those moments, graphics and text alike; damaged and
// foreign recordings are refused as the reader refuses them.
#include "app/app.h"
#include "platform/host/host.h"
#include "platform/record/playback.h"
#include "support/damaged_recordings.h"
#include "support/launch_support.h"
#include "support/recording_writer.h"
#include "support/test_support.h"
#include "tools/kortool/kortool.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

class PlaybackTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        writeStandardGame();
        writeFile("KOR00000.LVL", Bytes(91, 0));
        placeProgram(KOR_START_SIM, "START");
        placeProgram(KOR_STANDIN_SIM, "KOR.EXE");
        recording = dir + "/session.korrec";
    }

    ProcessResult record(const std::string& script, const std::vector<std::string>& args = {"skip"}) {
        hostSetVariable("KOR_RECORD", recording.c_str());
        ProcessResult run = runSimProgram("./START", args, script);
        hostUnsetVariable("KOR_RECORD");
        return run;
    }

    std::string recording;
};

struct Played {
    std::vector<std::unique_ptr<PlaybackPicture>> pictures;
    int64_t endUs = 0;
};

Played playAll(const std::string& path) {
    Played played;
    Playback playback;
    std::string error;
    EXPECT_TRUE(playbackOpen(playback, path, error)) << error;
    auto picture = std::make_unique<PlaybackPicture>();
    while (playbackNext(playback, *picture)) {
        played.pictures.push_back(std::move(picture));
        picture = std::make_unique<PlaybackPicture>();
    }
    EXPECT_EQ(playback.error, "");
    played.endUs = playbackEndUs(playback);
    // What the opening counted is what the session gave out.
    EXPECT_EQ(playback.pictures, static_cast<long long>(played.pictures.size()));
    EXPECT_EQ(playback.lengthUs, played.endUs);
    return played;
}

// The picture on show at timeUs: the last one that started by then.
const PlaybackPicture* shownAt(const Played& played, int64_t timeUs) {
    const PlaybackPicture* shown = nullptr;
    for (const auto& picture : played.pictures)
        if (picture->startUs <= timeUs) shown = picture.get();
    return shown;
}

// A snap of the simulator as colours: the graphics screen's indices through its palette, or the text
// screen's through the 16 text colours.
std::vector<uint32_t> snapColours(const std::string& path) {
    const kortool::Image image = kortool::readPicturePng(path, nullptr, true).image;
    const kortool::Palette palette = kortool::readPngPalette(path);
    std::vector<uint32_t> colours;
    for (uint8_t index : image.pixels)
        colours.push_back(0xFF000000u | static_cast<uint32_t>(palette[3 * index]) << 16 |
                          static_cast<uint32_t>(palette[3 * index + 1]) << 8 | palette[3 * index + 2]);
    return colours;
}

// The characters of a row of a text picture, trailing blanks left out.
std::string textRow(const PlaybackPicture& picture, int row) {
    std::string text;
    for (const TextCell& cell : picture.text.cells[row])
        text += static_cast<char>(cell.character == 0 ? ' ' : cell.character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A first run (the self-test's text screen and its verdict), the main menu fading in, the instructions,
// the launch of the stand-in, a score brought back to the name entry, and the closing lines.
const char* const launchSession = "at 500\ntextsnap check\nkey Space\nat 1000\ntextsnap verdict\nkey y\n"
                                  "at 1150\nsnap fading\nat 4000\nsnap menu\nkey h\nat 6000\nsnap help\n"
                                  "key Esc\nkey s\nat 20000\nsnap standin\nat 30000\nkey Space\nwait 2000\n"
                                  "key e\ntype \"1234\\n\"\ntype \"5\\n\"\ntype \"Ann\\n\"\nat 40000\n"
                                  "snap scores\nkey q\n";

TEST_F(PlaybackTest, ThePicturesAreTheSimulatorsScreensThroughTheLaunchAndBack) {
    std::remove("CONFIG.DAT");
    ProcessResult run = record(launchSession);
    ASSERT_EQ(run.status, 0) << readRecord(run, "end.txt");
    ASSERT_EQ(readRecord(run, "exec.txt"),
              "./KOR.EXE\tKOR00000.LVL\n" + programPath("START") + "\t~SC=1234~5\n");
    Played played = playAll(recording);
    ASSERT_FALSE(played.pictures.empty());

    // The simulator's clock runs on across the execs and starts at 0: the session's timeline is its clock.
    struct Snap {
        const char* name;
        int64_t atUs;
        bool graphics;
        int segment;
    } snaps[] = {
        {"check", 500'000, false, 0},    {"verdict", 1'000'000, false, 0}, {"fading", 1'150'000, true, 0},
        {"menu", 4'000'000, true, 0},    {"help", 6'000'000, true, 0},     {"standin", 20'000'000, true, 1},
        {"scores", 40'000'000, true, 2},
    };
    for (const Snap& snap : snaps) {
        SCOPED_TRACE(snap.name);
        const PlaybackPicture* shown = shownAt(played, snap.atUs);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->graphics, snap.graphics);
        EXPECT_EQ(shown->segment, snap.segment);
        EXPECT_EQ(shown->program, snap.segment == 1 ? "KOR.EXE" : hostProgramName("START"));
        // The simulator's text snap draws the cursor whatever its blink.
        PlaybackPicture drawn = *shown;
        drawn.cursorShown = true;
        std::vector<uint32_t> rgb;
        int width = snap.graphics ? screenWidth : textPixelWidth;
        int height = snap.graphics ? screenHeight : textPixelHeight;
        playbackRender(drawn, width, height, rgb);
        EXPECT_TRUE(rgb == snapColours(run.recordDir + "/" + snap.name + ".png"));
    }

    // The fade is a run of pictures that differ in their DAC alone, one a frame.
    const PlaybackPicture* fading = shownAt(played, 1'150'000);
    const PlaybackPicture* before = shownAt(played, fading->startUs - 1);
    ASSERT_TRUE(fading->graphics && before->graphics);
    EXPECT_EQ(std::memcmp(fading->frame, before->frame, screenBytes), 0);
    EXPECT_NE(std::memcmp(fading->dac, before->dac, sizeof fading->dac), 0);
    EXPECT_EQ(fading->frameNumber, before->frameNumber + 1);

    // Times grow through the runs in order.
    EXPECT_EQ(played.pictures.front()->segment, 0);
    for (size_t i = 1; i < played.pictures.size(); ++i) {
        ASSERT_GT(played.pictures[i]->startUs, played.pictures[i - 1]->startUs) << i;
        EXPECT_GE(played.pictures[i]->segment, played.pictures[i - 1]->segment) << i;
    }
    // The closing lines of standard output end the session on the text screen, held a while.
    const PlaybackPicture& last = *played.pictures.back();
    ASSERT_FALSE(last.graphics);
    EXPECT_EQ(last.segment, 2);
    bool closing = false;
    for (int row = 0; row < textRows; ++row)
        closing = closing || textRow(last, row) == "Type START SKIP to skip scrolling title screen.";
    EXPECT_TRUE(closing);
    EXPECT_EQ(played.endUs, last.startUs + playbackLastPictureHoldUs);
}

TEST_F(PlaybackTest, TheTextScreenBlinksItsCursorAndStartsBlankAfterGraphics) {
    std::remove("CONFIG.DAT");
    ASSERT_EQ(record("at 2000\nkey Space\nkey y\nkey q\n").status, 0);
    Played played = playAll(recording);
    // The self-test waits two seconds for its key: its text stays, the cursor goes on and off every 8 frames.
    std::vector<const PlaybackPicture*> waiting;
    for (const auto& picture : played.pictures)
        if (!picture->graphics && picture->startUs > 200'000 && picture->startUs < 1'900'000)
            waiting.push_back(picture.get());
    ASSERT_GE(waiting.size(), 10u);
    for (size_t i = 1; i < waiting.size(); ++i) {
        EXPECT_EQ(waiting[i]->frameNumber % 8, 0u);
        EXPECT_NE(waiting[i]->cursorShown, waiting[i - 1]->cursorShown);
        EXPECT_EQ(
            std::memcmp(waiting[i]->text.cells, waiting[i - 1]->text.cells, sizeof waiting[i]->text.cells),
            0);
    }
    // The closing lines follow the graphics screen on a blank text screen: the self-test's text is gone.
    const PlaybackPicture& last = *played.pictures.back();
    ASSERT_FALSE(last.graphics);
    EXPECT_EQ(textRow(last, 0), CreditNotice);
    EXPECT_EQ(textRow(last, 2), "Type START SKIP to skip scrolling title screen.");
    for (int row = 3; row < textRows; ++row)
        EXPECT_EQ(textRow(last, row), "") << row;
}

TEST_F(PlaybackTest, RunsWithClocksOfTheirOwnFollowOneAnotherAndFadesArePictures) {
    // A recording of the first format: the player takes the pictures by the window's rule itself.
    const int64_t frame = static_cast<int64_t>(RecordedWait::frame),
                  delay = static_cast<int64_t>(RecordedWait::delay);
    const int64_t startUs = 1'000'000; // in frame 70
    RecordingWriter writer(1);
    Bytes changed(screenBytes, 0);
    changed[0] = 5;
    writer.begin("START", startUs);
    writer.event(RecordTag::display, {1});
    writer.event(RecordTag::dac, {0, 1}, {10, 20, 30});
    writer.event(RecordTag::frame, {70}, changed);
    writer.event(RecordTag::wait, {frame, 1, displayFrameStartUs(71) - startUs});
    writer.event(RecordTag::dac, {0, 1}, {0x0A ^ 0x0B, 0, 0}); // a fade step: the same frame, another colour
    writer.event(RecordTag::wait, {delay, 1, 1000});           // begins in frame 71: shown
    writer.event(RecordTag::dac, {0, 1}, {11 ^ 12, 0, 0});
    writer.event(RecordTag::wait, {delay, 1, 1000}); // still in frame 71: waits for the next frame
    writer.event(RecordTag::wait, {frame, 1, displayFrameStartUs(72) - displayFrameStartUs(71) - 2000});
    writer.event(RecordTag::wait, {delay, 1, 1000}); // frame 72
    writer.event(RecordTag::exit, {0});
    writer.end();
    const int64_t firstEndUs = displayFrameStartUs(72) + 1000 - startUs; // on the timeline
    // The next program's clock starts afresh, as a new process's does in the window.
    Bytes second(screenBytes, 0);
    second[1] = 7;
    writer.begin("KOR.EXE", 500);
    writer.event(RecordTag::display, {1});
    writer.event(RecordTag::frame, {0}, second);
    writer.event(RecordTag::wait, {delay, 0, 10'000});
    writer.event(RecordTag::exit, {0});
    writer.end();
    writeFile("made.korrec", writer.file);

    Played played = playAll("made.korrec");
    ASSERT_EQ(played.pictures.size(), 4u);
    struct Expected {
        int segment;
        uint64_t frameNumber;
        int64_t startUs;
        uint8_t red; // DAC entry 0
        uint8_t pixel0, pixel1;
    } expected[] = {
        {0, 70, 0, 10, 5, 0},
        {0, 71, displayFrameStartUs(71) - startUs, 11, 5, 0},
        {0, 72, displayFrameStartUs(72) - startUs, 12, 5, 0},
        {1, 0, firstEndUs, 0, 0, 7}, // a run starts with a black DAC and frame of its own
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const PlaybackPicture& picture = *played.pictures[i];
        EXPECT_TRUE(picture.graphics);
        EXPECT_EQ(picture.segment, expected[i].segment);
        EXPECT_EQ(picture.frameNumber, expected[i].frameNumber);
        EXPECT_EQ(picture.startUs, expected[i].startUs);
        EXPECT_EQ(picture.dac[0], expected[i].red);
        EXPECT_EQ(picture.frame[0], expected[i].pixel0);
        EXPECT_EQ(picture.frame[1], expected[i].pixel1);
    }
    EXPECT_EQ(played.endUs, firstEndUs + 10'000);
}

TEST_F(PlaybackTest, ThePicturesAreTheOnesTheDisplayShowedWhereItShowedThem) {
    const int64_t time = static_cast<int64_t>(RecordedWait::delay);
    const int64_t startUs = 1'000'000; // in frame 70
    RecordingWriter writer;
    Bytes first(screenBytes, 0);
    first[0] = 5;
    Bytes second(screenBytes, 0);
    second[1] = 7;
    writer.begin("START", startUs);
    writer.event(RecordTag::display, {1});
    writer.event(RecordTag::dac, {0, 1}, {10, 20, 30});
    writer.event(RecordTag::shown, {70, 2000, 1}, first);
    writer.event(RecordTag::wait, {time, 1, 20'000});
    writer.event(RecordTag::dac, {0, 1}, {0x0A ^ 0x0B, 0, 0}); // a fade step: the DAC alone
    writer.event(RecordTag::shown, {72, 300, 0});
    writer.event(RecordTag::wait, {time, 1, 20'000});
    writer.event(RecordTag::dac, {0, 1}, {11 ^ 12, 0, 0}); // uploaded, but never shown: not a picture
    writer.event(RecordTag::wait, {time, 1, 1000});
    writer.event(RecordTag::dac, {0, 1}, {12 ^ 11, 0, 0});
    writer.event(RecordTag::shown, {74, 0, 1}, second);
    writer.event(RecordTag::wait, {time, 1, 20'000});
    writer.event(RecordTag::exit, {0});
    writer.end();
    writeFile("made.korrec", writer.file);

    Played played = playAll("made.korrec");
    struct Expected {
        uint64_t frameNumber;
        int64_t startUs;
        uint8_t red;
        uint8_t pixel0, pixel1;
    } expected[] = {
        {70, displayFrameStartUs(70) + 2000 - startUs, 10, 5, 0},
        {72, displayFrameStartUs(72) + 300 - startUs, 11, 5, 0},
        {74, displayFrameStartUs(74) - startUs, 11, 5, 7},
    };
    ASSERT_EQ(played.pictures.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const PlaybackPicture& picture = *played.pictures[i];
        EXPECT_TRUE(picture.graphics);
        EXPECT_EQ(picture.frameNumber, expected[i].frameNumber);
        EXPECT_EQ(picture.startUs, expected[i].startUs);
        EXPECT_EQ(picture.dac[0], expected[i].red);
        EXPECT_EQ(picture.frame[0], expected[i].pixel0);
        EXPECT_EQ(picture.frame[1], expected[i].pixel1);
    }
    EXPECT_EQ(played.endUs, 61'000);
}

TEST_F(PlaybackTest, PicturesAreDrawnInWholeBlocksAtFourToThree) {
    PlaybackPicture picture;
    picture.graphics = true;
    for (int i = 0; i < screenBytes; ++i)
        picture.frame[i] = static_cast<uint8_t>(i % screenWidth ^ i / screenWidth);
    for (int i = 0; i < 768; ++i)
        picture.dac[i] = static_cast<uint8_t>(i * 7 % 64);
    std::vector<uint32_t> source;
    playbackRender(picture, screenWidth, screenHeight, source);
    for (int i = 0; i < screenBytes; i += 997)
        EXPECT_EQ(source[static_cast<size_t>(i)], dacColour(picture.dac + 3 * picture.frame[i]));

    // Each source pixel becomes a block: columns of a fixed width, rows of the heights given.
    struct Size {
        int width, height, columnWidth, shortRow, tallRow;
    } sizes[] = {{960, 720, 3, 3, 4}, {1600, 1200, 5, 6, 6}, {640, 400, 2, 2, 2}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.width);
        std::vector<uint32_t> rgb;
        playbackRender(picture, size.width, size.height, rgb);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(size.width * size.height));
        int y = 0;
        for (int row = 0; row < screenHeight; ++row) {
            int tall = 0;
            while (y + tall < size.height &&
                   rgb[static_cast<size_t>((y + tall) * size.width)] ==
                       source[static_cast<size_t>(row * screenWidth)] &&
                   (tall < size.shortRow || row + 1 == screenHeight ||
                    source[static_cast<size_t>((row + 1) * screenWidth)] !=
                        source[static_cast<size_t>(row * screenWidth)]))
                ++tall;
            ASSERT_TRUE(tall == size.shortRow || tall == size.tallRow) << "row " << row << ": " << tall;
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(rgb[static_cast<size_t>(y * size.width + x)],
                          source[static_cast<size_t>(row * screenWidth + x / size.columnWidth)]);
            y += tall;
        }
        EXPECT_EQ(y, size.height);
    }
}

TEST_F(PlaybackTest, DamagedAndForeignRecordingsAreRefused) {
    ASSERT_EQ(record(DamageSessionScript).status, 0);
    Bytes sound = readFile(recording);
    ASSERT_GT(sound.size(), 1000u);
    std::string path = dir + "/other.korrec";
    auto expectRefused = [&](const char* message) {
        Playback playback;
        std::string error;
        EXPECT_FALSE(playbackOpen(playback, path, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    };
    {
        SCOPED_TRACE("missing");
        expectRefused("cannot read");
    }
    struct Case {
        Damage damage;
        const char* message;
    } cases[] = {
        {Damage::foreign, "is not a session recording"},
        {Damage::anotherVersion, "format version 9"},
        {Damage::damagedInside, "the recording is damaged"},
        {Damage::headerOnly, "holds no program run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(damageName(c.damage));
        writeFile(path, damagedRecording(sound, c.damage));
        expectRefused(c.message);
    }

    // A session that was cut short plays up to the cut.
    writeFile(path, Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() / 2)));
    Playback playback;
    std::string error;
    ASSERT_TRUE(playbackOpen(playback, path, error)) << error;
    EXPECT_TRUE(playback.cutShort);
    PlaybackPicture picture;
    int cut = 0;
    while (playbackNext(playback, picture))
        ++cut;
    EXPECT_EQ(playback.error, "");
    EXPECT_GT(cut, 0);
    EXPECT_LT(static_cast<size_t>(cut), playAll(recording).pictures.size());
}

// A text screen held for an hour (a question left open) blinks its cursor for the whole hour, as the window
// does: the clip shows what the screen showed, one picture per blink, each in its display frame.
TEST_F(PlaybackTest, ATextScreenHeldForAnHourBlinksThroughItAsTheWindowDoes) {
    const int64_t keyRead = static_cast<int64_t>(RecordedWait::keyRead);
    const int64_t hourUs = 3'600'000'000;
    RecordingWriter writer;
    writer.begin("START", 0);
    writer.event(RecordTag::output, {});
    writer.text("Quit?");
    writer.event(RecordTag::wait, {keyRead, 0, hourUs});
    writer.event(RecordTag::exit, {0});
    writer.end();
    writeFile("held.korrec", writer.file);

    // Some 31,500 pictures: counted as they come, not kept.
    Playback playback;
    std::string error;
    ASSERT_TRUE(playbackOpen(playback, "held.korrec", error)) << error;
    auto picture = std::make_unique<PlaybackPicture>();
    long long count = 0;
    bool lastCursor = false;
    int64_t lastStartUs = 0;
    // The picture on show half way, to hold a seek against.
    const int64_t halfUs = hourUs / 2 + 12'345;
    int64_t halfStartUs = -1;
    bool halfCursor = false;
    while (playbackNext(playback, *picture)) {
        if (picture->startUs <= halfUs) {
            halfStartUs = picture->startUs;
            halfCursor = picture->cursorShown;
        }
        if (count > 0) {
            ASSERT_NE(picture->cursorShown, lastCursor) << "picture " << count;
        }
        lastCursor = picture->cursorShown;
        lastStartUs = picture->startUs;
        ++count;
    }
    const int64_t blinkUs = displayFrameStartUs(8);
    EXPECT_LE(count, hourUs / blinkUs + 2);
    EXPECT_GE(count, hourUs / blinkUs - 2);
    EXPECT_EQ(playback.pictures, count);
    EXPECT_GE(lastStartUs, hourUs - blinkUs);
    EXPECT_EQ(playbackEndUs(playback), hourUs);

    // A seek passes over the blinks before its time at once and lands on the same picture.
    Playback seeking;
    ASSERT_TRUE(playbackOpen(seeking, "held.korrec", error)) << error;
    seeking.seekUs = halfUs;
    auto before = std::make_unique<PlaybackPicture>();
    auto after = std::make_unique<PlaybackPicture>();
    int given = 0;
    while (playbackNext(seeking, *after) && after->startUs <= halfUs) {
        std::swap(before, after);
        ++given;
    }
    EXPECT_LE(given, 3);
    EXPECT_EQ(before->startUs, halfStartUs);
    EXPECT_EQ(before->cursorShown, halfCursor);
    EXPECT_GT(after->startUs, halfUs);
    EXPECT_LE(after->startUs, halfUs + blinkUs);
}

// Text is shown where the recording says it went: on the display's own text screen (the window's without a
// terminal, the simulator's), not when it went to a terminal or nowhere. A session started from the
// desktop ends with the window's last picture, not with closing lines the window never showed; a
// recording of a format that does not say shows all text, the closing lines held a while.
TEST_F(PlaybackTest, TextIsShownOnlyWhereItWent) {
    const int64_t keyRead = static_cast<int64_t>(RecordedWait::keyRead);
    const int64_t delay = static_cast<int64_t>(RecordedWait::delay);
    const int64_t screen = static_cast<int64_t>(RecordedPlace::screen);
    const int64_t terminal = static_cast<int64_t>(RecordedPlace::terminal);
    const int64_t nowhere = static_cast<int64_t>(RecordedPlace::nowhere);
    struct Case {
        const char* name;
        uint16_t version;
        int64_t consolePlace; // -1: not said
        int64_t outputPlace;
        bool checkShown;   // the console's text before graphics is a picture
        bool closingShown; // the closing lines end the session, held
    } cases[] = {
        {"a recording that does not say", 2, -1, -1, true, true},
        {"the simulator's text screen", recordFormatVersion, screen, screen, true, true},
        {"from the desktop", recordFormatVersion, screen, nowhere, true, false},
        {"from a terminal", recordFormatVersion, terminal, terminal, false, false},
        {"into a pipe", recordFormatVersion, nowhere, nowhere, false, false},
    };
    Bytes changed(screenBytes, 0);
    changed[0] = 1;
    const int64_t endUs = 1'500'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWriter writer(c.version);
        writer.begin("START", 0);
        if (c.consolePlace >= 0)
            writer.event(RecordTag::textPlace, {static_cast<int64_t>(RecordedText::console), c.consolePlace});
        writer.event(RecordTag::console, {7});
        writer.text("Checking the files");
        writer.event(RecordTag::wait, {keyRead, 0, 500'000});
        writer.event(RecordTag::display, {1});
        writer.event(RecordTag::dac, {0, 1}, Bytes{63, 63, 63});
        writer.event(RecordTag::shown, {70, 0, 1}, changed);
        writer.event(RecordTag::wait, {delay, 1, endUs - 500'000});
        if (c.outputPlace >= 0)
            writer.event(RecordTag::textPlace, {static_cast<int64_t>(RecordedText::output), c.outputPlace});
        writer.event(RecordTag::output, {});
        writer.text("Thanks for playing\n");
        writer.event(RecordTag::exit, {0});
        writer.end();
        writeFile("places.korrec", writer.file);

        const Played played = playAll("places.korrec");
        ASSERT_FALSE(played.pictures.empty());
        const PlaybackPicture& first = *played.pictures.front();
        const PlaybackPicture& last = *played.pictures.back();
        EXPECT_EQ(!first.graphics, c.checkShown);
        if (c.checkShown) {
            EXPECT_EQ(textRow(first, 0), "Checking the files");
        }
        // After the graphics screen only the closing lines can be text.
        bool graphicsSeen = false;
        for (const auto& picture : played.pictures) {
            if (graphicsSeen && !picture->graphics) {
                EXPECT_TRUE(c.closingShown);
            }
            graphicsSeen = graphicsSeen || picture->graphics;
        }
        if (c.closingShown) {
            ASSERT_FALSE(last.graphics);
            EXPECT_EQ(textRow(last, 0), "Thanks for playing");
            EXPECT_GE(played.endUs, endUs);
        } else {
            EXPECT_TRUE(last.graphics);
            EXPECT_EQ(played.endUs, endUs);
        }
    }

    // A place no recorder writes, or one in a format that does not keep them, is damage.
    struct Damaged {
        uint16_t version;
        int64_t which;
        int64_t place;
        const char* says;
    } damaged[] = {
        {recordFormatVersion, 0, 3, "where text went"},
        {recordFormatVersion, 2, 0, "where text went"},
        {2, 0, 0, "unknown event 58"},
    };
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.says + std::string(", version ") + std::to_string(d.version));
        RecordingWriter writer(d.version);
        writer.begin("START", 0);
        writer.event(RecordTag::textPlace, {d.which, d.place});
        writer.event(RecordTag::exit, {0});
        writer.end();
        writeFile("places.korrec", writer.file);
        Playback playback;
        std::string error;
        EXPECT_FALSE(playbackOpen(playback, "places.korrec", error));
        EXPECT_NE(error.find(std::string("the recording is damaged (") + d.says), std::string::npos) << error;
    }
}

// Numbers a recording may claim but no session reaches: a frame past the clock's limit, runs whose clocks
// add up past it on the session's timeline. Each is refused as damage before any picture.
TEST_F(PlaybackTest, ASessionBeyondTheClocksLimitIsRefusedAsDamage) {
    const int64_t delay = static_cast<int64_t>(RecordedWait::delay);
    const int64_t nearLimitUs = recordClockLimitUs - 1000;
    const int64_t lastFrame = static_cast<int64_t>(displayFrameAt(recordClockLimitUs));
    struct Case {
        const char* name;
        int64_t frameNumber;
        int runs; // each from a clock of its own at 0
        int64_t waitUs;
        const char* says; // empty: plays
    } cases[] = {
        {"the last frame of the clock", lastFrame, 1, 0, ""},
        {"past the last frame's start", lastFrame, 1, 1'000'000, "its session runs past the clock's limit"},
        {"a frame past the clock", lastFrame + 1, 1, 0, "a frame number"},
        {"a frame number of 2^62", int64_t{1} << 62, 1, 0, "a frame number"},
        {"one run near the clock's limit", 0, 1, nearLimitUs, ""},
        {"two runs past the clock", 0, 2, nearLimitUs, "its session runs past the clock's limit"},
        {"many runs past the clock", 0, 40, nearLimitUs, "its session runs past the clock's limit"},
    };
    Bytes changed(screenBytes, 0);
    changed[0] = 1;
    // Each format holds its frame numbers in its own event: a changed frame (1), a frame shown (2).
    for (uint16_t version : {uint16_t{1}, recordFormatVersion})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + std::string(", version ") + std::to_string(version));
            RecordingWriter writer(version);
            for (int run = 0; run < c.runs; ++run) {
                writer.begin("START", 0);
                writer.event(RecordTag::display, {1});
                if (version == 1)
                    writer.event(RecordTag::frame, {c.frameNumber}, changed);
                else
                    writer.event(RecordTag::shown, {c.frameNumber, 0, 1}, changed);
                writer.event(RecordTag::wait, {delay, 1, c.waitUs});
                writer.event(RecordTag::exit, {0});
                writer.end();
            }
            writeFile("claims.korrec", writer.file);
            Playback playback;
            std::string error;
            bool opened = playbackOpen(playback, "claims.korrec", error);
            // A frame shown (version 2) puts a picture at its time without moving the run's clock, which
            // only the waits move: the last frame's picture is within the limit, and so is the wait after.
            bool plays = *c.says == 0 || (version > 1 && c.frameNumber == lastFrame);
            if (plays) {
                EXPECT_TRUE(opened) << error;
                continue;
            }
            EXPECT_FALSE(opened);
            EXPECT_NE(error.find("claims.korrec: the recording is damaged"), std::string::npos) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
}

} // namespace
