// The stand-in game. It shows the launch it received (Start, Load, Practice), refuses a practice launch
// without the launch token, and offers keys that act on CONFIG.DAT as the game would: raise levelReached,
// fill a save slot, end the game with a score. Each change rewrites only the bytes of its own field.
// Ending a game replaces the stand-in with ./START and "~SC=<score>~<level>"; Esc returns with "skip".
#include "tools/standin/standin.h"

#include "app/launch.h"
#include "core/config.h"
#include "formats/level.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"
#include "video/vga.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum class LaunchKind { start, load, practice, none };

struct Launch {
    LaunchKind kind = LaunchKind::none;
    std::string commandLine;
    std::string levelFile;
    int slot = -1;
    std::string slotText;
    std::string level;
    std::string token;
    bool tokenAccepted = false;
};

struct StandinState {
    Launch launch;
    std::FILE* config = nullptr;
    std::string message; // the result of the last action
    uint8_t messageColour = 10;
    std::string prompt; // an entry in progress
};

StandinState state;

// Colours of the stand-in's own palette.
constexpr uint8_t grey = 7, lightGreen = 10, lightCyan = 11, lightRed = 12, yellow = 14, white = 15;

// Sixteen colours in the order of the PC's text colours; the other entries stay black.
void uploadOwnPalette() {
    static const uint8_t colours[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    };
    uint8_t palette[768] = {};
    std::memcpy(palette, colours, sizeof colours);
    uploadPalette(palette);
}

