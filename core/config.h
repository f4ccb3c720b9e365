// CONFIG.DAT: its three blocks (settings, high scores, saved-game slots), the open store that holds them
// and the reads and writes of the file. The records are shared with the data-file tool.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

static_assert(std::endian::native == std::endian::little, "records are kept as laid out in their files");

#pragma pack(push, 1)
// The settings block of CONFIG.DAT (44 bytes at offset 0).
struct Settings {
    char levelFile[13];      // level file of Start and Practice, 8.3, NUL-terminated
    uint16_t levelReached;   // Practice offers levels 0..levelReached
    uint32_t gameDelay;      // larger is slower
    uint8_t soundMode;       // 0 off, 1 on, 2 no falling sounds
    uint16_t skillLevel;     // 1..8
    uint16_t controlKeys[6]; // key codes: up, down, left, right, left action, right action
    uint8_t gameBytes[8];    // the game's own, kept as read
    uint16_t inputDevice;    // 0 keyboard, 1 joystick 1, 2 joystick 2
};

// One row of the high-score table (24 bytes), rows in descending order of score.
struct ScoreEntry {
    uint32_t score;
    uint32_t level; // written from a 16-bit level
    char name[16];  // at most 15 characters, NUL-terminated
};

// A saved-game slot (20 bytes).
struct SaveSlot {
    char slotText[13];    // handed to the game on a load
    uint8_t slotState;    // 255: empty
    uint16_t slotData[3]; // the game's own
};
#pragma pack(pop)

static_assert(sizeof(Settings) == 44);
static_assert(offsetof(Settings, levelReached) == 13 && offsetof(Settings, gameDelay) == 15);
static_assert(offsetof(Settings, soundMode) == 19 && offsetof(Settings, skillLevel) == 20);
static_assert(offsetof(Settings, controlKeys) == 22 && offsetof(Settings, gameBytes) == 34);
static_assert(offsetof(Settings, inputDevice) == 42);
static_assert(sizeof(ScoreEntry) == 24 && offsetof(ScoreEntry, name) == 8);
static_assert(sizeof(SaveSlot) == 20 && offsetof(SaveSlot, slotState) == 13);

constexpr int scoreRows = 8;
constexpr int saveSlots = 10;
constexpr long scoresOffset = 44;
constexpr long slotsOffset = 236;
constexpr long configFileSize = 436;
constexpr uint8_t slotEmpty = 255;

// The open CONFIG.DAT and the in-memory copies of its three blocks.
struct ConfigStore {
    std::FILE* stream;
    Settings settings;
    ScoreEntry scores[scoreRows];
    SaveSlot slots[saveSlots];
};

extern ConfigStore configStore;

// Opens CONFIG.DAT for update and reads its three blocks; false when there is no such file. A file that
// is there but cannot be opened for update (read-only, unreadable, a directory) is a fatal error that says
// so: it is never taken for a first run. A file shorter than 436 bytes keeps what it holds, takes the
// defaults for the rest, is written back whole at once, and a line on standard error says so.
bool openConfig();
// Creates CONFIG.DAT with the defaults, whole or not at all (fatal error when it cannot be created).
void createConfig();
// Writes one block in place with a single write and syncs it. A failed or short write is a fatal error
// naming what was not saved ("the settings were"); never a silent success.
void writeConfigBlock(long offset, const void* block, size_t size, const char* what);
// Writes the settings block at offset 0.
void saveSettings();
// Reads the score table at offset 44 into memory again.
void reloadScores();
// True while CONFIG.DAT is open (a fatal error or the game launch closes every file).
bool configIsOpen();
// Reads one row of the score table from the file itself, not from the in-memory copy; a short file leaves
// the bytes not read as they were.
void readScoreRow(int row, ScoreEntry& entry);
// Writes one row of the score table in place, as writeConfigBlock does (what names it in the error).
void writeScoreRow(int row, const ScoreEntry& entry, const char* what);
// Writes the whole score table with one write, so on the disk it is either the old table or the new one.
void writeScoreTable(const ScoreEntry (&table)[scoreRows], const char* what);
// Fills the three in-memory blocks with the defaults of a new CONFIG.DAT.
void setConfigDefaults(ConfigStore& store);
