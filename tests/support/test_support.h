// Shared helpers of the tests: a temporary game directory, small data files made on the spot, and
// runners for program bodies on the simulator and for the real START-sim.
#pragma once

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh temporary directory made current for the test, and a fresh simulator; removed afterwards.
class GameDirTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir;

  private:
    std::string previousDir;
};

// A new folder of its own under the temporary folder, its name starting with prefix ("kor-test").
std::string makeTemporaryFolder(const std::string& prefix);
// The exit status of a program from what std::system or pclose gave for it (128 + the signal for one
// that a signal ended).
int exitStatusOf(int raw);
// Puts the program at path into the current folder under name, as the game folder holds it: a link on
// POSIX, a copy named name.EXE on Windows (whose programs carry the extension and whose links need rights).
void placeProgram(const std::string& path, const std::string& name);

void writeFile(const std::string& name, const Bytes& bytes);
void writeText(const std::string& name, const std::string& text);
Bytes readFile(const std::string& name);
bool fileExists(const std::string& name);

// A palette whose entry i is (i, 255 - i, (i * 7) & 255) in 8-bit components, as PALETTE.VGA holds it.
Bytes testPaletteFile();
// The 6-bit palette the front-end derives from testPaletteFile().
Bytes testMasterPalette();

// Picture helpers: an image is width * height palette indices.
struct TestImage {
    int width;
    int height;
    Bytes pixels;
};
TestImage solidImage(int width, int height, uint8_t colour);
// A picture with distinct content per row and column, avoiding colour 0.
TestImage patternImage(int width, int height, uint8_t base);
Bytes encodeStreams(const TestImage& image, int callLength);

// Pieces of PICS.DAT; empty images leave the index entry pointing at the file end.
struct TestPictures {
    TestImage title = patternImage(320, 400, 40);
    TestImage scores = solidImage(320, 200, 50);
    TestImage menu = patternImage(200, 100, 60);
    TestImage map = solidImage(320, 200, 70);
};
Bytes buildPicsDat(const TestPictures& pictures);
Bytes buildMiscDat(const TestImage& optionsBackground);

// Writes PALETTE.VGA, PICS.DAT and MISC.DAT into the current directory.
void writeStandardData(const TestPictures& pictures = TestPictures{});
// Writes a CONFIG.DAT with the defaults, as a first run leaves it, and closes it again.
void writeDefaultConfig();
// The standard data files and a default CONFIG.DAT: a game directory after its first run.
void writeStandardGame(const TestPictures& pictures = TestPictures{});

// Runs body on the simulator with the script (see docs/simulator.md); returns the exit status.
int runOnSim(void (*body)(int, char**), const std::vector<std::string>& args, const std::string& script);
// Runs the front-end the way START does.
int runFrontEnd(const std::vector<std::string>& args, const std::string& script);

// The result of running a real program of the sim build in the current directory.
struct ProcessResult {
    int status = -1;
    std::string standardOutput;
    std::string recordDir; // KORSIM_OUT of the run
};
// Runs program (a path) with args in the current directory on the simulator with script; the recordings
// go to a fresh directory.
ProcessResult runSimProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& script);
std::string readRecord(const ProcessResult& result, const std::string& name);

// Limits the size of the files the test process may write while it lives, as a full disk would: a write
// past the limit is cut short and then fails (with SIGXFSZ ignored). Windows has no such limit: there
// available() is false and the test should skip.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    static bool available();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    uint64_t previousLimit;
    void (*previousHandler)(int);
};

// Sets the time zone (TZ) of the test process while it lives, and restores the one before.
class TimeZone {
  public:
    explicit TimeZone(const char* zone);
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::string previous;
    bool had = false;
};
// Zones on both sides of UTC, with and without daylight saving, as the tests try them.
inline const char* const TestTimeZones[] = {"UTC0", "America/New_York", "Asia/Tokyo", "IST-5:30",
                                            "NZST-12NZDT,M9.5.0,M4.1.0/3"};

// Makes the test process act as an ordinary user (nobody) while it lives, so that file modes apply: a root
// process may write any file. The current directory is given folderModes first (everything to everyone
// unless asked otherwise). ok() is false when the switch was impossible (the test should then skip).
class AsOrdinaryUser {
  public:
    explicit AsOrdinaryUser(std::filesystem::perms folderModes = std::filesystem::perms::all);
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    bool ok() const;

  private:
    bool switched = false;
};

// The frame buffer as it is now.
Bytes currentFrame();
// DAC uploads (whole-palette writes) recorded so far.
int countPaletteUploads();

// The palette indices of a frame saved by snap (empty when the file cannot be read as a 320x200 indexed
// PNG).
Bytes readFramePng(const std::string& path);

// The background of textMismatch for text drawn over a picture: any colour but the text's own.
constexpr int anyOtherColour = -1;
// The one check that text in the 8x8 font, scaled by size, stands at (x, y) of frame: every glyph pixel in
// colour, every other pixel of its character cells in background (or, for anyOtherColour, in any colour but
// colour). Cells past the screen's edges are not looked at. Returns "" or a description of the first
// difference.
std::string textMismatch(const Bytes& frame, int x, int y, const std::string& text, uint8_t colour,
                         int background, int size = 1);
