// korexport on a session recorded on the simulator through the first-run check, the menu, a launch of the
// stand-in game and the return with a score: the lossless video and the animated PNG, decoded with
// FFmpeg's own programs, show at every change of the screen the simulator's snap of that moment scaled to
// the output's size, at the recorded frame's time; a damaged or foreign recording and an output that cannot
// be written leave nothing behind.
#include "platform/display.h"
#include "platform/pc/textscreen.h"
#include "platform/record/format.h"
#include "platform/record/playback.h"
#include "support/recording_writer.h"
#include "support/test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <png.h>
#include <sstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double frameUs = 1e6 / frameRateHz;

struct RgbPicture {
    int width = 0;
    int height = 0;
    Bytes pixels; // red, green, blue, row by row
    bool operator==(const RgbPicture&) const = default;
};

RgbPicture readPngAsRgb(const std::string& path) {
    RgbPicture picture;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_ALPHA | PNG_TRANSFORM_STRIP_16,
                     nullptr);
        picture.width = static_cast<int>(png_get_image_width(png, info));
        picture.height = static_cast<int>(png_get_image_height(png, info));
        png_bytepp rows = png_get_rows(png, info);
        for (int y = 0; y < picture.height; ++y)
            picture.pixels.insert(picture.pixels.end(), rows[y], rows[y] + picture.width * 3);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
}

