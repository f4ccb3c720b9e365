// The headless simulator backend: a virtual clock, scripted input and a recorder.
//
// Delays and frame waits advance the virtual clock at once. Script items are delivered as docs/simulator.md
// describes. The recordings are kept in memory for in-process tests and, when KORSIM_OUT names a
// directory, appended to files there, so that a run that goes through an exec (START -> KOR.EXE -> START)
// leaves one continuous record.
#include "platform/host/env.h"
#include "platform/host/host.h"
#include "platform/sim/sim.h"

#include "platform/console.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/machine/backend.h"
#include "platform/machine/machine.h"
#include "platform/machine/present.h"
#include "platform/pc/framepng.h"
#include "platform/pc/textscreen.h"
#include "platform/record/format.h"
#include "platform/record/recorder.h"
#include "platform/sim/replay.h"
#include "platform/sim/script.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

struct SimState {
    int64_t nowUs = 0;
    int64_t lastDeliveryUs = 0;
    int64_t idleUs = 0;
    int64_t peekMarkUs = -1; // when the program last peeked at an empty buffer with nothing delivered since
    std::vector<SimItem> items;
    size_t position = 0;
    SimSettings settings;
    bool displayOpen = false;
    bool followExec = false;
    std::string outDir;
    std::string activity;
    std::vector<SimDacWrite> dacWrites;
    std::vector<uint64_t> frameWaits;
    // What a window would show of the graphics screen, by the window's rule on the virtual clock.
    ShownFrame shown;
    int64_t nextFrameLookUs = 0;
    std::vector<SimShownFrame> shownFrames;
    std::string console;
    TextScreen textScreen; // the console as the window would show it
    std::string standardOutput;
    std::vector<std::vector<std::string>> execRequests;
    std::string endReason;
};

SimState sim;

// How long a scripted key press is held before its release.
constexpr int64_t keyHoldUs = 50'000;

