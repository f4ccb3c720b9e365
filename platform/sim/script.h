// The simulator's input script: parsing of its lines into items (see docs/simulator.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class SimItemKind {
    input,    // keyboard bytes, each with the layout character (0 = the BIOS's own)
    snap,     // save the frame as <name>.png
    textSnap, // save the text screen as <name>.png
    quit,     // request an orderly end, as closing the window does
};

struct SimInputByte {
    uint8_t byte;
    uint8_t character;
};

struct SimItem {
    SimItemKind kind = SimItemKind::input;
    std::vector<SimInputByte> bytes;
    std::string name;
    // Timing: untimed items are delivered when the program next looks for input and finds none; a timed
    // item is delivered once the virtual clock reaches its time, whatever the program does.
    bool timed = false;
    // The release half of a key press: delivered at the program's next wait of any kind (a delay, a
    // frame, a peek, a poll, a key read), so a key is down for at least one look of the program.
    bool followUp = false;
    bool absolute = false; // atUs is absolute; otherwise relative to the previous item's delivery
    int64_t atUs = 0;
    int line = 0;
    std::string text; // the script line, for diagnostics
};

struct SimSettings {
    bool displayAvailable = true;
    bool memoryAvailable = true;
    bool gamePortPresent = false;
    uint32_t axisCounts[4] = {0, 0, 0, 0};
    uint8_t buttons = 0;
    uint32_t startTime = 788918400; // 1995-01-01 00:00:00 UTC
    int64_t idleLimitUs = 60'000'000;
};

// Parses text; items are appended, directives change settings. Returns false with a message naming the
// line on the first bad line.
bool parseSimScript(const std::string& text, std::vector<SimItem>& items, SimSettings& settings,
                    std::string* error);

// Scan-code bytes of a named key: make (press) and break (release) sequences. Names are case-insensitive
// (a-z, 0-9, Esc, Enter, Space, Up, GrayUp, KP8, LShift, RCtrl, F1, PrintScreen, ...).
bool simKeyBytes(const std::string& name, std::vector<uint8_t>& make, std::vector<uint8_t>& release);
