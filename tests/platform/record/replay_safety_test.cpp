// A recording is another's file: crafted, damaged and cut-short recordings are refused or reported as such
// (never as a difference of the program, never by a crash or a hang), a replay writes nothing outside its
// folder and no program, a recording that cannot be written is said at once, and the automatic sessions
// folder removes only the recorder's own older sessions. The crafted files are in recordings/, each made
// from a real session with one event changed.
#include "platform/host/host.h"
#include "platform/record/format.h"
#include "platform/sim/replay.h"
#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The output (both streams, or standard error alone) and status of a shell command.
std::string runShell(const std::string& command, int* status, bool errorsOnly = false) {
    std::string out =
        (fs::temp_directory_path() / ("kor-replay-safety-" + std::to_string(getpid()))).string();
    int raw =
        std::system((command + (errorsOnly ? " 2>" + out + " >/dev/null" : " >" + out + " 2>&1")).c_str());
    *status = exitStatusOf(raw);
    Bytes bytes = readFile(out);
    std::remove(out.c_str());
    return std::string(bytes.begin(), bytes.end());
}

// Everything below folder (names, kinds, sizes, modes, contents), to see that nothing changed.
std::string listing(const fs::path& folder) {
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        lstat(entry.path().c_str(), &info);
        std::ostringstream line;
        line << fs::relative(entry.path(), folder).string() << ' ' << info.st_mode << ' ' << info.st_size;
        if (S_ISREG(info.st_mode)) {
            Bytes bytes = readFile(entry.path().string());
            line << ' ' << recordHash(bytes.data(), bytes.size());
        }
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The demo set in dir/game with a new CONFIG.DAT, its programs (START-sim, KOR-sim.EXE) included, and a
// file beside the folder that a recording might aim at.
class ReplaySafetyTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        game = dir + "/game";
        fs::create_directory(game);
        for (const fs::directory_entry& entry : fs::directory_iterator(KOR_DEMO_DIR))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), game + "/" + entry.path().filename().string());
        fs::current_path(game);
        int status = 0;
        std::string out = runShell(std::string(KOR_KORTOOL) + " config new CONFIG.DAT", &status);
        ASSERT_EQ(status, 0) << out;
        writeText(dir + "/victim.txt", "precious");
    }

    ProcessResult replay(const std::string& path) {
        hostSetVariable("KORSIM_REPLAY", path.c_str());
        ProcessResult run = runSimProgram("./START-sim", {}, "");
        hostUnsetVariable("KORSIM_REPLAY");
        return run;
    }

    ProcessResult record(const std::string& path, const std::string& script) {
        hostSetVariable("KOR_RECORD", path.c_str());
        ProcessResult run = runSimProgram("./START-sim", {"skip"}, script);
        hostUnsetVariable("KOR_RECORD");
        return run;
    }

    std::string game;
};

std::string recordingOf(const char* name) {
    return std::string(KOR_TEST_RECORDINGS) + "/" + name;
}

TEST_F(ReplaySafetyTest, CraftedRecordingsAreRefusedAndNothingOutsideTheFolderChanges) {
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"traverse.korrec", "a file of the game folder named \"../victim.txt\""},
        {"replay-exec.korrec", "a file of the game folder named \"KOR-sim.EXE\""},
        {"overwrite-exe.korrec", "a file of the game folder named \"KOR.EXE\""},
        {"dac-oob.korrec", "a DAC upload's range"},
        {"dac-smash.korrec", "a DAC upload's range"},
        {"hang.korrec", "a run of waits"},
        {"negative-clock.korrec", "the start clock of a run"},
        {"double-free-fuzz.korrec", "a file's contents"},
    };
    const std::string before = listing(dir);
    char out[] = "/tmp/kor-replay-out-XXXXXX"; // the replay's report, outside the folders compared
    ASSERT_NE(mkdtemp(out), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A bound on the run, should a replay spin (as one of these once did): it ends within milliseconds.
        int status = 0;
        runShell("KORSIM_OUT=" + std::string(out) + " KORSIM_REPLAY=" + recordingOf(c.file) +
                     " timeout 60 ./START-sim",
                 &status);
        Bytes bytes = readFile(std::string(out) + "/replay.txt");
        std::string report(bytes.begin(), bytes.end());
        fs::remove_all(std::string(out) + "/replay.txt");
        EXPECT_EQ(status, replayDamagedStatus) << report;
        EXPECT_NE(report.find(std::string("the recording is damaged (") + c.reason), std::string::npos)
            << report;
        EXPECT_EQ(listing(dir), before);

        // kortool reads the same way and says why once: no usage hint, no "Runtime error".
        for (const char* command : {"show", "script"}) {
            int status = 0;
            std::string out = runShell(
                std::string(KOR_KORTOOL) + " replay " + command + " " + recordingOf(c.file), &status, true);
            EXPECT_EQ(status, 2) << command << ": " << out;
            EXPECT_EQ(out.rfind("kortool: " + recordingOf(c.file) + ": the recording is damaged (", 0), 0u)
                << command << ": " << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << command << ": " << out;
        }
    }
    fs::remove_all(out);
}

