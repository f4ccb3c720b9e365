// Session recording and replay, through the real START-sim and stand-in programs: a recorded session
// replays identically across the launch and back, a changed game folder is named at its first visible
// difference with snaps of both sides, damaged or foreign recordings end with status 2 and never crash,
// and kortool lists a recording and turns it into a simulator script.
#include "platform/host/host.h"
#include "platform/record/format.h"
#include "platform/sim/replay.h"
#include "support/damaged_recordings.h"
#include "support/launch_support.h"
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

class RecordTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        writeStandardGame(pictures);
        writeFile("KOR00000.LVL", Bytes(91, 0));
        placeProgram(KOR_START_SIM, "START");
        placeProgram(KOR_STANDIN_SIM, "KOR.EXE");
        recording = dir + "/session.korrec";
    }

    // Records a run of START with script; the folder is put back as it was before, and what the session
    // left in CONFIG.DAT is kept in configAfter.
    ProcessResult record(const std::string& script, const std::vector<std::string>& args = {"skip"}) {
        bool hadConfig = fileExists("CONFIG.DAT");
        Bytes configBefore = hadConfig ? readFile("CONFIG.DAT") : Bytes{};
        hostSetVariable("KOR_RECORD", recording.c_str());
        ProcessResult run = runSimProgram("./START", args, script);
        hostUnsetVariable("KOR_RECORD");
        configAfter = fileExists("CONFIG.DAT") ? readFile("CONFIG.DAT") : Bytes{};
        if (hadConfig) {
            writeFile("CONFIG.DAT", configBefore);
        } else {
            std::remove("CONFIG.DAT");
        }
        return run;
    }

    ProcessResult replay(const std::string& path) {
        hostSetVariable("KORSIM_REPLAY", path.c_str());
        ProcessResult run = runSimProgram("./START", {}, "");
        hostUnsetVariable("KORSIM_REPLAY");
        return run;
    }

    TestPictures pictures;
    std::string recording;
    Bytes configAfter;
};

// Options with a redefinition of the controls, the high scores, then Start -> stand-in -> a score -> the
// name entry back in START, and quit.
const char* const fullSession = "key c\nkey 3\nkey 3\nwait 1500\nkey w\nwait 800\nkey z\nwait 800\nkey a\n"
                                "wait 800\nkey d\nwait 800\nkey k\nwait 800\nkey l\nwait 800\npress Esc\n"
                                "wait 400\nrelease Esc\nwait 500\nkey a\nwait 500\nkey Esc\n"
                                "key h\nkey Esc\nkey s\nat 30000\nkey Space\nwait 2000\n"
                                "key e\ntype \"1234\\n\"\ntype \"5\\n\"\ntype \"Ann\\n\"\nkey q\n";

TEST_F(RecordTest, SessionsReplayIdenticallyAcrossTheLaunch) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool firstRun;
        std::string script;
    } cases[] = {
        {"with SKIP", {"skip"}, false, fullSession},
        {"through the title", {}, false, std::string("wait 2000\nkey Space\n") + fullSession},
        // The first run: the self-test asks for a key, its verdict on this folder asks whether to go on.
        {"first run", {"skip"}, true, std::string("key Space\nkey y\n") + fullSession},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.firstRun) {
            std::remove("CONFIG.DAT");
        } else {
            writeDefaultConfig();
        }
        std::remove(recording.c_str());
        // Without recording, for comparison: recording must not change what the program does.
        ProcessResult plain = runSimProgram("./START", c.args, c.script);
        ASSERT_EQ(plain.status, 0) << readRecord(plain, "end.txt");
        Bytes plainConfig = readFile("CONFIG.DAT");
        if (c.firstRun) {
            std::remove("CONFIG.DAT");
        } else {
            writeDefaultConfig();
        }

        ProcessResult recorded = record(c.script, c.args);
        ASSERT_EQ(recorded.status, 0) << readRecord(recorded, "end.txt");
        EXPECT_EQ(readRecord(recorded, "dac.log"), readRecord(plain, "dac.log"));
        EXPECT_EQ(readRecord(recorded, "exec.txt"),
                  "./KOR.EXE\tKOR00000.LVL\n" + programPath("START") + "\t~SC=1234~5\n");
        EXPECT_EQ(configAfter, plainConfig);
        // The redefinition and the new score reached CONFIG.DAT.
        ASSERT_EQ(configAfter.size(), 436u);
        EXPECT_EQ(Bytes(configAfter.begin() + 22, configAfter.begin() + 34),
                  (Bytes{0x11, 0, 0x2C, 0, 0x1E, 0, 0x20, 0, 0x25, 0, 0x26, 0}));

        ProcessResult replayed = replay(recording);
        EXPECT_EQ(replayed.status, 0) << readRecord(replayed, "replay.txt");
        EXPECT_NE(readRecord(replayed, "replay.txt").find("replay: identical ("), std::string::npos)
            << readRecord(replayed, "replay.txt");
        EXPECT_EQ(readFile("CONFIG.DAT"), configAfter);
        EXPECT_EQ(readRecord(replayed, "exec.txt"), readRecord(recorded, "exec.txt"));
        EXPECT_EQ(readRecord(replayed, "dac.log"), readRecord(recorded, "dac.log"));
        EXPECT_EQ(readRecord(replayed, "console.txt"), readRecord(recorded, "console.txt"));
    }
}

