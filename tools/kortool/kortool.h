// The data-file tool's library: reading and writing every data file of the front-end, so the command line
// (and the tests) can pack editable sources into the files and unpack them again.
#pragma once

#include "core/config.h"
#include "formats/help.h"
#include "formats/level.h"
#include "platform/display.h"
#include "platform/dos_rules.h"
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the data files are little-endian records");

namespace kortool {

// Every failure the user should read: the command line prints "kortool: " and the message and exits with
// status 1. A message starts with the file it is about ("PICS.DAT: ..."); readers that only see a stream
// leave that to onFile.
struct ToolError {
    std::string message;
};

// Runs body, which works on the file at path; a ToolError from it that does not start with path gets
// "path: " in front, so every message names its file.
template <typename Body> auto onFile(const std::string& path, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (ToolError& error) {
        if (error.message.rfind(path + ": ", 0) != 0) error.message = path + ": " + error.message;
        throw;
    }
}

using Bytes = std::vector<uint8_t>;

// A picture of palette indices, rows top to bottom, each row left to right.
struct Image {
    int width = 0;
    int height = 0;
    Bytes pixels;
};

// 256 entries of red, green, blue, 8 bits each, as PALETTE.VGA holds them (the front-end uses the top six
// bits of each component).
using Palette = std::array<uint8_t, 768>;

// ---- Files (files.cpp) ----------------------------------------------------------------------------------
// An open stdio stream closed at the end of its scope.
struct OpenFile {
    std::FILE* file = nullptr;
    OpenFile(const std::string& path, const char* mode); // throws ToolError when it cannot open
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};
// A regular file opened for reading (never a FIFO, a device or a folder; with followLink false never a
// link either), closed at the end of its scope; throws ToolError otherwise. info is its fstat.
struct RegularFile {
    int descriptor = -1;
    struct stat info {};
    RegularFile(const std::string& path, bool followLink);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    Bytes read(const std::string& path) const; // the whole content
    // The whole content, read in blocks; throws ToolError once it passes limit bytes (a file that grows
    // while it is read), so no more than limit is ever held.
    Bytes read(const std::string& path, uint64_t limit) const;
};
Bytes readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const Bytes& bytes);
long fileSize(std::FILE* file); // leaves the position at the end
// Creates the folder (and its parents) unless it exists; refuses a path that is no folder.
void makeFolder(const std::string& path);
bool endsWith(const std::string& text, const std::string& suffix); // case-insensitive

// ---- Images and palettes (image.cpp) --------------------------------------------------------------------
Palette readPaletteFile(const std::string& path); // PALETTE.VGA, exactly 768 bytes
void writePaletteFile(const std::string& path, const Palette& palette);
// The palette of an indexed PNG; entries the PNG does not have are black.
Palette readPngPalette(const std::string& path);
// 256 lines "r g b" (0-255); blank lines and lines starting with '#' are skipped.
Palette parsePaletteText(const std::string& text);
std::string formatPaletteText(const Palette& palette);
// A 128x128 swatch of a palette's colours: 16x16 cells of 8x8 pixels, cell i in colour i (palette.cpp).
Image paletteSwatch();
// A picture read from a PNG, and what mapping its colours did.
struct PictureImport {
    Image image;
    bool mapped = false; // the colours were mapped to master (not taken as indices)
    long inexact = 0;    // pixels whose colour is no entry of master, given the nearest one
    long colourZero = 0; // pixels that became colour 0 (transparent ones included)
};
// The pixel values of an indexed PNG are taken as palette indices when keepIndices is set or when its
// palette is master's (each entry it has equal to master's entry of that number, none transparent). Any
// other PNG is mapped by colour to the nearest entry of master (ties to the lower index; an indexed PNG's
// entry that equals master's entry of the same number keeps that number); pixels with alpha below 128
// become colour 0. Without master only keepIndices reads a PNG; otherwise it is refused.
PictureImport readPicturePng(const std::string& path, const Palette* master, bool keepIndices);
// What colour 0 does where a picture is drawn over the stars (copied with colour 0 left out), for the notes
// of the pack commands: the menu picture, the options background, and a picture of any use.
inline constexpr const char* menuColourZero = "where the stars show through the menu";
inline constexpr const char* optionsColourZero =
    "where the stars show through (black inside the options panel)";