// The window's aspect scaling: each pixel of the output takes the source pixel under its position.
RgbPicture scaled(const RgbPicture& source, int width, int height) {
    RgbPicture out{width, height, Bytes(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sx = x * source.width / width, sy = y * source.height / height;
            for (int c = 0; c < 3; ++c)
                out.pixels[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    source.pixels[(static_cast<size_t>(sy) * source.width + sx) * 3 + c];
        }
    return out;
}

struct Outcome {
    int status = -1;
    std::string output; // standard output and standard error
};

// Runs a command line through the shell, its output kept.
Outcome runShell(const std::string& command) {
    Outcome run;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string shellQuoted(const std::string& text) {
    return "'" + text + "'";
}

Outcome korexport(const std::string& arguments) {
    return runShell(std::string(KOR_EXPORT) + " " + arguments);
}

std::string textOf(const std::string& path) {
    Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// korexport under a file-size limit of bytes with SIGXFSZ at its default, as a shell's ulimit -f leaves it.
Outcome korexportSizeLimited(const std::string& arguments, uint64_t bytes) {
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
        std::string command = std::string(KOR_EXPORT) + " " + arguments + " >korexport.log 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::FILE* log = std::fopen("korexport.log", "rb");
    char buffer[4096];
    for (size_t got; log != nullptr && (got = std::fread(buffer, 1, sizeof buffer, log)) > 0;)
        run.output.append(buffer, got);
    if (log != nullptr) std::fclose(log);
    std::remove("korexport.log");
    return run;
}

// A session of one program run, written as the recorder would: a graphics picture, then held for holdUs,
// then the end. With text, the text screen is what is held, a line on it (a question left open) and its
// cursor blinking through the hold.
Bytes heldSession(int64_t holdUs, bool text = true) {
    RecordingWriter writer;
    Bytes changed(screenBytes, 0);
    changed[0] = 1;
    writer.begin("START", 0);
    writer.event(RecordTag::display, {1});
    writer.event(RecordTag::dac, {1, 1}, {63, 0, 0});
    writer.event(RecordTag::shown, {0, 0, 1}, changed); // shown at once, in display frame 0
    writer.event(RecordTag::wait, {static_cast<int64_t>(RecordedWait::delay), 1, 100'000});
    if (text) {
        writer.event(RecordTag::output, {});
        writer.text("Quit?");
    }
    writer.event(RecordTag::wait, {static_cast<int64_t>(RecordedWait::keyRead), 0, holdUs});
    writer.event(RecordTag::exit, {0});
    writer.end();
    return writer.file;
}

// A picture's pixels as one number, so that a clip of hundreds of frames need not be held.
size_t pixelHash(const RgbPicture& picture) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(picture.pixels.data()), picture.pixels.size()));
}

// A video or animated PNG decoded by FFmpeg: every frame as it is shown (its pixels' hash), with its start in
// seconds, and the last frame itself.
struct Decoded {
    std::vector<double> starts;
    std::vector<size_t> frames;
    RgbPicture last;
    double duration = 0;
};

Decoded decode(const std::string& path, int width, int height) {
    Decoded decoded;
    Outcome times = runShell(std::string(KOR_FFPROBE) +
                             " -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time"
                             " -of csv=p=0 " +
                             shellQuoted(path));
    EXPECT_EQ(times.status, 0) << times.output;
    std::istringstream lines(times.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) decoded.starts.push_back(std::stod(line));
    Outcome length = runShell(std::string(KOR_FFPROBE) +
                              " -v error -show_entries format=duration -of csv=p=0 " + shellQuoted(path));
    decoded.duration = std::atof(length.output.c_str());
    std::FILE* pipe = popen((std::string(KOR_FFMPEG) + " -v error -i " + shellQuoted(path) +
                             " -f rawvideo -pix_fmt rgb24 -fps_mode passthrough -enc_time_base 1:100000 -")
                                .c_str(),
                            "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return decoded;
    RgbPicture frame{width, height, Bytes(static_cast<size_t>(width) * height * 3)};
    while (std::fread(frame.pixels.data(), 1, frame.pixels.size(), pipe) == frame.pixels.size()) {
        decoded.frames.push_back(pixelHash(frame));
        decoded.last = frame;
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(decoded.frames.size(), decoded.starts.size());
    return decoded;
}

// The files in folder whose names begin with prefix (the output and its temporary names).
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) || name.starts_with("." + prefix)) names.push_back(name);
    }
    return names;
}

// A snap the script takes, and the time it is taken at (ms of the session), or -1 when it waits for the
// program to wait for input.
struct Snap {
    const char* name;
    bool text;
    int atMs;
};

// The first run with the check of the folder, the menu, Start with its briefing, the stand-in, the score
// back in START, its name entry and the table, quit. Timed snaps fall in the middle of what is on show; the
// stand-in's and the name entry's come when the program next waits for a key. The simulator's text snap
// always draws the cursor, which blinks 8 frames on and 8 off: the text snaps fall in frames it is on.
const Snap Snaps[] = {
    {"check", true, 500},   {"verdict", true, 1400}, {"fading", false, 1700}, {"menu", false, 3000},
    {"standin", false, -1}, {"name", false, -1},     {"scores", false, -1},
};
const char* const Script =
    "at 500\ntextsnap check\nat 800\nkey Space\nat 1400\ntextsnap verdict\nat 1600\nkey y\n"
    "at 1700\nsnap fading\nat 3000\nsnap menu\nkey s\nat 5000\nkey Space\nwait 1500\n"
    "snap standin\nkey e\ntype \"1234\\n\"\ntype \"5\\n\"\nwait 1500\nsnap name\n"
    "type \"Ann\\n\"\nwait 1500\nsnap scores\nwait 1000\nkey q\n";

class ExportTest : public GameDirTest {
  protected:
    static void SetUpTestSuite() {
        // One recording for the suite: made in a game folder of its own, kept while the suite runs.
        char pattern[] = "/tmp/kor-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suiteDir = pattern;
        std::string previous = std::filesystem::current_path().string();
        std::filesystem::current_path(suiteDir);
        makeGameFolder();
        setenv("KOR_RECORD", (suiteDir + "/session.korrec").c_str(), 1);
        ProcessResult run = runSimProgram("./START", {"skip"}, Script);
        unsetenv("KOR_RECORD");
        std::filesystem::current_path(previous);
        ASSERT_EQ(run.status, 0) << readRecord(run, "end.txt");
        ASSERT_EQ(readRecord(run, "exec.txt"), "./KOR.EXE\tKOR00000.LVL\n./START\t~SC=1234~5\n");
        snapDir = suiteDir + "/snaps";
        std::filesystem::copy(run.recordDir, snapDir);
    }
    // The session's game folder, in the current folder.
    static void makeGameFolder() {
        writeStandardData();
        writeFile("KOR00000.LVL", Bytes(91, 0));
        std::filesystem::create_symlink(KOR_START_SIM, "START");
        std::filesystem::create_symlink(KOR_STANDIN_SIM, "KOR.EXE");
    }
    void SetUp() override {
        GameDirTest::SetUp();
        if (std::string(KOR_FFMPEG).empty() || std::string(KOR_FFPROBE).empty())
            GTEST_SKIP() << "FFmpeg's ffmpeg and ffprobe are needed to decode the exports";
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(suiteDir, ignored);
    }
    static std::string recording() { return suiteDir + "/session.korrec"; }

    // The recorded frame changes of every program run, as times of the session in microseconds.
    static std::vector<double> recordedFrameTimes() {
        std::vector<double> times;
        RecordReader reader;
        EXPECT_TRUE(reader.open(recording())) << reader.error();
        RecordEvent event;
        int64_t firstClock = -1;
        while (reader.next(event)) {
            if (event.tag == RecordTag::segment && firstClock < 0) firstClock = event.n[0];
            // The simulator's clock runs on across the launches: one session clock for all three runs.
            // A frame shown with a change (or a changed frame, in the first format) is a change.
            bool shown = event.tag == RecordTag::shown && event.n[2] != 0;
            if (event.tag == RecordTag::frame || shown)
                times.push_back(static_cast<double>(displayFrameStartUs(static_cast<uint64_t>(event.n[0])) +
                                                    (shown ? event.n[1] : 0) - firstClock));
        }
        EXPECT_FALSE(times.empty());
        EXPECT_EQ(reader.error(), "");
        EXPECT_EQ(reader.segmentsSeen(), 3);
        return times;
    }

    // Every recorded frame change starts a decoded frame within one frame of its time; every snap is a
    // decoded frame, in the order taken, on show within one frame of the snap's time when it was timed; a
    // snap of a picture the format passes over (passedOver, or none) is left out.
    static void expectShowsTheSession(const Decoded& decoded, int width, int height, bool everyChange,
                                      const std::string& passedOver = "") {
        ASSERT_FALSE(decoded.frames.empty());
        if (everyChange) {
            for (double at : recordedFrameTimes()) {
                bool found = std::any_of(decoded.starts.begin(), decoded.starts.end(),
                                         [&](double start) { return std::abs(start * 1e6 - at) <= frameUs; });
                EXPECT_TRUE(found) << "no frame starts within one frame of the change at " << at / 1e6
                                   << " s";
            }
        }
        size_t from = 0;
        for (const Snap& snap : Snaps) {
            SCOPED_TRACE(snap.name);
            if (snap.name == passedOver) continue;
            RgbPicture picture = readPngAsRgb(snapDir + "/" + snap.name + ".png");
            ASSERT_FALSE(picture.pixels.empty());
            size_t expected = pixelHash(scaled(picture, width, height));
            // A timed snap: a frame on show within one frame of its time; an untimed one: the next frame that
            // shows it (a blinking cursor shows the same picture again and again).
            auto fits = [&](size_t i) {
                if (decoded.frames[i] != expected) return false;
                if (snap.atMs < 0) return true;
                double shownFrom = decoded.starts[i] * 1e6;
                double shownUntil =
                    i + 1 < decoded.starts.size() ? decoded.starts[i + 1] * 1e6 : decoded.duration * 1e6;
                return shownFrom <= snap.atMs * 1e3 + frameUs && shownUntil >= snap.atMs * 1e3 - frameUs;
            };
            size_t found = from;
            while (found < decoded.frames.size() && !fits(found))
                ++found;
            ASSERT_LT(found, decoded.frames.size())
                << "no frame from number " << from << " on shows the snap";
            from = found;
        }
    }

    static std::string suiteDir;
    static std::string snapDir;
};
std::string ExportTest::suiteDir;
std::string ExportTest::snapDir;

TEST_F(ExportTest, LosslessVideoAndAnimatedPngShowTheSnapsAtTheirTimes) {
    struct Case {
        const char* name;
        const char* size;
        int width, height;
        bool everyChange; // false where pictures that look the same are one frame (the animated PNG)
        const char* passedOver;
    } cases[] = {
        {"clip.mkv", "", 960, 720, true, ""},
        {"clip.apng", "--size 320x200", 320, 200, false, ""},
        // At most one picture in 20 ms: some steps of a fade are passed over, the snap's among them.
        {"clip.gif", "--size 320x200", 320, 200, false, "fading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = dir + "/" + c.name;
        Outcome run = korexport(shellQuoted(recording()) + " -o " + shellQuoted(out) + " " + c.size);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(" frames, "), std::string::npos) << run.output;
        expectShowsTheSession(decode(out, c.width, c.height), c.width, c.height, c.everyChange, c.passedOver);
        EXPECT_EQ(filesStartingWith(dir, c.name), std::vector<std::string>{c.name});
    }
}

TEST_F(ExportTest, FramesFolderListsEveryProgramRunAndMatchesTheVideo) {
    Outcome video = korexport(shellQuoted(recording()) + " -o clip.mkv");
    ASSERT_EQ(video.status, 0) << video.output;
    Decoded decoded = decode(dir + "/clip.mkv", 960, 720);
    Outcome frames = korexport(shellQuoted(recording()) + " -o frames/");
    ASSERT_EQ(frames.status, 0) << frames.output;
    Bytes listed = readFile("frames/frames.txt");
    std::istringstream list(std::string(listed.begin(), listed.end()));
    std::vector<std::string> programs;
    size_t count = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.starts_with("#")) continue;
        std::istringstream fields(line);
        std::string name, program;
        double start = 0, duration = 0, sessionStart = 0;
        int run = 0;
        fields >> name >> start >> duration >> sessionStart >> run >> program;
        ASSERT_LT(count, decoded.frames.size());
        SCOPED_TRACE(name);
        // Indexed, with the picture's own colours: the same pixels as the video's frame at the same time.
        EXPECT_EQ(pixelHash(readPngAsRgb("frames/" + name)), decoded.frames[count]);
        // The video has one picture a display frame: a picture shown within a frame starts with it.
        EXPECT_GE(start, decoded.starts[count] - 0.001);
        EXPECT_LT(start, decoded.starts[count] + frameUs / 1e6);
        EXPECT_GT(duration, 0);
        EXPECT_GE(run, 1);
        if (programs.size() < static_cast<size_t>(run)) programs.push_back(program);
        ++count;
    }
    EXPECT_EQ(count, decoded.frames.size());
    EXPECT_EQ(programs, (std::vector<std::string>{"START", "KOR.EXE", "START"}));
}