TEST_F(ReplaySafetyTest, CutShortRecordingsReplayUpToTheCutAndEndWithStatusTwo) {
    // A session killed at a write, and one cut a little before its end: both match up to the cut.
    for (const char* file : {"killed-session-23.korrec", "cut-menuq-double-free.korrec"}) {
        SCOPED_TRACE(file);
        ProcessResult run = replay(recordingOf(file));
        std::string report = readRecord(run, "replay.txt");
        EXPECT_EQ(run.status, replayDamagedStatus) << report;
        EXPECT_NE(report.find("replay: identical up to frame "), std::string::npos) << report;
        EXPECT_NE(report.find("where the recording was cut short"), std::string::npos) << report;
        EXPECT_EQ(report.find("replay: differs"), std::string::npos) << report;
        int status = 0;
        std::string shown = runShell(std::string(KOR_KORTOOL) + " replay show " + recordingOf(file), &status);
        EXPECT_EQ(status, 0) << shown;
        EXPECT_NE(shown.find("the recording was cut short"), std::string::npos);
    }
}

TEST_F(ReplaySafetyTest, EveryPrefixOfARecordingReadsAsCutShort) {
    // What a kill at any point leaves: the header, then any part of the compressed stream (every length
    // near the start and the end, every 61st between).
    const std::string path = dir + "/session.korrec";
    ASSERT_EQ(record(path, "key h\nkey Esc\nkey q\n").status, 0);
    const Bytes whole = readFile(path);
    const std::string cut = dir + "/cut.korrec";
    for (size_t length = 8; length < whole.size();
         length += length < 400 || length + 400 > whole.size() ? 1 : 61) {
        writeFile(cut, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        RecordReader reader;
        ASSERT_TRUE(reader.open(cut));
        RecordEvent event;
        while (reader.next(event)) {
        }
        ASSERT_EQ(reader.error(), "") << "cut at " << length;
        ASSERT_TRUE(reader.cutShort()) << "cut at " << length;
    }
    // The replay of a few of them: identical up to the cut, status 2; CONFIG.DAT is put back each time.
    const Bytes config = readFile("CONFIG.DAT");
    for (size_t length : {size_t{8}, whole.size() / 3, whole.size() / 2, whole.size() - 30}) {
        SCOPED_TRACE(length);
        writeFile(cut, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        writeFile("CONFIG.DAT", config);
        ProcessResult run = replay(cut);
        std::string report = readRecord(run, "replay.txt");
        EXPECT_EQ(run.status, replayDamagedStatus) << report;
        EXPECT_NE(report.find("cut short"), std::string::npos) << report;
        EXPECT_EQ(report.find("replay: differs"), std::string::npos) << report;
    }
}

TEST_F(ReplaySafetyTest, DamageIsReportedBeforeTheRunNotAsADifference) {
    const std::string path = dir + "/session.korrec";
    ASSERT_EQ(record(path, "key h\nkey Esc\nkey c\nkey 1\ntype \"+\"\nkey Esc\nkey q\n").status, 0);
    const Bytes sound = readFile(path);
    const Bytes config = readFile("CONFIG.DAT");
    const std::string damaged = dir + "/damaged.korrec";
    for (int tenth = 1; tenth <= 9; ++tenth) {
        SCOPED_TRACE(tenth);
        Bytes bytes = sound;
        bytes[8 + (bytes.size() - 8) * static_cast<size_t>(tenth) / 10] ^= 0x10;
        writeFile(damaged, bytes);
        writeFile("CONFIG.DAT", config);
        ProcessResult run = replay(damaged);
        std::string report = readRecord(run, "replay.txt");
        EXPECT_EQ(run.status, replayDamagedStatus) << report;
        EXPECT_NE(report.find("damaged"), std::string::npos) << report;
        EXPECT_FALSE(fileExists(run.recordDir + "/replay-recorded.png")) << "the run started: " << report;
    }
}

TEST_F(ReplaySafetyTest, AFileWriteThatDiffersAtTheEndIsADifferenceNotACrash) {
    // A session at the menu, quit with q: the quit writes CONFIG.DAT while every file is being closed. A
    // folder whose CONFIG.DAT holds other scores makes that write the first difference.
    ASSERT_EQ(
        runSimProgram("./START-sim", {"~SC=5000~2"}, "type \"OTHER\"\nkey Enter\nkey Space\nkey q\n").status,
        0);
    ProcessResult run = replay(recordingOf("double-free-menuq.korrec"));
    std::string report = readRecord(run, "replay.txt");
    EXPECT_EQ(run.status, replayDiffersStatus) << report;
    EXPECT_NE(report.find("file write 1: CONFIG.DAT"), std::string::npos) << report;
}

TEST_F(ReplaySafetyTest, AReplayLaysDownOnlyNewDataFilesAndFollowsNoLink) {
    const std::string path = dir + "/session.korrec";
    ASSERT_EQ(record(path, "key q\n").status, 0);
    const Bytes config = readFile("CONFIG.DAT");
    struct Case {
        const char* name;
        void (*plant)(const std::string& dir);
        const char* note;
        bool written; // CONFIG.DAT laid down from the recording
    } cases[] = {
        {"missing", [](const std::string&) {}, "CONFIG.DAT was missing: written from the recording", true},
        {"a dangling link",
         [](const std::string& dir) { fs::create_symlink(dir + "/outside.dat", "CONFIG.DAT"); },
         "CONFIG.DAT is missing (something else of that name is here: left alone)", false},
        {"a folder of another case", [](const std::string&) { fs::create_directory("config.dat"); },
         "CONFIG.DAT is missing (something else of that name is here: left alone)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("CONFIG.DAT");
        fs::remove_all("config.dat");
        c.plant(dir);
        ProcessResult run = replay(path);
        std::string report = readRecord(run, "replay.txt");
        EXPECT_NE(report.find(c.note), std::string::npos) << report;
        EXPECT_FALSE(fs::exists(dir + "/outside.dat"));
        if (c.written) {
            EXPECT_EQ(run.status, 0) << report;
            struct stat info {};
            ASSERT_EQ(lstat("CONFIG.DAT", &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 0111, 0u);
            EXPECT_EQ(readFile("CONFIG.DAT"), config);
        }
    }
}

TEST_F(ReplaySafetyTest, ARecordingThatCannotBeWrittenIsSaidAtOnce) {
    writeText(dir + "/q.txt", "key q\n");
    int status = 0;
    std::string out =
        runShell("KOR_RECORD=/dev/full KORSIM_SCRIPT=" + dir + "/q.txt ./START-sim skip", &status, true);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(
        out.find("kor: cannot write the recording /dev/full (No space left on device); the session goes on "
                 "unrecorded\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST_F(ReplaySafetyTest, AutomaticSessionsRemoveOnlyTheRecordersOwnOlderFiles) {
    const std::string sessions = dir + "/state/korvanthelm/sessions";
    fs::create_directories(sessions);
    // The player's own files of a like name, a folder and a link of the recorder's pattern, and five older
    // sessions whose names (written in a zone ahead of this one) sort after the new session's.
    const std::vector<std::string> theirs = {"session-a.korrec", "session-mine-important.korrec",
                                             "session-2000-01-01.korrec", "session-20000101-120000-x.korrec"};
    for (const std::string& name : theirs)
        writeText(sessions + "/" + name, "the player's");
    fs::create_directory(sessions + "/session-20000101-120000-1.korrec");
    fs::create_symlink(dir + "/victim.txt", sessions + "/session-20000101-120000-2.korrec");
    for (int i = 0; i < 5; ++i) {
        std::string name = sessions + "/session-2999010" + std::to_string(i + 1) + "-120000-1.korrec";
        writeText(name, "old");
        struct timeval times[2] = {{946684800 + i * 60, 0}, {946684800 + i * 60, 0}};
        utimes(name.c_str(), times);
    }
    hostSetVariable("XDG_STATE_HOME", (dir + "/state").c_str());
    ASSERT_EQ(record("auto", "key q\n").status, 0);
    hostUnsetVariable("XDG_STATE_HOME");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(sessions))
        names.push_back(entry.path().filename().string());
    for (const std::string& name : theirs)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_TRUE(fs::is_directory(sessions + "/session-20000101-120000-1.korrec"));
    EXPECT_TRUE(fs::is_symlink(sessions + "/session-20000101-120000-2.korrec"));
    EXPECT_EQ(readFile(dir + "/victim.txt"), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    // The oldest by time written went; the four others and the new session stay.
    EXPECT_FALSE(fs::exists(sessions + "/session-29990101-120000-1.korrec"));
    for (int i = 2; i <= 5; ++i)
        EXPECT_TRUE(fs::exists(sessions + "/session-2999010" + std::to_string(i) + "-120000-1.korrec")) << i;
    std::vector<std::string> recorded; // what is left once the known names are taken away
    for (const std::string& name : names)
        if (std::find(theirs.begin(), theirs.end(), name) == theirs.end() &&
            name.rfind("session-2999", 0) != 0 && name.rfind("session-20000101-", 0) != 0)
            recorded.push_back(name);
    ASSERT_EQ(recorded.size(), 1u);
    RecordReader reader;
    ASSERT_TRUE(reader.open(sessions + "/" + recorded[0])) << reader.error();
    RecordEvent event;
    while (reader.next(event)) {
    }
    EXPECT_EQ(reader.error(), "");
    EXPECT_EQ(event.tag, RecordTag::exit);
}

} // namespace