inline constexpr const char* anyColourZero = "which lets the stars through on the menu and options pictures";
// The line a pack command prints after mapping a picture's colours: how many pixels were not exact and,
// when colourZeroMeaning is given (what colour 0 does in this picture), how many became colour 0.
// Empty when the indices were kept.
std::string describeImport(const std::string& path, const PictureImport& import,
                           const char* colourZeroMeaning);
// Writes an 8-bit indexed PNG with all 256 entries of palette.
void writePicturePng(const std::string& path, const Image& image, const Palette& palette);
uint8_t nearestColour(const Palette& palette, uint8_t red, uint8_t green, uint8_t blue);

// ---- Picture layouts (picture.cpp) ----------------------------------------------------------------------
enum class Layout {
    full,  // FullScreenPicture: 320x200, one stream of 64,000
    tall,  // TallPicture: 320x400, two streams of 64,000
    sized, // SizedPicture: u16 width, u16 height, one stream per row
    rows,  // RowCodedScreen: 320x200, one stream per row
};
Layout parseLayout(const std::string& name);
const char* layoutName(Layout layout);
// Refuses sizes the layout cannot hold.
void checkLayoutSize(const Image& image, Layout layout);
// "WxH", as the messages and listings write a picture's size.
std::string sizeText(int width, int height);
// Whether a SizedPicture of that size fits the screen (1-320 wide, 1-200 high), and those bounds as the
// messages write them ("1-320 x 1-200").
bool fitsScreen(int width, int height);
std::string screenBoundsText();
void writePicture(std::FILE* file, const Image& image, Layout layout);
// Reads a picture at the stream's position (a SizedPicture with its header).
Image readPicture(std::FILE* file, Layout layout);

// What a walk over a picture's streams found.
struct StreamCheck {
    uint32_t bytes = 0;      // bytes of the streams, from the first item to the last
    bool endedEarly = false; // the file ended inside the picture (the rest shows colour 255)
    bool overrun = false;    // a run reached past the end of a row or call
};
StreamCheck checkPicture(std::FILE* file, Layout layout, int* width = nullptr, int* height = nullptr);

// ---- PICS.DAT (pics.cpp) --------------------------------------------------------------------------------
struct PicsContents {
    Image title;  // 320x400, at offset 12
    Image scores; // high-score background, 320x200, index entry 0
    Image menu;   // main-menu picture, at most 320x200, index entry 1
    Image map;    // briefing map, 320x200, index entry 2
};
// Writes the index, the title at offset 12, then the high-score background, the menu and the map.
void writePics(std::FILE* file, const PicsContents& contents);
PicsContents readPics(std::FILE* file);
std::string listPics(std::FILE* file);
// Writes the four pictures into directory (made if missing) as title.png, scores.png, menu.png, map.png.
void writePicsPngs(const PicsContents& contents, const std::string& directory, const Palette& palette);

// ---- MISC.DAT (misc.cpp) --------------------------------------------------------------------------------
// Bytes 0-11 zero, at 12 the u32 offset of the options background (a RowCodedScreen), which follows at 16.
void writeMisc(std::FILE* file, const Image& options);
Image readMisc(std::FILE* file);
std::string listMisc(std::FILE* file);

// ---- HELP.DAT (help.cpp) --------------------------------------------------------------------------------
struct HelpRecord {
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t colour = 0;
    std::string text;
};
// The text source: one record a line, "x y colour "text"" or "center y colour "text"" (x chosen so the
// text is centred on the 320-pixel screen), and one final line "end" (the colour-0 record). Blank lines
// and lines starting with '#' are skipped. Refuses texts longer than 41 characters.
std::vector<HelpRecord> parseHelpText(const std::string& source);
std::string formatHelpText(const std::vector<HelpRecord>& records);
Bytes encodeHelp(const std::vector<HelpRecord>& records);
// Reads records up to and including the colour-0 record; refuses a record longer than 41 and a file that
// ends before its colour-0 record, as the front-end's viewer would, and bytes after that record.
std::vector<HelpRecord> decodeHelp(const Bytes& bytes);

// ---- Level files (level.cpp) ----------------------------------------------------------------------------
// The briefing map the target lies on: a full-screen picture.
inline constexpr int mapWidth = screenWidth;
inline constexpr int mapHeight = screenHeight;
struct LevelInfo {
    std::string name; // at most 39 characters
    uint16_t x = 0;   // target on the briefing map, 0..319
    uint16_t y = 0;   // 0..199
};
Bytes makeLevel(const LevelInfo& level, size_t size = levelFileSize);
LevelInfo readLevel(const Bytes& bytes);
// Refuses what is no level file: fewer than 91 bytes, a name without its zero byte in the 40-byte field or
// with control bytes, a target off the map (what kortool level make refuses to write).
void checkLevel(const Bytes& bytes);
std::string describeLevel(const Bytes& bytes); // checks first

