// START: the front-end's program entry.
#include "app/app.h"

#include "platform/dos.h"
#include "platform/run.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// START --help: the program's own options, then those of the build's backend (platformOptions), then the
// window's keys and settings.
constexpr const char* helpOptions =
    "Usage: START [SKIP]\n"
    "The KORVANTHELM front-end: title, main menu, options, high scores, and the game's launch.\n"
    "\n"
    "  SKIP        start at the main menu, without the scrolling title\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "  --show-error TEXT\n"
    "              show TEXT as an error and exit with status 2 (for the launcher)\n";
constexpr const char* helpWindow =
    "\n"
    "In the window: Alt+Enter toggles fullscreen, Ctrl+F5 saves a screenshot.\n"
    "Window settings: $XDG_CONFIG_HOME/korvanthelm/window.conf (see docs/real-window.md).\n";

// The longest error text shown whole; a longer one is cut there and says so (a screen of text is 2,000
// characters, and the console prints at most 1,023 bytes at a time).
constexpr size_t shownErrorLongest = 960;

// An error text as it is safe to show: a control character (other than a line break) would steer the
// terminal, so it is shown in caret notation (ESC as ^[, DEL as ^?); a text past shownErrorLongest is cut
// at a character's start and the number of bytes left out named.
std::string shownError(const std::string& text) {
    std::string shown;
    size_t i = 0;
    for (; i < text.size() && shown.size() < shownErrorLongest; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c >= 0x20 && c != 0x7F)) {
            shown += static_cast<char>(c);
        } else {
            shown += '^';
            shown += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
        }
    }
    // A character of more than one byte is not split: its first bytes go with the rest left out.
    while (i > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 &&
           static_cast<unsigned char>(text[i - 1]) >= 0x80) {
        --i;
        shown.pop_back();
    }
    if (i < text.size()) shown += " [cut: " + std::to_string(text.size() - i) + " more bytes]";
    return shown;
}

// The launcher's errors, shown as the program shows its own fatal errors: on standard output and, when that
// goes nowhere the player looks (a desktop start), in the window until a key.
void showError(int argc, char** argv) {
    printOut("%s\n", shownError(argc > 2 ? argv[2] : "").c_str());
    dosExit(2);
}

} // namespace

int main(int argc, char** argv) {
    // The options of a modern program; the front-end's own arguments keep their DOS meaning.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(helpOptions, stdout);
        for (const PlatformOption& option : platformOptions())
            std::fputs(option.help, stdout);
        std::fputs(helpWindow, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("START (KORVANTHELM front-end) %s\n", KOR_VERSION);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--show-error") == 0) return platformRun(argc, argv, showError);
    for (const PlatformOption& option : platformOptions())
        if (argc >= 2 + option.leastFollowing && std::strcmp(argv[1], option.name) == 0)
            return option.run(argc, argv);
    return platformRun(argc, argv, frontEndMain);
}