TEST_F(RecordTest, AnOrderlyEndReplaysAtThePointTheProgramSawIt) {
    // Closing the window in the options: the screen saves the changed setting on its way out.
    writeDefaultConfig();
    ProcessResult recorded = record("key c\nkey 4\ntype \"+\"\nwait 300\nquit\n");
    ASSERT_EQ(recorded.status, 0);
    ASSERT_NE(configAfter, readFile("CONFIG.DAT"));
    ProcessResult replayed = replay(recording);
    EXPECT_EQ(replayed.status, 0) << readRecord(replayed, "replay.txt");
    EXPECT_NE(readRecord(replayed, "replay.txt").find("replay: identical"), std::string::npos);
    EXPECT_EQ(readFile("CONFIG.DAT"), configAfter);
}

TEST_F(RecordTest, AChangedGameFolderIsNamedAtItsFirstDifference) {
    writeDefaultConfig();
    ProcessResult recorded = record("key h\nkey Esc\nkey q\n");
    ASSERT_EQ(recorded.status, 0);

    struct Case {
        const char* name;
        void (*change)(TestPictures&);
        const char* file;
        const char* difference;
    } cases[] = {
        {"a palette entry", nullptr, "PALETTE.VGA", "(entries 0-255): entry 20 is"},
        {"a picture row", [](TestPictures& p) { std::fill_n(p.menu.pixels.begin() + 200 * 30, 200, 9); },
         "PICS.DAT", "pixels otherwise, the first at ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPictures changed = pictures;
        if (c.change != nullptr) c.change(changed);
        writeStandardData(changed);
        if (c.change == nullptr) {
            Bytes palette = testPaletteFile();
            palette[20 * 3] ^= 0x80;
            writeFile("PALETTE.VGA", palette);
        }
        ProcessResult replayed = replay(recording);
        std::string report = readRecord(replayed, "replay.txt");
        EXPECT_EQ(replayed.status, replayDiffersStatus) << report;
        EXPECT_NE(report.find(std::string(c.file) + " differs"), std::string::npos) << report;
        EXPECT_NE(report.find(c.difference), std::string::npos) << report;
        Bytes recordedSnap = readFramePng(replayed.recordDir + "/replay-recorded.png");
        Bytes replayedSnap = readFramePng(replayed.recordDir + "/replay-replayed.png");
        ASSERT_EQ(recordedSnap.size(), static_cast<size_t>(320 * 200));
        ASSERT_EQ(replayedSnap.size(), recordedSnap.size());
        if (c.change != nullptr) {
            // Both sides of the frame: they differ in the one changed row of the picture only.
            int firstRow = -1, lastRow = -1;
            for (int i = 0; i < 320 * 200; ++i)
                if (recordedSnap[static_cast<size_t>(i)] != replayedSnap[static_cast<size_t>(i)]) {
                    if (firstRow < 0) firstRow = i / 320;
                    lastRow = i / 320;
                }
            EXPECT_GE(firstRow, 0);
            EXPECT_EQ(firstRow, lastRow);
        }
        writeStandardData(pictures);
    }
}

TEST_F(RecordTest, DamagedAndForeignRecordingsEndWithStatusTwo) {
    writeDefaultConfig();
    ASSERT_EQ(record(DamageSessionScript).status, 0);
    Bytes sound = readFile(recording);
    ASSERT_GT(sound.size(), 100u);

    struct Case {
        Damage damage;
        const char* message;
    } cases[] = {
        {Damage::empty, "is not a session recording"},
        {Damage::foreign, "is not a session recording"},
        {Damage::anotherVersion, "format version 9"},
        {Damage::cutInHeader, "is not a session recording"},
    };
    std::string path = dir + "/damaged.korrec";
    for (const Case& c : cases) {
        SCOPED_TRACE(damageName(c.damage));
        writeFile(path, damagedRecording(sound, c.damage));
        ProcessResult run = replay(path);
        EXPECT_EQ(run.status, replayDamagedStatus);
        EXPECT_NE(readRecord(run, "replay.txt").find(c.message), std::string::npos)
            << readRecord(run, "replay.txt");
        // The refused replay still ends the run in order, with its exit record.
        EXPECT_NE(readRecord(run, "exit.txt").find("status=" + std::to_string(replayDamagedStatus) + " "),
                  std::string::npos)
            << readRecord(run, "exit.txt");
    }

    // Damage at random bytes, and cuts at random lengths: the replay either still matches up to where
    // the damage shows, or reports it; it never crashes (the sanitizer builds run this too).
    std::mt19937 random(15);
    for (int trial = 0; trial < 24; ++trial) {
        Bytes damaged = sound;
        std::uniform_int_distribution<size_t> at(8, damaged.size() - 1);
        if (trial % 4 == 3) {
            damaged.resize(at(random));
        } else {
            for (int i = 0; i <= trial % 3; ++i)
                damaged[at(random)] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        writeFile(path, damaged);
        writeDefaultConfig();
        ProcessResult run = replay(path);
        EXPECT_TRUE(run.status == 0 || run.status == replayDamagedStatus || run.status == replayDiffersStatus)
            << "trial " << trial << ": status " << run.status;
    }
}

TEST(RecordReader, DamageAnywhereIsReportedNotFatal) {
    // A small recording made by hand-free means: the reader's own walk over each damaged copy must end,
    // with or without an error, for every kind of damage.
    std::string folder = makeTemporaryFolder("kor-record-reader");
    ASSERT_NE(folder, "");
    // An empty segment stream is not a recording this build wrote, but it must still be read safely.
    Bytes base = {'K', 'O', 'R', 'R', 'E', 'C', 1, 0};
    Bytes body = {'S', 0, 0, 0, 0, 0, 'W', 2, 2, 10, 'K', 0x3C, 0, 'Z', 0};
    // zlib's stored block: no compression, so every byte of the body can be damaged on its own.
    Bytes stream = {
        0x78, 0x01, 0x01, static_cast<uint8_t>(body.size()), 0, static_cast<uint8_t>(~body.size()), 0xFF};
    stream.insert(stream.end(), body.begin(), body.end());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : body) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    uint32_t adler = b << 16 | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<uint8_t>(adler >> shift));
    base.insert(base.end(), stream.begin(), stream.end());
    std::string file = folder + "/r.korrec";
    {
        writeFile(file, base);
        RecordReader reader;
        ASSERT_TRUE(reader.open(file));
        RecordEvent event;
        std::vector<RecordTag> tags;
        while (reader.next(event))
            tags.push_back(event.tag);
        EXPECT_EQ(reader.error(), "");
        EXPECT_EQ(tags, (std::vector<RecordTag>{RecordTag::segment, RecordTag::wait, RecordTag::key,
                                                RecordTag::exit}));
    }
    std::mt19937 random(7);
    for (size_t at = 8; at < base.size(); ++at) {
        for (int trial = 0; trial < 8; ++trial) {
            Bytes damaged = base;
            damaged[at] = static_cast<uint8_t>(random());
            writeFile(file, damaged);
            RecordReader reader;
            if (!reader.open(file)) continue;
            RecordEvent event;
            int events = 0;
            while (reader.next(event) && events < 1000)
                ++events;
            EXPECT_LT(events, 1000);
        }
    }
    std::filesystem::remove_all(folder);
}