std::string readText(const std::string& path) {
    Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// What the simulator showed of the graphics screen (its shown.txt), as changes by display frame: the
// checksum of the picture shown from that frame on, or none from the frame the text screen came back in.
std::map<uint64_t, std::optional<uint32_t>> simulatorShown(const std::string& folder) {
    std::map<uint64_t, std::optional<uint32_t>> shown;
    std::istringstream lines(readText(folder + "/shown.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        if (first == "text")
            shown[std::stoull(second)] = std::nullopt;
        else
            shown[std::stoull(first)] = static_cast<uint32_t>(std::stoul(second, nullptr, 16));
    }
    return shown;
}

// The pictures of a recording's shown frames (V): display frame, time into it and frame checksum.
std::vector<std::array<int64_t, 3>> recordedPictures(const std::string& path) {
    std::vector<std::array<int64_t, 3>> pictures;
    RecordReader reader;
    EXPECT_TRUE(reader.open(path)) << reader.error();
    RecordEvent event;
    while (reader.next(event))
        if (event.tag == RecordTag::shown)
            pictures.push_back({event.n[0], event.n[1], recordHash(event.data.data(), event.data.size())});
    return pictures;
}

TEST_F(ExportTest, EveryDisplayFrameOfTheClipIsWhatTheSimulatorShowed) {
    // At 320x200 the clip's pictures are the screen's own pixels: each display frame of the session, the
    // launch and the name entry's blinking cursor among them, against the simulator's picture of that frame.
    Outcome frames = korexport(shellQuoted(recording()) + " -o shown/ --size 320x200");
    ASSERT_EQ(frames.status, 0) << frames.output;
    std::vector<std::pair<int64_t, uint32_t>> clip; // session time, checksum of the RGB pixels
    std::istringstream list(readText("shown/frames.txt"));
    for (std::string line; std::getline(list, line);) {
        if (line.starts_with("#")) continue;
        std::istringstream fields(line);
        std::string name;
        double start = 0, duration = 0, sessionStart = 0;
        fields >> name >> start >> duration >> sessionStart;
        RgbPicture picture = readPngAsRgb("shown/" + name);
        ASSERT_EQ(picture.width, screenWidth) << name;
        clip.emplace_back(std::llround(sessionStart * 1e6),
                          recordHash(picture.pixels.data(), picture.pixels.size()));
    }
    const auto shown = simulatorShown(snapDir);
    ASSERT_FALSE(shown.empty());
    std::optional<uint32_t> expected;
    size_t inClip = 0;
    int compared = 0, differing = 0;
    std::string firstDifferences;
    for (uint64_t frame = shown.begin()->first; frame <= shown.rbegin()->first; ++frame) {
        if (auto change = shown.find(frame); change != shown.end()) expected = change->second;
        // The clip's picture of this frame: the last one that starts before the next frame does (the
        // simulator's clock starts at 0, as the session's timeline does).
        while (inClip + 1 < clip.size() && clip[inClip + 1].first < displayFrameStartUs(frame + 1))
            ++inClip;
        if (!expected) continue;
        ++compared;
        if (clip[inClip].second == *expected) continue;
        if (++differing <= 5) firstDifferences += " " + std::to_string(frame);
    }
    EXPECT_EQ(differing, 0) << "display frames whose picture differs, the first:" << firstDifferences;
    EXPECT_GT(compared, 600); // the fades, the title, the menu, the stand-in's briefing, the name entry
}

TEST_F(ExportTest, TheSnapsChangeNothingOfWhatIsRecorded) {
    // The suite's session again with a snap every 130 ms while the menu fades in (where the script's times
    // are all its own, so that the snaps move nothing after them): the simulator shows the same, and the
    // recording holds the same pictures.
    std::string snaps;
    for (int atMs = 1830; atMs < 3000; atMs += 130)
        snaps += "at " + std::to_string(atMs) + "\nsnap extra" + std::to_string(atMs) + "\n";
    std::string script = Script;
    const std::string fading = "snap fading\n";
    script.insert(script.find(fading) + fading.size(), snaps);
    makeGameFolder();
    setenv("KOR_RECORD", (dir + "/nosnaps.korrec").c_str(), 1);
    ProcessResult run = runSimProgram("./START", {"skip"}, script);
    unsetenv("KOR_RECORD");
    ASSERT_EQ(run.status, 0) << readRecord(run, "end.txt");
    ASSERT_TRUE(fileExists(run.recordDir + "/extra2870.png"));
    EXPECT_EQ(readRecord(run, "shown.txt"), readText(snapDir + "/shown.txt"));
    EXPECT_EQ(recordedPictures(dir + "/nosnaps.korrec"), recordedPictures(recording()));
}

// Each frame of a constant rate is the picture on show at its time: the frames folder's picture whose
// listed span holds it. A cut at any frame then finds the picture held there (a cut of a variable-rate
// video between two far-apart pictures finds none).
TEST_F(ExportTest, AConstantFrameRateShowsThePictureOnShowAtEachFrame) {
    Outcome frames = korexport(shellQuoted(recording()) + " -o frames/ --size 320x200");
    ASSERT_EQ(frames.status, 0) << frames.output;
    struct Listed {
        double start, duration;
        size_t hash;
    };
    std::vector<Listed> listed;
    std::istringstream list(readText("frames/frames.txt"));
    for (std::string line; std::getline(list, line);) {
        if (line.starts_with("#")) continue;
        std::istringstream fields(line);
        std::string name;
        Listed entry{};
        fields >> name >> entry.start >> entry.duration;
        entry.hash = pixelHash(readPngAsRgb("frames/" + name));
        listed.push_back(entry);
    }
    ASSERT_FALSE(listed.empty());
    const double lengthS = listed.back().start + listed.back().duration;
    for (int fps : {25, 30, 60}) {
        SCOPED_TRACE(fps);
        std::string out = "cfr" + std::to_string(fps) + ".mkv";
        Outcome run = korexport(shellQuoted(recording()) + " -o " + out + " --size 320x200 --fps " +
                                std::to_string(fps));
        ASSERT_EQ(run.status, 0) << run.output;
        Decoded decoded = decode(dir + "/" + out, 320, 200);
        ASSERT_EQ(decoded.starts.size(), static_cast<size_t>(std::ceil(lengthS * fps - 1e-6)));
        size_t at = 0;
        for (size_t k = 0; k < decoded.starts.size(); ++k) {
            double time = static_cast<double>(k) / fps;
            ASSERT_NEAR(decoded.starts[k], time, 0.0005); // Matroska counts in milliseconds
            while (at + 1 < listed.size() && listed[at + 1].start <= time + 1e-7)
                ++at;
            EXPECT_EQ(decoded.frames[k], listed[at].hash) << "frame " << k << " at " << time << " s";
        }
    }
}

TEST_F(ExportTest, TextScreensAreInTheClipAtFourToThree) {
    // The first-run check (the suite's snaps) and the closing lines, the last picture, held after the end.
    Outcome run = korexport(shellQuoted(recording()) + " -o clip.mkv");
    ASSERT_EQ(run.status, 0) << run.output;
    Decoded decoded = decode(dir + "/clip.mkv", 960, 720);
    ASSERT_GE(decoded.frames.size(), 2u);
    const RgbPicture& last = decoded.last;
    // Only the 16 colours of the text screen, and more than black.
    size_t lit = 0;
    for (size_t i = 0; i < last.pixels.size(); i += 3) {
        uint32_t colour =
            static_cast<uint32_t>(last.pixels[i]) << 16 | last.pixels[i + 1] << 8 | last.pixels[i + 2];
        bool textColour =
            std::find(std::begin(TextColourRgb), std::end(TextColourRgb), colour) != std::end(TextColourRgb);
        ASSERT_TRUE(textColour) << "pixel " << i / 3 << " is " << std::hex << colour;
        lit += colour != 0;
    }
    EXPECT_GT(lit, 0u);
    EXPECT_GE(decoded.duration - decoded.starts.back(), 1.9);
}

TEST_F(ExportTest, WebmAndMp4HaveTheSessionsLengthSizeAndFrames) {
    Outcome lossless = korexport(shellQuoted(recording()) + " -o clip.mkv");
    ASSERT_EQ(lossless.status, 0) << lossless.output;
    Decoded reference = decode(dir + "/clip.mkv", 960, 720);
    struct Case {
        const char* name;
        const char* options;
        const char* codec;
    } cases[] = {{"clip.webm", "", "vp9"}, {"clip.webm", "--lossless", "vp9"}, {"clip.mp4", "", "h264"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.options);
        Outcome run = korexport(shellQuoted(recording()) + " -o " + c.name + " " + c.options);
        if (std::string(c.codec) == "h264" && run.output.find("no H.264 encoder") != std::string::npos) {
            EXPECT_EQ(run.status, 1);
            continue; // an FFmpeg built without one says so, and the WebM is there instead
        }
        ASSERT_EQ(run.status, 0) << run.output;
        Outcome probe = runShell(std::string(KOR_FFPROBE) +
                                 " -v error -select_streams v:0 -count_frames -show_entries "
                                 "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " +
                                 c.name);
        EXPECT_EQ(probe.output,
                  std::string(c.codec) + ",960,720," + std::to_string(reference.frames.size()) + "\n");
        Decoded decoded = decode(dir + "/" + c.name, 960, 720);
        EXPECT_NEAR(decoded.duration, reference.duration, 0.02);
        ASSERT_EQ(decoded.starts.size(), reference.starts.size());
        for (size_t i = 0; i < decoded.starts.size(); ++i)
            EXPECT_NEAR(decoded.starts[i], reference.starts[i], 0.0015);
        if (std::string(c.options) == "--lossless") {
            EXPECT_EQ(decoded.frames, reference.frames);
        }
    }
}

TEST_F(ExportTest, DamagedOrForeignRecordingsAreRefusedWithNothingWritten) {
    Bytes session = readFile(recording());
    Bytes damaged = session;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i)
        damaged[i] ^= 0x5A;
    Bytes foreign = readFile(snapDir + "/menu.png");
    Bytes otherVersion = session;
    otherVersion[6] = 9;
    struct Case {
        const char* name;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"damaged", damaged, "rec.korrec"},
        {"foreign", foreign, "rec.korrec"},
        {"other version", otherVersion, "rec.korrec"},
        {"empty", {}, "rec.korrec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("rec.korrec", c.bytes);
        for (const char* out : {"out.webm", "out.apng", "out"}) {
            Outcome run = korexport("rec.korrec -o " + std::string(out));
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
            EXPECT_TRUE(filesStartingWith(dir, "out").empty());
        }
    }
    Outcome missing = korexport("nothing.korrec -o out.webm");
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_TRUE(filesStartingWith(dir, "out").empty());
}

TEST_F(ExportTest, AnOutputThatCannotBeWrittenIsAnErrorAndLeavesNoFile) {
    // A folder that does not exist, and a disk that fills up part-way through the file.
    Outcome nowhere = korexport(shellQuoted(recording()) + " -o missing/clip.webm");
    EXPECT_EQ(nowhere.status, 1) << nowhere.output;
    EXPECT_NE(nowhere.output.find("missing/clip.webm"), std::string::npos) << nowhere.output;
    EXPECT_FALSE(std::filesystem::exists("missing"));
    for (const char* out : {"clip.mkv", "clip.apng", "frames"}) {
        SCOPED_TRACE(out);
        Outcome full = korexportSizeLimited(shellQuoted(recording()) + " -o " + out, 4096);
        EXPECT_EQ(full.status, 1) << full.output;
        EXPECT_NE(full.output.find(out), std::string::npos) << full.output;
        EXPECT_NE(full.output.find("File too large"), std::string::npos) << full.output;
        EXPECT_TRUE(filesStartingWith(dir, out).empty());
        EXPECT_TRUE(filesStartingWith(dir, ".korexport").empty());
    }
    // An output of the wrong kind: a file where a folder is named, a folder that holds files.
    std::filesystem::create_directory("taken.mkv");
    writeText("taken.mkv/keep", "x");
    std::filesystem::create_directory("full");
    writeText("full/keep", "x");
    Outcome onFolder = korexport(shellQuoted(recording()) + " -o taken.mkv --format ffv1");
    EXPECT_EQ(onFolder.status, 1) << onFolder.output;
    Outcome intoFull = korexport(shellQuoted(recording()) + " -o full");
    EXPECT_EQ(intoFull.status, 1) << intoFull.output;
    EXPECT_EQ(std::filesystem::directory_iterator("full")->path().filename(), "keep");
    EXPECT_EQ(filesStartingWith(dir, ".").size(), 0u);
}

TEST_F(ExportTest, OnlyARegularFileOrANewNameIsReplaced) {
    writeFile("rec.korrec", heldSession(1'000'000));
    writeText("outside.txt", "kept");
    ASSERT_EQ(mkfifo("fifo.webm", 0644), 0);
    std::filesystem::create_symlink("outside.txt", "link.webm");
    std::filesystem::create_symlink("/dev/null", "null-link.mkv");
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(mknod("null.webm", S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    struct Case {
        const char* name;
        mode_t type;
        const char* says;
    } cases[] = {
        {"fifo.webm", S_IFIFO, "a FIFO"},
        {"link.webm", S_IFLNK, "a link"},
        {"null-link.mkv", S_IFLNK, "a link"},
        {"null.webm", S_IFCHR, "a device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.type == S_IFCHR && !root) continue;
        Outcome run = korexport("rec.korrec --size 320x200 -o " + std::string(c.name));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(std::string(c.name) + ": not a regular file (" + c.says), std::string::npos)
            << run.output;
        struct stat status {};
        ASSERT_EQ(lstat(c.name, &status), 0);
        EXPECT_EQ(status.st_mode & S_IFMT, c.type);
    }
    EXPECT_EQ(textOf("outside.txt"), "kept");
    // A regular file is replaced, and keeps its mode.
    writeText("clip.webm", "old");
    ASSERT_EQ(chmod("clip.webm", 0640), 0);
    Outcome replaced = korexport("rec.korrec --size 320x200 -o clip.webm");
    EXPECT_EQ(replaced.status, 0) << replaced.output;
    struct stat status {};
    ASSERT_EQ(lstat("clip.webm", &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_GT(status.st_size, 3);
    EXPECT_TRUE(filesStartingWith(dir, ".korexport").empty());
}

// The parts that killed exports left are removed by the next export into the folder: only the parts of
// this user's exports that no running export holds (an export locks its part) and that have not changed for
// a while (a part just made is locked a moment later).
TEST_F(ExportTest, PartsLeftByKilledExportsAreRemovedAndLiveOnesKept) {
    writeFile("rec.korrec", heldSession(1'000'000));
    auto age = [](const char* name) {
        timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, name, old, AT_SYMLINK_NOFOLLOW), 0);
    };
    writeText(".korexport.part-killed", "half a video");
    age(".korexport.part-killed");
    std::filesystem::create_directory(".korexport.part-frames");
    writeText(".korexport.part-frames/000001.png", "a frame");
    age(".korexport.part-frames");
    writeText(".korexport.part-inuse1", "being written");
    age(".korexport.part-inuse1");
    int held = open(".korexport.part-inuse1", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    writeText(".korexport.part-young1", "just made");
    std::filesystem::create_symlink("outside.txt", ".korexport.part-linked");
    age(".korexport.part-linked");
    writeText("outside.txt", "kept");
    writeText(".korexport.part-longer-name", "another program's");
    age(".korexport.part-longer-name");

    Outcome run = korexport("rec.korrec --size 320x200 -o clip.webm");
    close(held);
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> left = filesStartingWith(dir, ".korexport");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".korexport.part-inuse1", ".korexport.part-linked",
                                              ".korexport.part-longer-name", ".korexport.part-young1"}));
    EXPECT_NE(run.output.find(".korexport.part-killed"), std::string::npos) << run.output;
    EXPECT_EQ(textOf("outside.txt"), "kept");
}

TEST_F(ExportTest, AnyNameTheFileSystemTakesIsAnOutputName) {
    writeFile("rec.korrec", heldSession(1'000'000));
    for (const char* extension : {".webm", ".apng", ""}) {
        SCOPED_TRACE(extension);
        std::string name = std::string(255 - std::strlen(extension), 'n') + extension;
        Outcome run = korexport("rec.korrec --size 320x200 -o " + name);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(std::filesystem::exists(name));
        std::filesystem::remove_all(name);
        EXPECT_TRUE(filesStartingWith(dir, ".korexport").empty());
    }
}

// A session longer than an export holds (a text screen left for a day) is refused before anything is
// written, in every format; one just within is written, its hold one picture.
TEST_F(ExportTest, ASessionPastTheExportsLengthIsRefusedBeforeWriting) {
    writeFile("day.korrec", heldSession(int64_t{24} * 3600 * 1'000'000));
    for (const char* out : {"out.webm", "out.apng", "out"}) {
        SCOPED_TRACE(out);
        Outcome run = korexport("day.korrec --size 320x200 -o " + std::string(out));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("day.korrec: the session is 24.0 hours long; an export holds at most 18"),
                  std::string::npos)
            << run.output;
        EXPECT_TRUE(filesStartingWith(dir, "out").empty());
        EXPECT_TRUE(filesStartingWith(dir, ".korexport").empty());
    }
    // Within the limit, a picture held for 17 hours is one picture.
    writeFile("hours.korrec", heldSession(int64_t{17} * 3600 * 1'000'000, false));
    Outcome within = korexport("hours.korrec --size 320x200 -o within/");
    EXPECT_EQ(within.status, 0) << within.output;
    size_t frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator("within"))
        frames += entry.path().extension() == ".png";
    EXPECT_EQ(frames, 1u);
}

