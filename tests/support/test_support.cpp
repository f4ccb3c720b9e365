/*
 * Gives tests a scratch game folder, builds the small data files a game needs, runs program bodies
 * or whole programs under a script, and inspects the frames and files they leave. File names are
 * mostly relative, so the builders write into whatever folder is current, which GameDirTest
 * switches before a test and switches back after it. A program run as a separate process gets its
 * own recording folder, listed in recordDirs until TearDown deletes it. The platform branches keep
 * the same interface, and where Windows cannot offer something, a query returns false so that the
 * test can skip.
 */
#include "support/test_support.h"

#include "app/app.h"
#include "core/config.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/host/host.h"
#include "platform/sim/sim.h"
#include "video/rle.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <sstream>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {
// Recording directories of the program runs of the current test, removed with its game directory.
std::vector<std::string> recordDirs;
} // namespace

std::string makeTemporaryFolder(const std::string& prefix) {
#ifdef _WIN32
    static int made = 0;
    for (;;) {
        fs::path folder = fs::temp_directory_path() /
                          (prefix + "-" + std::to_string(hostProcessId()) + "-" + std::to_string(++made));
        std::error_code error;
        // A folder that already exists makes create_directory return false without setting error,
        // so the loop goes on to the next number; a real error ends it with an empty name.
        if (fs::create_directory(folder, error)) {
            std::string name = folder.string();
            for (char& c : name)
                if (c == '\\') c = '/';
            return name;
        }
        if (error) return "";
    }
#else
    // mkdtemp replaces the X characters in place, so pattern itself becomes the folder's name.
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
#endif
}

int exitStatusOf(int raw) {
#ifdef _WIN32
    return raw;
#else
    // A program that exits with 3 gives 3; one ended by signal 9 gives 128 + 9 = 137.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
#endif
}

void placeProgram(const std::string& path, const std::string& name) {
#ifdef _WIN32
    fs::copy_file(path, hostProgramName(name), fs::copy_options::overwrite_existing);
#else
    // A link keeps path as it is written, so a relative path is resolved from the link's folder.
    // Unlike the copy above, this throws when name already exists.
    fs::create_symlink(path, name);
#endif
}

std::FILE* scratchStream() {
#ifdef _WIN32
    static int made = 0;
    const fs::path path = fs::temp_directory_path() /
                          ("kor-scratch-" + std::to_string(hostProcessId()) + "-" + std::to_string(++made));
    // T: kept in memory where it can be, D: removed once closed.
    return _wfopen(path.wstring().c_str(), L"w+bTD");
#else
    return std::tmpfile();
#endif
}

void GameDirTest::SetUp() {
    // Saved before anything can fail, because GoogleTest calls TearDown even when the assertion
    // below ends SetUp early.
    previousDir = fs::current_path().string();
    dir = makeTemporaryFolder("kor-test");
    ASSERT_NE(dir, "");
    fs::current_path(dir);
    simReset();
}

void GameDirTest::TearDown() {
    simReset();
    // The process has to leave the folder before deleting it, since Windows refuses to remove a
    // current directory.
    fs::current_path(previousDir);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    for (const std::string& record : recordDirs)
        fs::remove_all(record, ignored);
    recordDirs.clear();
}

void writeFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& name, const std::string& text) {
    writeFile(name, Bytes(text.begin(), text.end()));
}

// A file that cannot be opened gives the same empty result as an empty file; use fileExists to
// tell them apart.
Bytes readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& name) {
    return fs::exists(name);
}

Bytes testPaletteFile() {
    Bytes palette(768);
    for (int i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<uint8_t>(i);
        palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
        palette[i * 3 + 2] = static_cast<uint8_t>((i * 7) & 255);
    }
    return palette;
}

Bytes testMasterPalette() {
    Bytes palette = testPaletteFile();
    // Dropping two bits maps 0..255 to 0..63: entry 10 goes from (10, 245, 70) to (2, 61, 17).
    for (uint8_t& c : palette)
        c = static_cast<uint8_t>(c >> 2);
    return palette;
}

TestImage solidImage(int width, int height, uint8_t colour) {
    return {width, height, Bytes(static_cast<size_t>(width * height), colour)};
}