TEST_F(RecordTest, AutomaticRecordingKeepsTheNewestFiveSessions) {
    writeDefaultConfig();
    std::string state = dir + "/state";
    std::string sessions = state + "/korvanthelm/sessions";
    std::filesystem::create_directories(sessions);
    for (int day = 1; day <= 6; ++day)
        writeText(sessions + "/session-2000010" + std::to_string(day) + "-120000-1.korrec", "old");
    writeText(sessions + "/notes.txt", "not a session");
    hostSetVariable("XDG_STATE_HOME", state.c_str());
    hostSetVariable("KOR_RECORD", "auto");
    ProcessResult run = runSimProgram("./START", {"skip"}, "key q\n");
    hostUnsetVariable("KOR_RECORD");
    hostUnsetVariable("XDG_STATE_HOME");
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sessions))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 6u); // five sessions and the other file
    EXPECT_EQ(names[0], "notes.txt");
    EXPECT_EQ(names[1], "session-20000103-120000-1.korrec");
    EXPECT_EQ(names[4], "session-20000106-120000-1.korrec");
    RecordReader reader; // the newest is this run's, a sound recording
    ASSERT_TRUE(reader.open(sessions + "/" + names[5])) << reader.error();
    RecordEvent event;
    while (reader.next(event)) {
    }
    EXPECT_EQ(reader.error(), "");
    EXPECT_EQ(event.tag, RecordTag::exit);
}