TEST_F(ExportTest, ASignalRemovesThePartOfTheFileWritten) {
    // The export is stopped as soon as its temporary file appears (watched with inotify, no guessing at a
    // time); the file goes with it and the program ends by the signal.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
        pid_t child = fork();
        if (child == 0) {
            std::string rec = recording();
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(KOR_EXPORT, KOR_EXPORT, rec.c_str(), "-o", "clip.apng", static_cast<char*>(nullptr));
            _exit(127);
        }
        alignas(inotify_event) char buffer[4096];
        ASSERT_GT(read(watch, buffer, sizeof buffer), 0);
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        close(watch);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(filesStartingWith(dir, "clip").empty());
    }
}

TEST_F(ExportTest, CommandLineMistakesAreNamed) {
    struct Case {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"-o clip.webm", "RECORDING"},
        {"rec.korrec", "--output"},
        {"rec.korrec -o clip.webm --size 640x480", "640x480"},
        {"rec.korrec -o clip.bmp", "clip.bmp"},
        {"rec.korrec -o clip.webm --format bmp", "bmp"},
        {"rec.korrec -o clip.webm --fps 0", "--fps"},
        {"rec.korrec -o clip.webm --fps 71", "--fps"},
        {"rec.korrec -o clip.gif --fps 60", "at most 50 frames a second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome run = korexport(c.arguments);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

} // namespace
