// CONFIG.DAT: the settings, the high-score table and the saved-game slots, shown field by field.
#include "tools/kortool/kortool.h"

#include <cstddef>
#include <cstring>

namespace kortool {

// Copies CONFIG.DAT between raw bytes and a ConfigFile, and prints a ConfigFile as text.
// parseConfig and configBytes use the structure's memory as the file format, so moving or resizing
// a field changes which bytes are read and written; these assertions stop the build when a listed
// offset moves. defaultConfig fills the same structure from setConfigDefaults, and describeConfig
// only reads it, with byte ranges in its headings that follow the offsets below.
static_assert(offsetof(ConfigSettings, levelReached) == 13);
static_assert(offsetof(ConfigSettings, gameDelay) == 15);
static_assert(offsetof(ConfigSettings, soundMode) == 19);
static_assert(offsetof(ConfigSettings, skillLevel) == 20);
static_assert(offsetof(ConfigSettings, controlKeys) == 22);
static_assert(offsetof(ConfigSettings, gameBytes) == 34);
static_assert(offsetof(ConfigSettings, inputDevice) == 42);
static_assert(offsetof(ConfigSlot, slotState) == 13);
static_assert(offsetof(ConfigFile, scores) == 44);
static_assert(offsetof(ConfigFile, slots) == 236);

namespace {

// Entry 0 is blank so that levels 1-8 index the table directly; describeConfig checks the range
// before it looks here.
constexpr const char* skillNames[9] = {"",      "Piece'a cake", "Really easy",
                                       "Easy",  "Normal",       "A little tough",
                                       "Tough", "Really tough", "Impossible"};
// In the order of controlKeys: entry i names key i.
constexpr const char* controlNames[6] = {"up", "down", "left", "right", "left action", "right action"};

// A text field shown up to its first zero byte and never past its size.
template <size_t N> std::string fieldText(const char (&field)[N]) {
    // The size is tested before the byte is read, so a field filled to its last byte, with no
    // zero, is shown whole.
    size_t length = 0;
    while (length < N && field[length])
        ++length;
    return std::string(field, length);
}

std::string soundName(uint8_t mode) {
    // Every mode other than 0 and 1 reads as "no falling sounds".
    return mode == 0 ? "all sounds off" : mode == 1 ? "all sounds on" : "no falling sounds";
}

std::string deviceName(uint16_t device) {
    // Only the low two bits choose the name: 5 gives 1, joystick 1, while 2 and 3 both give
    // joystick 2.
    const int low = device & 3;
    return low == 0 ? "keyboard" : low == 1 ? "joystick 1" : "joystick 2";
}

// Gives two digits from the low eight bits and drops higher ones: 27 gives 1 and 11, "1B".
std::string hexByte(unsigned value) {
    const char* hex = "0123456789ABCDEF";
    return std::string{hex[(value >> 4) & 15], hex[value & 15]};
}

} // namespace

// The copy sizes are those of the ConfigFile arrays, so the store's arrays must be at least as
// large.
ConfigFile defaultConfig() {
    ConfigStore store{};
    setConfigDefaults(store);
    ConfigFile config{};
    config.settings = store.settings;
    std::memcpy(config.scores, store.scores, sizeof config.scores);
    std::memcpy(config.slots, store.slots, sizeof config.slots);
    return config;
}

// A short file leaves the remaining fields zero, and bytes past the structure are ignored. The
// copy is skipped for an empty file, whose data pointer may be null.
ConfigFile parseConfig(const Bytes& bytes) {
    ConfigFile config{};
    if (!bytes.empty()) std::memcpy(&config, bytes.data(), std::min(bytes.size(), sizeof config));
    return config;
}

// The result has the structure's full size, even when the ConfigFile was parsed from a shorter
// file.
Bytes configBytes(const ConfigFile& config) {
    const auto* raw = reinterpret_cast<const uint8_t*>(&config);
    return Bytes(raw, raw + sizeof config);
}

std::string describeConfig(const ConfigFile& config) {
    const ConfigSettings& s = config.settings;
    std::string text = "Settings (bytes 0-43)\n";
    text += "  levelFile     \"" + fieldText(s.levelFile) + "\"\n";
    text += "  levelReached  " + std::to_string(s.levelReached) + "\n";
    text += "  gameDelay     " + std::to_string(s.gameDelay) + "\n";
    text += "  soundMode     " + std::to_string(s.soundMode) + " (" + soundName(s.soundMode) + ")\n";
    text += "  skillLevel    " + std::to_string(s.skillLevel) + " (" +
            (s.skillLevel >= 1 && s.skillLevel <= 8 ? skillNames[s.skillLevel] : "OUT OF RANGE") + ")\n";
    for (int i = 0; i < 6; ++i) {
        std::string line = std::string("  controlKeys[") + std::to_string(i) + "] " + controlNames[i];
        // The longest label, "right action", makes 29 characters, so 30 lines up the codes and
        // leaves at least one blank.
        line.resize(30, ' ');
        text += line + "code " + std::to_string(s.controlKeys[i]) + " (0x" +
                hexByte(s.controlKeys[i] & 0xFF) + ")\n";
    }
    text += "  bytes 34-41  ";
    for (uint8_t b : s.gameBytes) {
        text += ' ';
        text += hexByte(b);
    }
    text += " (the game's)\n";
    text += "  inputDevice   " + std::to_string(s.inputDevice) + " (" + deviceName(s.inputDevice) + ")\n";
    text += "High scores (bytes 44-235)\n";
    for (int i = 0; i < 8; ++i) {
        char line[96];
        // The mask brings the level to 0-65535 as %5u expects, so -1 would print as 65535.
        std::snprintf(line, sizeof line, "  %d  %10lu  level %5u  \"%s\"\n", i,
                      static_cast<unsigned long>(config.scores[i].score), config.scores[i].level & 0xFFFF,
                      fieldText(config.scores[i].name).c_str());
        text += line;
    }
    text += "Saved-game slots (bytes 236-435)\n";
    for (int i = 0; i < 10; ++i) {
        const ConfigSlot& slot = config.slots[i];
        text += "  " + std::to_string(i) + "  ";
        // State 0xFF marks a free slot, whose text is left out; its three data values are still
        // printed.
        if (slot.slotState == 0xFF) {
            text += "empty";
        } else {
            text += "used (state " + std::to_string(slot.slotState) + "), text \"" +
                    fieldText(slot.slotText) + "\"";
        }
        text += ", data " + std::to_string(slot.slotData[0]) + " " + std::to_string(slot.slotData[1]) + " " +
                std::to_string(slot.slotData[2]) + "\n";
    }
    return text;
}

} // namespace kortool
