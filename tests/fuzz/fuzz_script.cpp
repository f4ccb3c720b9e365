// The simulator's script parser on any text. Whatever it accepts must keep the promise that no run can
// hang: every time within an hour of virtual time, the idle limit within ten minutes, and no more input
// bytes than the text could ask for (a repeat gives at most 1000 make codes).
#include "platform/sim/script.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<SimItem> items;
    SimSettings settings;
    std::string error;
    if (!parseSimScript(text, items, settings, &error)) {
        if (error.find("script line ") != 0) std::abort();
        return 0;
    }
    if (settings.idleLimitUs < 0 || settings.idleLimitUs > 600'000'000) std::abort();
    size_t bytes = 0;
    for (const SimItem& item : items) {
        if (item.atUs < 0 || item.atUs > 3'600'000'000) std::abort();
        bytes += item.bytes.size();
    }
    if (bytes > 6000 * (size + 1)) std::abort();
    return 0;
}
