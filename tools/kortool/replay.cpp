// Session recordings (docs/replay.md): list the events readably, or turn the input into a simulator script.
#include "platform/display.h"
#include "platform/record/format.h"
#include "tools/kortool/kortool.h"

#include <algorithm>
#include <cstring>

namespace kortool {

namespace {

// A damaged or foreign recording: the reason on standard error, then DamagedRecording.
[[noreturn]] void damaged(const std::string& message) {
    std::fprintf(stderr, "kortool: %s\n", message.c_str());
    throw DamagedRecording{};
}

void openRecording(RecordReader& reader, const std::string& path) {
    if (!reader.open(path)) damaged(reader.error());
}

// Walks a recording, keeping the clock of each run as it stood at the end of each wait (the microsecond
// each I/O port access adds between waits is not in the file, so it is left out).
struct Walk {
    int64_t clockUs = 0;
    std::vector<uint8_t> frame = std::vector<uint8_t>(screenBytes, 0);
    uint8_t dac[768] = {};

    void take(const RecordEvent& e) {
        switch (e.tag) {
        case RecordTag::segment:
            clockUs = e.n[0];
            break;
        case RecordTag::wait:
        case RecordTag::waitRun:
            clockUs += e.n[2];
            break;
        case RecordTag::frame:
        case RecordTag::shown:
            for (size_t i = 0; i < e.data.size(); ++i)
                frame[i] ^= e.data[i];
            break;
        case RecordTag::dac:
            for (int64_t i = e.n[0] * 3, j = 0; i < (e.n[0] + e.n[1]) * 3; ++i, ++j)
                dac[i] ^= e.data[static_cast<size_t>(j)];
            break;
        default:
            break;
        }
    }
};

} // namespace

void showRecording(const std::string& path) {
    RecordReader reader;
    openRecording(reader, path);
    RecordEvent event;
    Walk walk;
    std::printf("%s: session recording, format version %u\n", path.c_str(), reader.version());
    long long frames = 0, uploads = 0, keys = 0;
    while (reader.next(event)) {
        walk.take(event);
        std::string text = recordEventText(event);
        if (event.tag == RecordTag::frame || event.tag == RecordTag::shown) {
            char sums[64];
            std::snprintf(sums, sizeof sums, ", checksum %08x",
                          recordHash(walk.frame.data(), walk.frame.size()));
            text += sums;
            ++frames;
        } else if (event.tag == RecordTag::dac) {
            char sums[64];
            std::snprintf(sums, sizeof sums, ", DAC checksum %08x", recordHash(walk.dac, sizeof walk.dac));
            text += sums;
            ++uploads;
        } else if (event.tag == RecordTag::key) {
            ++keys;
        }
        if (event.tag == RecordTag::segment) {
            std::printf("-- program run %d: %s\n", reader.segmentsSeen(), text.c_str());
        } else {
            std::printf("%12.6f s  %s\n", static_cast<double>(walk.clockUs) / 1e6, text.c_str());
        }
    }
    if (!reader.error().empty()) damaged(path + ": " + reader.error());
    std::printf("%d program runs, %lld frames, %lld DAC uploads, %lld key bytes%s\n", reader.segmentsSeen(),
                frames, uploads, keys,
                reader.cutShort() ? "; the recording was cut short (no orderly end)" : "");
}

// The simulator script of a recording: the key bytes and the orderly end as timed commands at the virtual
// time they arrived. The simulator's clock runs on across an exec, the recording's starts again in each
// run, so later runs are shifted by where the previous run ended.
std::string scriptOf(const std::string& path) {
    RecordReader reader;
    openRecording(reader, path);
    RecordEvent event;
    Walk walk;
    std::string script =
        "# converted from " + path +
        ": the recorded input, timed to the millisecond\n"
        "# (a replay of the recording is exact; this script is as near as timed commands get)\n";
    std::string notes;
    int64_t offsetUs = 0;
    int64_t segmentStartUs = 0;
    int64_t lastUs = 0;
    bool timeSet = false;
    std::string pendingBytes;
    int64_t pendingAtUs = -1;
    auto flushBytes = [&]() {
        if (pendingBytes.empty()) return;
        script += "at " + std::to_string((pendingAtUs + 999) / 1000) + "\nbytes" + pendingBytes + "\n";
        pendingBytes.clear();
    };
    auto scriptTime = [&]() { return offsetUs + walk.clockUs - segmentStartUs; };
    while (reader.next(event)) {
        if (event.tag == RecordTag::segment) {
            flushBytes();
            if (reader.segmentsSeen() > 1) offsetUs += lastUs - segmentStartUs;
            walk.take(event);
            segmentStartUs = walk.clockUs;
            lastUs = walk.clockUs;
            if (reader.segmentsSeen() == 1 && !event.args.empty()) {
                std::string args;
                for (const std::string& arg : event.args)
                    args += " " + arg;
                script += "# run the program with the arguments:" + args + "\n";
            }
            continue;
        }
        walk.take(event);
        lastUs = std::max(lastUs, walk.clockUs);
        switch (event.tag) {
        case RecordTag::key: {
            // Bytes that came in one wait go together; they arrive at the time the wait ended.
            char hex[8];
            std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned>(event.n[0] & 0xFF));
            pendingBytes += hex;
            if (event.n[1] != 0 && notes.find("layout") == std::string::npos)
                notes += "# the layout characters of the keys are left out: the BIOS gives its own US ones\n";
            break;
        }
        case RecordTag::wait:
        case RecordTag::waitRun:
            pendingAtUs = scriptTime(); // the bytes reached the program when this wait ended
            flushBytes();
            break;
        case RecordTag::quit:
            flushBytes();
            script += "at " + std::to_string((scriptTime() + 999) / 1000) + "\nquit\n";
            break;
        case RecordTag::time:
            if (!timeSet) {
                script += "time " + std::to_string(event.n[0] - walk.clockUs / 1000000) + "\n";
                timeSet = true;
            }
            break;
        case RecordTag::gamePort:
            if (notes.find("game port") == std::string::npos)
                notes += "# the game-port readings cannot be scripted; a replay of the recording has them\n";
            break;
        default:
            break;
        }
    }
    flushBytes();
    if (!reader.error().empty()) damaged(path + ": " + reader.error());
    return notes + script;
}

} // namespace kortool
