// Program entry: command line, CONFIG.DAT, graphics and palette, the main loop and the ways out.
#include "app/app.h"

#include "app/menu.h"
#include "core/config.h"
#include "core/fatal.h"
#include "integrity/selftest.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"
#include "screens/highscores.h"
#include "screens/title.h"
#include "video/vga.h"

#include <algorithm>
#include <cstring>

const char* const CreditNotice = "KORVANTHELM front-end, re-created for modern systems. Thanks for playing!";

namespace {

// Scans the decimal digits of text[from, to) into value, skipping every other character; the arithmetic
// wraps at the width of T.
template <typename T> T scanDigits(const char* from, const char* to) {
    T value = 0;
    for (const char* c = from; c < to; ++c)
        if (*c >= '0' && *c <= '9') value = static_cast<T>(value * 10u + static_cast<unsigned>(*c - '0'));
    return value;
}

void runMainLoop() {
    char command;
    do {
        command = mainMenu();
        for (const MenuCommand& entry : MainMenuCommands)
            if (entry.letter == command && entry.handler != nullptr) entry.handler();
    } while (command != quitLetter);
}

void printClosingLines() {
    printOut("%s\n", CreditNotice);
    printOut("\nType START SKIP to skip scrolling title screen.\n");
}

void exitSequence() {
    fadeOut();
    closegraph();
    dosCloseAll();
    printClosingLines();
}

} // namespace

StartupOptions parseCommandLine(int argc, char** argv) {
    StartupOptions options{false, 0, 0};
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "skip") == 0 || std::strcmp(argument, "SKIP") == 0) options.noTitle = true;
        if (std::strstr(argument, "~SC=") == nullptr) continue;
        // A score report: "~SC=", the score, "~", the level. Scanning starts after the first four
        // characters; without a second "~" the digits up to the end are the score and the level is 0.
        options.noTitle = true;
        const char* end = argument + std::strlen(argument);
        const char* scoreStart = std::min(argument + 4, end);
        const char* separator = std::strchr(scoreStart, '~');
        const char* scoreEnd = separator ? separator : end;
        options.reportedScore = scanDigits<uint32_t>(scoreStart, scoreEnd);
        options.reportedLevel = separator ? scanDigits<uint16_t>(separator + 1, end) : 0;
    }
    return options;
}

void initGraphics() {
    int result = openVga256();
    if (result != grOk) fatalError(grapherrormsg(result));
    const uint8_t black[768] = {};
    uploadPalette(black);
    std::FILE* palette = dosOpen("PALETTE.VGA", "rb");
    if (palette == nullptr) fatalError("Unable to load palette");
    std::memset(MasterPalette, 0, sizeof MasterPalette); // a short file leaves the rest at 0
    dosReadUpTo(MasterPalette, sizeof MasterPalette, palette);
    dosClose(palette);
    for (uint8_t& component : MasterPalette)
        component = static_cast<uint8_t>(component >> 2);
}

namespace {

void startUp(const StartupOptions& options) {
    noteActivity("start-up");
    if (!openConfig()) {
        // First run: the self-test decides whether CONFIG.DAT is created. Declining ends quietly, so the
        // next start runs the test again.
        if (runSelfTest() == SelfTestOutcome::stop) {
            reportUnsavedScore();
            dosCloseAll();
            return;
        }
        createConfig();
    }
    initGraphics();
    dosSrand(static_cast<uint16_t>(dosTime()));
    // A finished game's score goes into the table, which is then read back since the entry changed the
    // file directly.
    if (options.reportedScore != 0) {
        enterHighScore(options.reportedScore, options.reportedLevel);
        reloadScores();
    }
    releaseReportedScore();
    if (!options.noTitle) showTitle();
    runMainLoop();
    exitSequence();
}

} // namespace

void frontEndMain(int argc, char** argv) {
    StartupOptions options = parseCommandLine(argc, argv);
    holdReportedScore(options.reportedScore, options.reportedLevel);
    try {
        startUp(options);
    } catch (const OrderlyEnd&) {
        reportUnsavedScore();
        // The display went away under the program: what was on show is gone, so standard output says that
        // the program ended, as after quitting. An end the player asked for says nothing.
        if (orderlyEndForLostDisplay()) printClosingLines();
        throw;
    }
}
