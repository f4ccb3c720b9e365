// The window settings file: any text is read without a crash, and what it sets survives being written back
// and read again (the file is rewritten whole on every fullscreen toggle or resize): the text written from
// the first reading reads without a warning and writes back the same. Only the file's own parse and write
// functions are called, so settings added to it are covered as they come.
#include "platform/sdl/settings.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> warnings;
    const std::string written = formatWindowSettings(parseWindowSettings(text, &warnings));
    std::vector<std::string> again;
    const std::string rewritten = formatWindowSettings(parseWindowSettings(written, &again));
    if (!again.empty() || rewritten != written) std::abort();
    Shortcut shortcut{};
    if (parseShortcut(text, &shortcut)) {
        Shortcut back{};
        if (!parseShortcut(formatShortcut(shortcut), &back) || back.key != shortcut.key ||
            back.modifiers != shortcut.modifiers)
            std::abort();
    }
    return 0;
}