void openGraphics() {
    int result = openVga256();
    if (result != grOk) {
        printOut("\nKOR.EXE: %s.\n", grapherrormsg(result));
        dosExit(1);
    }
    uploadOwnPalette();
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

Launch parseLaunch(int argc, char** argv) {
    Launch launch;
    for (int i = 1; i < argc; ++i)
        launch.commandLine += std::string(" ") + argv[i];
    if (argc < 2) return launch;
    const char* first = argv[1];
    if (startsWith(first, "LOAD=")) {
        launch.kind = LaunchKind::load;
        launch.slot = std::atoi(first + 5);
        if (argc > 2) launch.slotText = argv[2];
    } else if (startsWith(first, "PRACTICE=")) {
        launch.kind = LaunchKind::practice;
        launch.level = first + 9;
        if (argc > 2) launch.token = argv[2];
        if (argc > 3) launch.levelFile = argv[3];
        launch.tokenAccepted = launch.token == LaunchToken;
    } else {
        launch.kind = LaunchKind::start;
        launch.levelFile = first;
    }
    return launch;
}

// ---- CONFIG.DAT: single fields, read and written in place ------------------------------------------------

bool readConfig(long offset, void* bytes, size_t count) {
    if (state.config == nullptr) return false;
    std::fseek(state.config, offset, SEEK_SET);
    return std::fread(bytes, 1, count, state.config) == count;
}

void writeConfig(long offset, const void* bytes, size_t count) {
    std::fseek(state.config, offset, SEEK_SET);
    std::fwrite(bytes, 1, count, state.config);
    std::fflush(state.config);
}

constexpr long levelReachedOffset = offsetof(Settings, levelReached);

long slotOffset(int slot) {
    return slotsOffset + static_cast<long>(sizeof(SaveSlot)) * slot;
}

std::string levelReachedText() {
    uint8_t bytes[2];
    if (!readConfig(levelReachedOffset, bytes, sizeof bytes)) return "-";
    return std::to_string(bytes[0] | bytes[1] << 8);
}

void raiseLevelReached() {
    uint8_t bytes[2];
    if (!readConfig(levelReachedOffset, bytes, sizeof bytes)) {
        state.message = "No CONFIG.DAT to write to.";
        state.messageColour = lightRed;
        return;
    }
    unsigned level = static_cast<unsigned>(bytes[0] | bytes[1] << 8);
    if (level < 65535) ++level;
    bytes[0] = static_cast<uint8_t>(level);
    bytes[1] = static_cast<uint8_t>(level >> 8);
    writeConfig(levelReachedOffset, bytes, sizeof bytes);
    state.message = "Level reached is now " + std::to_string(level) + ".";
    state.messageColour = lightGreen;
}

// Writes slotText (zero-filled to its 13 bytes) and marks the slot used; slotData is left as it is.
void fillSlot(int slot, const std::string& text) {
    uint8_t probe;
    if (!readConfig(slotOffset(slot), &probe, 1)) {
        state.message = "No CONFIG.DAT to write to.";
        state.messageColour = lightRed;
        return;
    }
    char field[sizeof(SaveSlot::slotText)] = {};
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
    writeConfig(slotOffset(slot) + static_cast<long>(offsetof(SaveSlot, slotText)), field, sizeof field);
    const uint8_t used = 0;
    writeConfig(slotOffset(slot) + static_cast<long>(offsetof(SaveSlot, slotState)), &used, 1);
    state.message = "Saved to slot " + std::to_string(slot) + ": \"" + text + "\".";
    state.messageColour = lightGreen;
}

// ---- The screen -------------------------------------------------------------------------------------------

// Writes line at (x, y), cut where it would run off the right edge of the screen.
void text(int x, int y, uint8_t colour, const std::string& line) {
    drawText(x, y, colour, line.substr(0, static_cast<size_t>((screenWidth - x) / 8)).c_str());
}

// Writes line from (x, y) within the screen's width: broken at the last space that fits, continuation
// lines indent characters further right (under the value after a label); a word longer than a whole line
// is broken where the line ends. Returns the y below the last line.
int wrappedText(int x, int y, uint8_t colour, std::string line, int indent) {
    int left = x;
    for (;;) {
        const size_t columns = static_cast<size_t>((screenWidth - left) / 8);
        if (line.size() <= columns) {
            text(left, y, colour, line);
            return y + 8;
        }
        size_t cut = line.rfind(' ', columns);
        if (cut == std::string::npos || cut == 0) cut = columns;
        text(left, y, colour, line.substr(0, cut));
        line.erase(0, line.find_first_not_of(' ', cut));
        left = x + 8 * indent;
        y += 8;
    }
}

// The stronghold name of a level file, read no further than its field.
std::string strongholdName(const std::string& levelFile) {
    std::FILE* file = levelFile.empty() ? nullptr : dosOpen(levelFile.c_str(), "rb");
    if (file == nullptr) return "(no such level file)";
    char name[levelNameSize] = {};
    std::fseek(file, levelNameOffset, SEEK_SET);
    dosReadUpTo(name, sizeof name, file);
    dosClose(file);
    return std::string(name, strnlen(name, sizeof name));
}

// The launch received, from y = 16 on; returns the y below it. Values that do not fit (a long stronghold
// name or slot text, the arguments) wrap under themselves.
int drawLaunch() {
    const Launch& launch = state.launch;
    int y = 16;
    switch (launch.kind) {
    case LaunchKind::start:
        text(0, y, white, "Launch: START");
        y = wrappedText(0, y + 8, lightCyan, "Level file: " + launch.levelFile, 12);
        return wrappedText(0, y, lightCyan, "Stronghold: " + strongholdName(launch.levelFile), 12);
    case LaunchKind::load:
        text(0, y, white, "Launch: LOAD");
        text(0, y + 8, lightCyan, "Slot: " + std::to_string(launch.slot));
        return wrappedText(0, y + 16, lightCyan, "Text: \"" + launch.slotText + "\"", 6);
    case LaunchKind::practice:
        text(0, y, white, "Launch: PRACTICE");
        y = wrappedText(0, y + 8, lightCyan, "Level: " + launch.level, 7);
        text(0, y, lightGreen, "Token: accepted");
        y = wrappedText(0, y + 8, lightCyan, "Level file: " + launch.levelFile, 12);
        return wrappedText(0, y, lightCyan, "Stronghold: " + strongholdName(launch.levelFile), 12);
    case LaunchKind::none:
        text(0, y, white, "Launch: none (no arguments)");
        return y + 8;
    }
    return y;
}

// Each part keeps its usual row and moves down only when what is above it took more lines.
void drawScreen() {
    cleardevice();
    text(0, 0, yellow, "KOR.EXE stand-in game");
    int y = drawLaunch();
    y = wrappedText(0, std::max(64, y + 8), grey, "Arguments:" + state.launch.commandLine, 11);
    y = std::max(80, y + 8);
    text(0, y, lightGreen, "Level reached: " + levelReachedText());
    if (state.config == nullptr) text(0, y + 8, lightRed, "CONFIG.DAT not found");
    y = std::max(104, y + 24);
    for (const char* key : {"+      raise the level reached", "S n    save in slot n as SAVEn",
                            "T n    save in slot n, type the text", "E      end the game with a score",
                            "Esc    leave without a score"}) {
        text(0, y, grey, key);
        y += 8;
    }
    y = wrappedText(0, std::max(160, y + 16), state.messageColour, state.message, 0);
    wrappedText(0, std::max(176, y + 8), yellow, state.prompt, 0);
}

void drawRefusal() {
    cleardevice();
    text(0, 0, yellow, "KOR.EXE stand-in game");
    text(0, 16, lightRed, "PRACTICE REFUSED");
    text(0, 32, white, "A practice launch needs the launch");
    text(0, 40, white, "token of the front-end. Given:");
    const int y = wrappedText(0, 48, lightCyan, "\"" + state.launch.token + "\"", 1);
    text(0, std::max(64, y + 8), white, "Practise from the front-end's menu.");
    text(0, std::max(80, y + 24), grey, "Press a key.");
}

// ---- Entries ----------------------------------------------------------------------------------------------

// A line typed at the prompt: digits only, or printable characters; at most limit of them. Enter ends it,
// Backspace removes the last one, Esc gives false.
bool readLine(const std::string& label, size_t limit, bool digitsOnly, std::string* line) {
    line->clear();
    for (;;) {
        state.prompt = label + *line + "_";
        drawScreen();
        int character = biosReadCharacter();
        if (character == charEsc) {
            state.prompt.clear();
            return false;
        }
        if (character == charEnter) break;
        if (character == charBackspace) {
            if (!line->empty()) line->pop_back();
        } else if (line->size() < limit &&
                   (digitsOnly ? std::isdigit(character) != 0 : character >= 32 && character < 127)) {
            *line += static_cast<char>(character);
        }
    }
    state.prompt.clear();
    return true;
}

int readSlotDigit() {
    state.prompt = "Slot (0-9)?";
    drawScreen();
    int character = biosReadCharacter();
    state.prompt.clear();
    if (character >= '0' && character <= '9') return character - '0';
    state.message = "No slot chosen.";
    state.messageColour = lightRed;
    return -1;
}

[[noreturn]] void returnToFrontEnd(const char* argument) {
    noteActivity("return to START");
    const char* argv[] = {"START", argument, nullptr};
    dosCloseAll();
    closegraph();
    dosExec("START", argv);
    printOut("\nKOR.EXE: Unable to transfer to START.\n");
    dosExit(1);
}

// The score and level typed by the player; false when Esc cancelled either.
bool endGame() {
    std::string score, level;
    if (!readLine("Score: ", 10, true, &score)) return false;
    if (!readLine("Level: ", 5, true, &level)) return false;
    unsigned long long scoreValue = score.empty() ? 0 : std::strtoull(score.c_str(), nullptr, 10);
    unsigned long levelValue = level.empty() ? 0 : std::strtoul(level.c_str(), nullptr, 10);
    if (scoreValue > 4294967295ull || levelValue > 65535) {
        state.message = "Score or level too large.";
        state.messageColour = lightRed;
        return false;
    }
    char report[32];
    std::snprintf(report, sizeof report, "~SC=%llu~%lu", scoreValue, levelValue);
    returnToFrontEnd(report);
}

void playGame() {
    for (;;) {
        noteActivity("stand-in game");
        drawScreen();
        int character = std::toupper(biosReadCharacter());
        state.message.clear();
        if (character == '+') {
            raiseLevelReached();
        } else if (character == 'S') {
            int slot = readSlotDigit();
            if (slot >= 0) fillSlot(slot, "SAVE" + std::to_string(slot));
        } else if (character == 'T') {
            int slot = readSlotDigit();
            std::string line;
            if (slot >= 0 && readLine("Slot text: ", 12, false, &line)) fillSlot(slot, line);
        } else if (character == 'E') {
            endGame();
        } else if (character == charEsc) {
            returnToFrontEnd("skip");
        }
    }
}

} // namespace

void standinMain(int argc, char** argv) {
    state = StandinState{};
    state.launch = parseLaunch(argc, argv);
    openGraphics();
    if (state.launch.kind == LaunchKind::practice && !state.launch.tokenAccepted) {
        noteActivity("practice refused");
        drawRefusal();
        biosReadCharacter();
        closegraph();
        printOut("KOR.EXE: practice launch refused: wrong launch token \"%s\".\n",
                 state.launch.token.c_str());
        dosExit(2);
    }
    state.config = dosOpen("CONFIG.DAT", "rb+");
    playGame();
}