// ---- CONFIG.DAT (config.cpp) ----------------------------------------------------------------------------
// The records are the front-end's own, so the tool and the front-end cannot disagree on the layout.
using ConfigSettings = ::Settings;
using ConfigScore = ::ScoreEntry;
using ConfigSlot = ::SaveSlot;
#pragma pack(push, 1)
struct ConfigFile {
    ConfigSettings settings;
    ConfigScore scores[scoreRows];
    ConfigSlot slots[saveSlots];
};
#pragma pack(pop)
static_assert(sizeof(ConfigFile) == configFileSize);

ConfigFile defaultConfig();
// A file shorter than 436 bytes reads with the missing bytes 0, as the front-end reads it.
ConfigFile parseConfig(const Bytes& bytes);
Bytes configBytes(const ConfigFile& config);
std::string describeConfig(const ConfigFile& config);

// ---- Session recordings (replay.cpp) ---------------------------------------------------------------------
// Thrown once the reason is printed on standard error: the file is damaged or no session recording.
struct DamagedRecording {};
// Prints the events of a recording readably on standard output.
void showRecording(const std::string& path);
// The input of a recording as a simulator script.
std::string scriptOf(const std::string& path);

// ---- CHECK.DAT (check.cpp) ------------------------------------------------------------------------------
// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (a 'T' may stand for the blank) as a DOS time, that is
// the UTC clock time (platform/dos_rules.h); refuses other forms and years outside 1980-2107.
std::time_t parseDosTime(const std::string& text);
// A DOS time and date as "YYYY-MM-DD HH:MM:SS".
std::string dosStampText(DosStamp stamp);
void setModificationTime(const std::string& path, std::time_t moment);
// CHECK.DAT listing the files at paths, in that order: each entry takes the file's own name upper-cased
// (it must fit 8.3, and no two may be the same), its size, DOS time and date and the checksums of its
// content; the header carries the length and the checksums of the table.
Bytes makeCheckFile(const std::vector<std::string>& paths);
// Refuses the first path whose file name is no 8.3 name (the front-end could never find that file).
void refuseLongNames(const std::vector<std::string>& paths);
// Checks CHECK.DAT and the files it lists, looked up case-insensitively in CHECK.DAT's folder as the
// front-end looks them up in the current directory; reports one line per entry as the self-test does.
struct CheckReport {
    std::string text;
    bool referenceFailed = false; // checksums or length of CHECK.DAT itself, or fewer entries than counted
    int failed = 0;               // listed files that differ
    int unreadable = 0;           // listed files not found or not readable
};
CheckReport verifyCheckFile(const std::string& path);
// Gives every file a CHECK.DAT lists whose length and checksums equal its entry the entry's DOS time and
// date: for a folder whose files have the right content but lost their times (a git checkout keeps none).
// A file whose content differs, a missing one, a link and an entry whose time no file can have are left
// as they are; so is a file that already has its time. Throws ToolError, changing nothing, when CHECK.DAT
// itself is damaged. One line per entry in text.
struct RestampReport {
    std::string text;
    int restamped = 0; // given the listed time now
    int left = 0;      // not made to match: content differs, missing, a link, an impossible time
};
RestampReport restampFromCheckFile(const std::string& path);
std::string describeCheckFile(const Bytes& bytes);

// ---- Mods (mod.cpp) ---------------------------------------------------------------------------------------
// Packs the data files of the game folder folder into the new folder output, ready to share: copies under
// their DOS names, each given the modification time moment, and a CHECK.DAT listing exactly them (with
// that time too). names chooses the files (8.3 names in folder, found case-insensitively; a program,
// CONFIG.DAT or CHECK.DAT among them is refused); without names every regular 8.3 file of folder is taken
// but the programs (executables, START, *.EXE, *.COM, *.BAT), CONFIG.DAT and CHECK.DAT. A mod thus lists
// no program, and passes its first-run check with the programs of any installation. output must not
// exist; on a failure it is removed again. text says what was taken and what was left out, and why.
struct ModPackReport {
    std::string text;
    int files = 0; // data files in the mod, CHECK.DAT not counted
};
ModPackReport packMod(const std::string& folder, const std::vector<std::string>& names,
                      const std::string& output, std::time_t moment);

} // namespace kortool