void appendFile(const char* name, const std::string& text) {
    if (sim.outDir.empty()) return;
    std::string path = sim.outDir + "/" + name;
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

void applySettings() {
    dosSetMemoryAvailable(sim.settings.memoryAvailable);
    gamePortSet(sim.settings.gamePortPresent, sim.settings.axisCounts, sim.settings.buttons);
}

const char* waitName(WaitKind kind) {
    switch (kind) {
    case WaitKind::keyRead:
        return "waits for a key (BIOS read)";
    case WaitKind::peek:
        return "peeks for a key";
    case WaitKind::poll:
        return "polls the keyboard";
    case WaitKind::frame:
        return "waits for a frame";
    case WaitKind::time:
        return "waits";
    }
    return "waits";
}

[[noreturn]] void endScript(WaitKind kind) {
    char text[512];
    std::snprintf(text, sizeof text, "the script ended while the program %s%s%s at %.1f ms (frame %llu)",
                  waitName(kind), sim.activity.empty() ? "" : " in ", sim.activity.c_str(),
                  static_cast<double>(sim.nowUs) / 1000.0,
                  static_cast<unsigned long long>(displayFrameNumber()));
    sim.endReason = text;
    std::fprintf(stderr, "simulator: %s\n", text);
    appendFile("end.txt", std::string(text) + "\n");
    throw ProgramExit{simScriptEndedStatus};
}

int64_t dueTime(const SimItem& item) {
    return item.absolute ? item.atUs : sim.lastDeliveryUs + item.atUs;
}

void deliver(const SimItem& item) {
    ++sim.position;
    if (item.followUp) { // the release of a key: the timing of the script goes by the presses
        for (const SimInputByte& b : item.bytes)
            keyboardControllerPush(b.byte, b.character);
        return;
    }
    sim.lastDeliveryUs = sim.nowUs;
    sim.idleUs = 0;
    sim.peekMarkUs = -1;
    switch (item.kind) {
    case SimItemKind::input:
        for (const SimInputByte& b : item.bytes)
            keyboardControllerPush(b.byte, b.character);
        break;
    case SimItemKind::snap: {
        std::string path = (sim.outDir.empty() ? std::string(".") : sim.outDir) + "/" + item.name + ".png";
        simSaveFramePng(path.c_str());
        break;
    }
    case SimItemKind::textSnap: {
        std::string path = (sim.outDir.empty() ? std::string(".") : sim.outDir) + "/" + item.name + ".png";
        simSaveTextScreenPng(path.c_str());
        break;
    }
    case SimItemKind::quit:
        requestOrderlyEnd();
        break;
    }
}

// Items the program took; the release of a key whose press it took counts as taken, since nothing can
// depend on a release the program never waited for again.
size_t consumedItems() {
    size_t position = sim.position;
    while (position < sim.items.size() && sim.items[position].followUp)
        ++position;
    return position;
}

void writeExitRecord(int status) {
    char text[256];
    std::snprintf(text, sizeof text, "status=%d time_us=%lld frame=%llu script=%zu/%zu\n", status,
                  static_cast<long long>(sim.nowUs), static_cast<unsigned long long>(displayFrameNumber()),
                  consumedItems(), sim.items.size());
    appendFile("exit.txt", text);
}

// SIGTERM, SIGINT and SIGHUP end a START-sim run as they end START: the handler only asks for the orderly
// end, which the program meets at its next waiting call (options saved, a typed name kept, status 0). Only
// the sim programs install it; in-process tests keep the host's handlers.
void installEndSignalHandlers() {
    hostCatchEndRequests(requestOrderlyEnd, true);
}

// A replay runs in a copy of the player's game folder, which holds the real-window programs: a program
// it execs runs as its simulator build, NAME-sim (KOR.EXE: KOR-sim.EXE), from the game folder or from
// the folder of the running program.
std::string simBuildOf(const char* path) {
    std::string name = path;
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = base.rfind('.');
    std::string simName =
        dot == std::string::npos ? base + "-sim" : base.substr(0, dot) + "-sim" + base.substr(dot);
    if (access(simName.c_str(), X_OK) == 0) return "./" + simName;
    std::error_code ignored;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (ignored) return path;
    // next to START-sim, or where the build puts the stand-in's
    for (const std::filesystem::path& folder :
         {self.parent_path(), self.parent_path() / "tools" / "standin"}) {
        std::string candidate = (folder / simName).string();
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return path;
}

std::string readWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace

// ---- Backend -------------------------------------------------------------------------------------------

void backendStart(int /*argc*/, char** /*argv*/) {
    // A sim program may be recorded, unless it replays a recording (below).
    sessionControl = &recorderControl;
    // A sim program is configured from the environment, which survives an exec.
    simReset();
    installEndSignalHandlers();
    sim.followExec = true;
    if (const char* out = std::getenv(envSimOut)) {
        sim.outDir = out;
        std::error_code ignored;
        std::filesystem::create_directories(sim.outDir, ignored);
    }
    if (const char* script = std::getenv(envSimScript)) {
        std::string error;
        if (!std::ifstream(script, std::ios::binary))
            error = std::string("cannot read the script ") + script;
        else if (!simLoadScript(readWholeFile(script), &error) && error.empty())
            error = "the script does not parse";
        if (!error.empty()) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            throw ProgramExit{2}; // the program never starts; the run ends with status 2 and its record
        }
    }
    if (const char* resume = std::getenv(envSimResume)) {
        long long now = 0, last = 0;
        size_t position = 0;
        if (std::sscanf(resume, "%lld %lld %zu", &now, &last, &position) == 3) {
            sim.nowUs = now;
            sim.lastDeliveryUs = last;
            sim.position = std::min(position, sim.items.size());
        }
        hostUnsetVariable(envSimResume);
    }
    if (const char* recording = std::getenv(envSimReplay)) {
        std::string error;
        int64_t startUs = 0;
        if (!replayOpen(recording, sim.outDir, saveFramePng, &startUs, &error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            appendFile("replay.txt", "replay: " + error + "\n");
            throw ProgramExit{replayDamagedStatus}; // as for a script that does not parse
        }
        sim.nowUs = startUs;
        sessionControl = &replayControl;
    }
}

void backendStop(int status) {
    writeExitRecord(status);
}

int64_t backendNowUs() {
    return sim.nowUs;
}

void backendIoAccess() {
    sim.nowUs += 1;
}

namespace {

// Lets the wait pass on the virtual clock: the script's next item decides where it ends.
void waitOnScript(int64_t deadlineUs, WaitKind kind) {
    if (replayActive()) { // the recording decides what arrives and how much time passes
        replayWait(kind, deadlineUs, &sim.nowUs);
        if (kind == WaitKind::frame) sim.frameWaits.push_back(displayFrameNumber());
        return;
    }
    bool inputWait = waitTakesInput(kind);
    if (kind == WaitKind::poll) deadlineUs = std::max(deadlineUs, sim.nowUs + 1000);
    if (sim.position < sim.items.size()) {
        const SimItem& next = sim.items[sim.position];
        if (next.followUp) {
            // The release of a key: the key stays down for keyHoldUs, as a finger would hold it, unless the
            // script times its next command earlier; a key read takes it at once.
            int64_t due = sim.lastDeliveryUs + keyHoldUs;
            if (sim.position + 1 < sim.items.size() && sim.items[sim.position + 1].timed)
                due = std::min(due, dueTime(sim.items[sim.position + 1]));
            if (kind == WaitKind::keyRead || due <= (kind == WaitKind::peek ? sim.nowUs : deadlineUs)) {
                if (kind != WaitKind::keyRead) sim.nowUs = std::max(sim.nowUs, due);
                deliver(next);
                return;
            }
            if (kind != WaitKind::peek) sim.nowUs = std::max(sim.nowUs, deadlineUs);
            if (kind == WaitKind::frame) sim.frameWaits.push_back(displayFrameNumber());
            return;
        }
        if (next.timed) {
            int64_t due = dueTime(next);
            if (kind == WaitKind::peek) deadlineUs = sim.nowUs;
            if (due <= deadlineUs) {
                sim.nowUs = std::max(sim.nowUs, due);
                deliver(next);
                return;
            }
        } else if (kind == WaitKind::peek) {
            // A peek takes an untimed item only when the program is peeking in a waiting loop: it found the
            // buffer empty before, time has passed since, and nothing arrived in between. A peek that
            // only empties the buffer (peek, read, peek) does not swallow the script.
            if (sim.peekMarkUs >= 0 && sim.nowUs > sim.peekMarkUs) {
                deliver(next);
                return;
            }
            if (sim.peekMarkUs < 0) sim.peekMarkUs = sim.nowUs;
        } else if (inputWait) {
            deliver(next);
            return;
        }
    } else if (kind == WaitKind::keyRead) {
        endScript(kind);
    } else if (kind == WaitKind::poll) {
        sim.idleUs += deadlineUs - sim.nowUs;
        if (sim.idleUs > sim.settings.idleLimitUs) endScript(kind);
    } else if (kind == WaitKind::peek) {
        // A program that peeks between delays (a blinking cursor) would wait for ever: it gets the same
        // idle limit, counted from the last delivery.
        if (sim.nowUs - sim.lastDeliveryUs > sim.settings.idleLimitUs) endScript(kind);
    }
    if (deadlineUs == waitForever) endScript(kind); // only timed items remain, all unreachable
    if (kind != WaitKind::peek) sim.nowUs = std::max(sim.nowUs, deadlineUs);
    if (kind == WaitKind::frame) sim.frameWaits.push_back(displayFrameNumber());
}

// The picture of a shown frame as the window draws it at 320x200, as a checksum of its RGB bytes.
uint32_t shownPictureHash(const uint32_t colours[256]) {
    uint8_t rgb[screenWidth * 3];
    uint32_t hash = recordHash(nullptr, 0);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            uint32_t colour = colours[sim.shown.frame[y * screenWidth + x]];
            rgb[3 * x] = static_cast<uint8_t>(colour >> 16);
            rgb[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
            rgb[3 * x + 2] = static_cast<uint8_t>(colour);
        }
        hash = recordHash(rgb, sizeof rgb, hash);
    }
    return hash;
}

// The one look of a wait that began at beginUs at the frame buffer, where the window's rule puts it; a
// changed frame buffer or DAC is shown there, and the session hears of it as it would from the window.
void lookAtFrame(int64_t beginUs, int64_t deadlineUs, WaitKind kind) {
    if (!sim.displayOpen) return;
    const int64_t at = frameLookWithin(beginUs, sim.nowUs, sim.nextFrameLookUs, deadlineUs, kind);
    if (at < 0) return;
    sim.nextFrameLookUs = frameLookNext(at);
    if (!shownFrameStale(sim.shown, videoMemory(), displayDac())) return;
    uint32_t colours[256];
    shownFrameTake(&sim.shown, videoMemory(), displayDac(), colours);
    machineFrameShown(at);
    SimShownFrame shown{displayFrameAt(at), at, shownPictureHash(colours)};
    sim.shownFrames.push_back(shown);
    char line[64];
    std::snprintf(line, sizeof line, "%llu %08x\n", static_cast<unsigned long long>(shown.frame), shown.hash);
    appendFile("shown.txt", line);
}

} // namespace

void backendWait(int64_t deadlineUs, WaitKind kind) {
    const int64_t beginUs = sim.nowUs;
    waitOnScript(deadlineUs, kind);
    lookAtFrame(beginUs, deadlineUs, kind);
}

bool backendDisplayAvailable() {
    return sim.settings.displayAvailable;
}
bool backendOpenDisplay() {
    if (!sim.settings.displayAvailable) return false;
    sim.displayOpen = true;
    sim.shown.forced = true; // a window that opens shows its first look, whatever it holds
    return true;
}
void backendCloseDisplay() {
    // Back to the text mode, which starts blank (as the window's console does).
    if (sim.displayOpen) appendFile("shown.txt", "text " + std::to_string(displayFrameNumber()) + "\n");
    sim.displayOpen = false;
    textScreenClear(&sim.textScreen);
}

void backendDacWritten(int first, int count) {
    SimDacWrite write{};
    write.frame = displayFrameNumber();
    write.timeUs = sim.nowUs;
    write.first = first;
    write.count = count;
    std::memcpy(write.rgb, displayDac(), sizeof write.rgb);
    sim.dacWrites.push_back(write);
    if (!sim.outDir.empty()) {
        std::string line = std::to_string(write.frame) + " " + std::to_string(write.timeUs) + " " +
                           std::to_string(first) + " " + std::to_string(count) + " ";
        static const char hex[] = "0123456789abcdef";
        for (int i = first * 3; i < (first + count) * 3; ++i) {
            line += hex[write.rgb[i] >> 4];
            line += hex[write.rgb[i] & 15];
        }
        appendFile("dac.log", line + "\n");
    }
}

void backendConsoleClear() {
    sim.console += "{clear}";
    textScreenClear(&sim.textScreen);
    appendFile("console.txt", "{clear}");
}

void backendConsoleWrite(int colour, const char* text) {
    std::string tagged = "{";
    tagged += std::to_string(colour);
    tagged += '}';
    tagged += text;
    sim.console += tagged;
    textScreenWrite(&sim.textScreen, colour, text);
    appendFile("console.txt", tagged);
}

// The simulator stands for the PC, on whose text screen DOS shows both the console and standard output: a
// recording of it shows both there (the simulator keeps standard output apart too, in stdout.txt).
TextPlace backendConsolePlace() {
    return TextPlace::screen;
}

TextPlace backendStdoutPlace() {
    return TextPlace::screen;
}

void backendStdout(const char* text) {
    sim.standardOutput += text;
    std::fputs(text, stdout);
    std::fflush(stdout);
    appendFile("stdout.txt", text);
}

void backendExecRefused(const char* const* argv) {
    std::string line;
    for (int i = 0; argv[i] != nullptr; ++i)
        line += std::string(i ? "\t" : "") + argv[i];
    appendFile("exec-refused.txt", line + "\n");
}

int backendExec(const char* path, const char* const* argv) {
    std::vector<std::string> request;
    for (int i = 0; argv[i] != nullptr; ++i)
        request.emplace_back(argv[i]);
    sim.execRequests.push_back(request);
    std::string line;
    for (size_t i = 0; i < request.size(); ++i)
        line += (i ? "\t" : "") + request[i];
    appendFile("exec.txt", line + "\n");
    if (!sim.followExec) throw ProgramExit{simExecStatus};
    writeExitRecord(-1);
    char resume[128];
    std::snprintf(resume, sizeof resume, "%lld %lld %zu", static_cast<long long>(sim.nowUs),
                  static_cast<long long>(sim.lastDeliveryUs), sim.position);
    hostSetVariable(envSimResume, resume);
    std::string program = replayActive() ? simBuildOf(path) : path;
    replayBeforeExec();
    std::fflush(stdout);
    hostHandOver(program.c_str(), argv);
    hostUnsetVariable(envSimResume);
    backendExecRefused(argv);
    return -1;
}

uint32_t backendTime() {
    return sim.settings.startTime + static_cast<uint32_t>(sim.nowUs / 1000000);
}

void backendNoteActivity(const char* label) {
    sim.activity = label ? label : "";
}

std::span<const PlatformOption> backendOptions() {
    return {};
}

// ---- Control -------------------------------------------------------------------------------------------

void simReset() {
    sim = SimState{};
    textScreenClear(&sim.textScreen);
    machineReset();
    graphicsReset();
    consoleReset();
    dosReset();
    clearOrderlyEnd();
    applySettings();
}

bool simLoadScript(const std::string& text, std::string* error) {
    bool ok = parseSimScript(text, sim.items, sim.settings, error);
    applySettings();
    return ok;
}

void simSetDisplayAvailable(bool available) {
    sim.settings.displayAvailable = available;
}
void simSetMemoryAvailable(bool available) {
    sim.settings.memoryAvailable = available;
    applySettings();
}
void simSetGamePort(bool present, const uint32_t axisCounts[4], uint8_t buttonsPressed) {
    sim.settings.gamePortPresent = present;
    for (int i = 0; i < 4; ++i)
        sim.settings.axisCounts[i] = axisCounts ? axisCounts[i] : 0;
    sim.settings.buttons = buttonsPressed;
    applySettings();
}
void simSetTime(uint32_t secondsSince1970) {
    sim.settings.startTime = secondsSince1970;
}
void simSetIdleLimitMs(int64_t ms) {
    sim.settings.idleLimitUs = ms * 1000;
}

int simRun(ProgramBody body, const std::vector<std::string>& args) {
    std::vector<std::string> storage{"START"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int status = runProgramBody(static_cast<int>(storage.size()), argv.data(), body);
    writeExitRecord(status);
    return status;
}

int64_t simNowUs() {
    return sim.nowUs;
}
uint64_t simFrame() {
    return displayFrameNumber();
}
const std::vector<SimDacWrite>& simDacWrites() {
    return sim.dacWrites;
}
const std::vector<uint64_t>& simFrameWaits() {
    return sim.frameWaits;
}

const std::vector<SimShownFrame>& simShownFrames() {
    return sim.shownFrames;
}
const std::string& simConsole() {
    return sim.console;
}
const TextScreen& simTextScreen() {
    return sim.textScreen;
}
const std::string& simStdout() {
    return sim.standardOutput;
}
const std::vector<std::vector<std::string>>& simExecRequests() {
    return sim.execRequests;
}
const std::string& simEndReason() {
    return sim.endReason;
}
int simScriptPosition() {
    return static_cast<int>(consumedItems());
}
int simScriptLength() {
    return static_cast<int>(sim.items.size());
}

bool simSaveFramePng(const char* path) {
    return saveFramePng(path, videoMemory(), displayDac());
}

bool simSaveTextScreenPng(const char* path) {
    // Drawn by the window's own renderer, then each pixel turned back into its text colour's number.
    std::vector<uint32_t> pixels(static_cast<size_t>(textPixelWidth) * textPixelHeight);
    textScreenRender(sim.textScreen, pixels.data(), textPixelWidth, true);
    std::vector<uint8_t> indices(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t* colour = std::find(TextColourRgb, TextColourRgb + 16, pixels[i] & 0xFFFFFF);
        if (colour == TextColourRgb + 16) return false;
        indices[i] = static_cast<uint8_t>(colour - TextColourRgb);
    }
    uint8_t palette[16 * 3];
    for (int i = 0; i < 16; ++i) {
        palette[i * 3] = static_cast<uint8_t>(TextColourRgb[i] >> 16);
        palette[i * 3 + 1] = static_cast<uint8_t>(TextColourRgb[i] >> 8);
        palette[i * 3 + 2] = static_cast<uint8_t>(TextColourRgb[i]);
    }
    return saveIndexedPng(path, textPixelWidth, textPixelHeight, palette, 16, indices.data());
}