// The remainder plus 1 keeps values in 1..255. Colours change every row and every eight columns:
// base 40, y 220, x 16 gives 40 + 220 + 2 = 262, remainder 7, so colour 8.
TestImage patternImage(int width, int height, uint8_t base) {
    TestImage image{width, height, Bytes(static_cast<size_t>(width * height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<size_t>(y * width + x)] =
                static_cast<uint8_t>(1 + (base + y + (x / 8)) % 255);
    return image;
}

// Encodes the pixels in separate encodeRle calls of callLength pixels and returns their joined
// output. callLength must be above zero, fit in 16 bits and divide the pixel count, since each
// call is given the full length: a 320x400 picture at 64000 takes two calls.
Bytes encodeStreams(const TestImage& image, int callLength) {
    std::FILE* file = scratchStream();
    size_t total = image.pixels.size();
    for (size_t at = 0; at < total; at += static_cast<size_t>(callLength))
        encodeRle(image.pixels.data() + at, file, static_cast<uint16_t>(callLength));
    long size = std::ftell(file);
    Bytes bytes(static_cast<size_t>(size));
    std::rewind(file);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
    return bytes;
}

namespace {
// Stores the low byte first, whatever the host's byte order; the four bytes must already exist in
// the vector.
void putU32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}
void append(Bytes& to, const Bytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}
} // namespace

// The file opens with three 32-bit offsets, filled in as the pieces are appended: where the
// scores, the menu and the map begin. The title needs no entry because it starts right after them,
// at 12. Each offset is the file size at that moment, so the order of appending and storing
// matters.
Bytes buildPicsDat(const TestPictures& pictures) {
    Bytes file(12, 0);
    if (!pictures.title.pixels.empty()) append(file, encodeStreams(pictures.title, 64000));
    putU32(file, 0, static_cast<uint32_t>(file.size()));
    if (!pictures.scores.pixels.empty()) append(file, encodeStreams(pictures.scores, 64000));
    putU32(file, 4, static_cast<uint32_t>(file.size()));
    const TestImage& menu = pictures.menu;
    // The menu carries its own size ahead of its pixels, low bytes first: 200x100 is stored as C8
    // 00 64 00.
    file.push_back(static_cast<uint8_t>(menu.width));
    file.push_back(static_cast<uint8_t>(menu.width >> 8));
    file.push_back(static_cast<uint8_t>(menu.height));
    file.push_back(static_cast<uint8_t>(menu.height >> 8));
    // Encoded one row per call, unlike the full-screen pictures, which go 64000 pixels at a time.
    if (!menu.pixels.empty()) append(file, encodeStreams(menu, menu.width));
    putU32(file, 8, static_cast<uint32_t>(file.size()));
    if (!pictures.map.pixels.empty()) append(file, encodeStreams(pictures.map, 64000));
    return file;
}

Bytes buildMiscDat(const TestImage& optionsBackground) {
    Bytes file(16, 0);
    // Of the four index entries, just the last is set; it points at 16, straight after the index.
    putU32(file, 12, 16);
    append(file, encodeStreams(optionsBackground, 320));
    return file;
}

void writeStandardData(const TestPictures& pictures) {
    writeFile("PALETTE.VGA", testPaletteFile());
    writeFile("PICS.DAT", buildPicsDat(pictures));
    TestImage options = patternImage(320, 200, 90);
    // Clears a box of 265 by 84 pixels to colour 0. patternImage never produces 0, so in this
    // picture that colour marks the box alone.
    for (int y = 105; y <= 188; ++y)
        for (int x = 25; x <= 289; ++x)
            options.pixels[static_cast<size_t>(y * 320 + x)] = 0;
    writeFile("MISC.DAT", buildMiscDat(options));
}

void writeDefaultConfig() {
    createConfig();
    dosCloseAll();
}

void writeStandardGame(const TestPictures& pictures) {
    writeStandardData(pictures);
    writeDefaultConfig();
}

// A script that does not load fails the current test and returns -1 without running body.
int runOnSim(void (*body)(int, char**), const std::vector<std::string>& args, const std::string& script) {
    std::string error;
    if (!simLoadScript(script, &error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    return simRun(body, args);
}

int runFrontEnd(const std::vector<std::string>& args, const std::string& script) {
    return runOnSim(frontEndMain, args, script);
}

// Writes the script into a new recording folder, points the program at both through environment
// variables, waits for it to end and then collects its output. Status stays -1 if no folder could
// be made, and is 127 if the program could not be started.
ProcessResult runSimProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& script) {
    ProcessResult result;
    result.recordDir = makeTemporaryFolder("kor-record");
    if (result.recordDir.empty()) return result;
    // Listed before the run, so the folder is removed however the run turns out.
    recordDirs.push_back(result.recordDir);
    std::string scriptPath = result.recordDir + "/script.txt";
    writeText(scriptPath, script);
    std::string outputPath = result.recordDir + "/process-stdout.txt";
#ifdef _WIN32
    // The program gets the variables from this process, whose own are put back afterwards, and its
    // standard output goes to a file.
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved;
    for (const char* name : {"KORSIM_SCRIPT", "KORSIM_OUT", "KORSIM_RESUME"}) {
        // The value is copied into a string, because the pointer from getenv may not survive the
        // changes below.
        const char* value = std::getenv(name);
        saved.push_back({name, value != nullptr ? value : "", value != nullptr});
    }
    hostSetVariable("KORSIM_SCRIPT", scriptPath.c_str());
    hostSetVariable("KORSIM_OUT", result.recordDir.c_str());
    hostUnsetVariable("KORSIM_RESUME");
    // The output handle must be marked inheritable, and CreateProcessW told to pass handles on,
    // for the program to write to it.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileW(hostWide(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // "./START" is START.EXE there.
    const std::string file = fs::exists(program) ? program : hostProgramName(program);
    std::wstring line = L"\"" + hostWide(file) + L"\"";
    for (const std::string& arg : args)
        line += L" \"" + hostWide(arg) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may modify the command line, so it gets the string's writable buffer.
    if (CreateProcessW(hostWide(file).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 127;
        GetExitCodeProcess(process.hProcess, &status);
        result.status = static_cast<int>(status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        // The same status as the POSIX branch gives when execv fails.
        result.status = 127;
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    for (const Saved& variable : saved) {
        if (variable.had)
            hostSetVariable(variable.name, variable.value.c_str());
        else
            hostUnsetVariable(variable.name);
    }
#else
    pid_t child = fork();
    // The variables are changed in the child alone, so this branch has nothing to restore.
    if (child == 0) {
        setenv("KORSIM_SCRIPT", scriptPath.c_str(), 1);
        setenv("KORSIM_OUT", result.recordDir.c_str(), 1);
        unsetenv("KORSIM_RESUME");
        std::FILE* out = std::fopen(outputPath.c_str(), "wb");
        // Descriptor 1 stays redirected across execv, so the new program's standard output lands
        // in the file.
        if (out != nullptr) dup2(fileno(out), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers inherited
        // from the test process, which would otherwise run or be flushed twice.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = exitStatusOf(status);
#endif
    Bytes output = readFile(outputPath);
    result.standardOutput.assign(output.begin(), output.end());
    return result;
}

std::string readRecord(const ProcessResult& result, const std::string& name) {
    Bytes bytes = readFile(result.recordDir + "/" + name);
    return std::string(bytes.begin(), bytes.end());
}

// Returns a copy, so frames taken at different moments can be compared after more drawing.
Bytes currentFrame() {
    const uint8_t* memory = videoMemory();
    return Bytes(memory, memory + screenBytes);
}

int countPaletteUploads() {
    int count = 0;
    // Writes of fewer than 256 entries are partial palette changes and are not counted.
    for (const SimDacWrite& write : simDacWrites())
        if (write.count == 256) ++count;
    return count;
}

Bytes readFramePng(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    Bytes frame;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here with a nonzero value, which skips the block and
    // goes on to the cleanup.
    if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // With no transforms the rows keep their palette indices instead of being expanded to RGB.
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        if (png_get_image_width(png, info) == screenWidth &&
            png_get_image_height(png, info) == screenHeight &&
            png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8) {
            // The rows belong to the png structure, so they are copied before it is destroyed.
            png_bytepp rows = png_get_rows(png, info);
            for (int y = 0; y < screenHeight; ++y)
                frame.insert(frame.end(), rows[y], rows[y] + screenWidth);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return frame;
}

std::string textMismatch(const Bytes& frame, int x, int y, const std::string& text, uint8_t colour,
                         int background, int size) {
    if (frame.size() != static_cast<size_t>(screenBytes)) return "no frame";
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast keeps characters above 127 from becoming negative indexes.
        const uint8_t* glyph = FontGlyphs[static_cast<uint8_t>(text[i])];
        for (int py = 0; py < 8 * size; ++py)
            for (int px = 0; px < 8 * size; ++px) {
                // Each character advances 8 * size pixels: at x 100 the third one starts at 116
                // for size 1 and at 132 for size 2.
                int sx = x + static_cast<int>(i) * 8 * size + px, sy = y + py;
                if (sx < 0 || sx >= screenWidth || sy < 0 || sy >= screenHeight) continue;
                // Dividing by size repeats each font pixel; the top bit is the leftmost column. At
                // size 2, px 5 falls in column 2, mask 0x20.
                bool set = (glyph[py / size] & (0x80 >> (px / size))) != 0;
                uint8_t got = frame[static_cast<size_t>(sy * screenWidth + sx)];
                // A set pixel must have the text's colour. A clear one must equal background, or
                // merely differ from colour when background is anyOtherColour.
                bool right =
                    set || background != anyOtherColour ? got == (set ? colour : background) : got != colour;
                if (!right)
                    return "character " + std::to_string(i) + " ('" + text[i] + "') at (" +
                           std::to_string(sx) + ", " + std::to_string(sy) + "): colour " +
                           std::to_string(got) + ", expected " +
                           (set || background != anyOtherColour ? std::to_string(set ? colour : background)
                                                                : "any but " + std::to_string(colour));
            }
    }
    return "";
}

#ifdef _WIN32
FileSizeLimit::FileSizeLimit(uint64_t) : previousLimit(0), previousHandler(nullptr) {}

FileSizeLimit::~FileSizeLimit() {}

bool FileSizeLimit::available() {
    return false;
}

// Windows' file permissions are not POSIX modes: the switch is never possible, and the tests skip.
AsOrdinaryUser::AsOrdinaryUser(std::filesystem::perms) {}

AsOrdinaryUser::~AsOrdinaryUser() {}

bool AsOrdinaryUser::ok() const {
    return false;
}

TimeZone::TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had = old != nullptr;
    if (had) previous = old;
    hostSetVariable("TZ", zone);
    // The C runtime keeps its own copy of the zone, so it has to reread TZ after each change.
    _tzset();
}

TimeZone::~TimeZone() {
    if (had)
        hostSetVariable("TZ", previous.c_str());
    else
        hostUnsetVariable("TZ");
    _tzset();
}
#else
bool FileSizeLimit::available() {
    return true;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    // Ignored before the limit drops, since the signal's default action would end the test process
    // at the first write past it.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    previousLimit = limit.rlim_cur;
    // Only the soft limit is lowered; the hard one stays, so the destructor can raise it again
    // without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(previousLimit);
    // Undone in reverse: the limit goes back before the signal's old handling does.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);
}

AsOrdinaryUser::AsOrdinaryUser(std::filesystem::perms folderModes) {
    // A process that is already an ordinary user needs no switch; the folder's modes are then left
    // alone and ok() is still true.
    if (geteuid() != 0) return;
    std::filesystem::permissions(".", folderModes);
    // The group changes first, because giving up root's user id also gives up the right to change
    // groups. Only the effective ids change, which lets the destructor return to root.
    switched = setegid(65534) == 0 && seteuid(65534) == 0;
}

AsOrdinaryUser::~AsOrdinaryUser() {
    if (!switched) return;
    // The user id comes back first, as restoring the group needs it. Failure aborts, or later
    // tests would run under the wrong user.
    if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
}

bool AsOrdinaryUser::ok() const {
    return geteuid() != 0;
}

TimeZone::TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had = old != nullptr;
    if (had) previous = old;
    setenv("TZ", zone, 1);
    tzset();
}

TimeZone::~TimeZone() {
    // A TZ that was not set is removed again, since an unset variable and an empty one can mean
    // different zones.
    if (had)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
#endif