std::string runTool(const std::string& arguments, int* status) {
    std::string out =
        (std::filesystem::temp_directory_path() / ("kortool-replay-" + std::to_string(getpid()))).string();
    int raw = std::system((std::string(KOR_KORTOOL) + " " + arguments + " >" + out + " 2>&1").c_str());
    *status = exitStatusOf(raw);
    Bytes bytes = readFile(out);
    std::remove(out.c_str());
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(RecordTest, KortoolListsARecordingAndTurnsItIntoAScript) {
    writeDefaultConfig();
    const std::string script = std::string("key s\nat 3000\nkey Space\nwait 2000\n") +
                               "key e\ntype \"1234\\n\"\ntype \"5\\n\"\ntype \"Ann\\n\"\nkey q\n";
    ProcessResult recorded = record(script);
    ASSERT_EQ(recorded.status, 0);

    int status = 0;
    std::string shown = runTool("replay show " + recording, &status);
    EXPECT_EQ(status, 0) << shown;
    const std::string start = hostProgramName("START");
    for (const std::string& expected :
         {"format version " + std::to_string(recordFormatVersion),
          "-- program run 1: run \"" + start + "\" \"skip\"",
          std::string("-- program run 2: run \"KOR.EXE\" \"KOR00000.LVL\""),
          "-- program run 3: run \"" + start + "\" \"~SC=1234~5\"", std::string("key byte 1f"),
          std::string("exec \"KOR.EXE\" \"KOR00000.LVL\""), std::string("DAC upload 256 entries from 0"),
          std::string("file written CONFIG.DAT, 436 bytes"), std::string("exit status 0"),
          // The simulator's text screen shows standard output (the closing lines).
          std::string("standard output goes to the screen"), std::string("3 program runs")})
        EXPECT_NE(shown.find(expected), std::string::npos) << expected;

    // The script of the recording, run as an ordinary script, makes the same launch and the same scores.
    std::string converted = runTool("replay script " + recording, &status);
    EXPECT_EQ(status, 0) << converted;
    ProcessResult rerun = runSimProgram("./START", {"skip"}, converted);
    EXPECT_EQ(rerun.status, 0) << readRecord(rerun, "end.txt");
    EXPECT_EQ(readRecord(rerun, "exec.txt"), readRecord(recorded, "exec.txt"));
    EXPECT_EQ(readFile("CONFIG.DAT"), configAfter);

    writeFile("bad.korrec", Bytes{'K', 'O', 'R', 'R', 'E', 'C', 1, 0, 0x78, 0x01, 0x07, 0, 0});
    std::string refused = runTool("replay show bad.korrec", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(refused.find("kortool: "), std::string::npos) << refused;
    EXPECT_NE(refused.find("damaged"), std::string::npos) << refused;
}

} // namespace
