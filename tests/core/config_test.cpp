// CONFIG.DAT: defaults, layout, short files and the single-block writes.
#include "core/frontend.h"
#include "platform/dos.h"
#include "support/test_support.h"

#include <cstring>

namespace {

class ConfigTest : public GameDirTest {};

uint32_t u32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t u16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST_F(ConfigTest, NewFileHoldsTheDefaultsByteForByte) {
    createConfig();
    dosCloseAll();
    Bytes file = readFile("CONFIG.DAT");
    ASSERT_EQ(file.size(), 436u);
    EXPECT_EQ(std::memcmp(file.data(), "KOR00000.LVL\0", 13), 0);
    EXPECT_EQ(u16(file, 13), 0);
    EXPECT_EQ(u32(file, 15), 1100u);
    EXPECT_EQ(file[19], 1);
    EXPECT_EQ(u16(file, 20), 3);
    const uint16_t keys[6] = {72, 80, 75, 77, 127, 126};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(u16(file, 22 + 2 * i), keys[i]);
    for (int i = 34; i < 44; ++i)
        EXPECT_EQ(file[i], 0) << i;
    const char* names[8] = {"  A great VGA  ", "game brought to", "    you by     ", "               ",
                            "    TALVERO    ", "   Software    ", "  Enterprises  ", "               "};
    for (int row = 0; row < 8; ++row) {
        size_t at = 44 + 24 * row;
        EXPECT_EQ(u32(file, at), 2000u - 200 * row);
        EXPECT_EQ(u32(file, at + 4), 9u - row);
        EXPECT_EQ(std::memcmp(file.data() + at + 8, names[row], 16), 0) << row;
    }
    for (int slot = 0; slot < 10; ++slot) {
        size_t at = 236 + 20 * slot;
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(file[at + i], 0);
        EXPECT_EQ(file[at + 13], 255);
        for (int i = 14; i < 20; ++i)
            EXPECT_EQ(file[at + i], 0);
    }
    EXPECT_EQ(file[249], 255);
}

TEST_F(ConfigTest, OpeningReadsTheBlocksAndAShortFileLeavesZeros) {
    EXPECT_FALSE(openConfig()) << "no file";
    Bytes file(100, 0);
    std::memcpy(file.data(), "LEVEL7.LVL", 10);
    file[20] = 5;
    file[44] = 0x39;
    file[45] = 0x30;
    writeFile("config.dat", file);
    ASSERT_TRUE(openConfig());
    EXPECT_STREQ(configStore.settings.levelFile, "LEVEL7.LVL");
    EXPECT_EQ(configStore.settings.skillLevel, 5);
    EXPECT_EQ(configStore.scores[0].score, 0x3039u);
    EXPECT_EQ(configStore.scores[7].score, 0u);
    EXPECT_EQ(configStore.slots[0].slotState, 0);
}

TEST_F(ConfigTest, SaveSettingsWritesOnlyTheSettingsBlock) {
    createConfig();
    dosCloseAll();
    Bytes before = readFile("CONFIG.DAT");
    for (size_t i = 34; i < 42; ++i)
        before[i] = static_cast<uint8_t>(0xA0 + i); // the game's own bytes
    before[250] = 0x77;                             // slot data
    writeFile("CONFIG.DAT", before);
    ASSERT_TRUE(openConfig());
    configStore.settings.soundMode = 0;
    configStore.slots[0].slotData[0] = 0x1234; // in memory only: never written
    saveSettings();
    dosCloseAll();
    Bytes after = readFile("CONFIG.DAT");
    before[19] = 0;
    EXPECT_EQ(after, before);
}

TEST_F(ConfigTest, ReloadScoresReadsTheTableBack) {
    createConfig();
    std::fseek(configStore.stream, 44, SEEK_SET);
    const uint32_t score = 99999;
    std::fwrite(&score, 4, 1, configStore.stream);
    reloadScores();
    EXPECT_EQ(configStore.scores[0].score, 99999u);
}

TEST_F(ConfigTest, TextFieldsWithoutTerminatorAreCutAtTheirField) {
    char field[13];
    std::memset(field, 'A', sizeof field);
    char out[32];
    copyField(out, sizeof out, field, sizeof field);
    EXPECT_EQ(std::string(out), std::string(13, 'A'));
    copyField(out, 5, field, sizeof field);
    EXPECT_STREQ(out, "AAAA");
}

TEST_F(ConfigTest, SavesAfterCloseAllDoNothing) {
    createConfig();
    dosCloseAll();
    saveSettings(); // the stream is gone: must not touch freed memory
    reloadScores();
    SUCCEED();
}

} // namespace
