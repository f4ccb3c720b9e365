// CONFIG.DAT: defaults, layout, short files and the single-block writes.
#include "core/config.h"
#include "core/field.h"
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"

#include <filesystem>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

class ConfigTest : public GameDirTest {};

// Reads four bytes, lowest first, whatever the host's byte order: 4C 04 00 00 gives 1100. The top
// byte is cast before the shift because a value of 128 or more shifted by 24 does not fit a signed
// int. The caller must make sure that at + 3 is inside the buffer.
uint32_t u32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t u16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Walks the layout by absolute offsets: settings from 0 to 43, eight score rows of 24 bytes from
// 44, ten slots of 20 bytes from 236, ending at 436. A field that moves or changes size fails here
// even if the program still reads its own files.
TEST_F(ConfigTest, NewFileHoldsTheDefaultsByteForByte) {
    createConfig();
    // The stream stays open after creation; closing it first makes sure buffered bytes are on the
    // disk before the file is read.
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
    // Each name is 15 characters padded with spaces plus the terminator, so the 16-byte comparison
    // below checks the terminator too.
    const char* names[8] = {"  A great VGA  ", "game brought to", "    you by     ", "               ",
                            "    TALVERO    ", "   Software    ", "  Enterprises  ", "               "};
    // Scores fall by 200 and levels by one per row: row 7 starts at 212 and holds 600 and 2.
    for (int row = 0; row < 8; ++row) {
        size_t at = 44 + 24 * row;
        EXPECT_EQ(u32(file, at), 2000u - 200 * row);
        EXPECT_EQ(u32(file, at + 4), 9u - row);
        EXPECT_EQ(std::memcmp(file.data() + at + 8, names[row], 16), 0) << row;
    }
    // Byte 13 of a slot is its state, and 255 marks it empty. For slot 9 that is 416 + 13 = 429.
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

TEST_F(ConfigTest, OpeningReadsTheBlocksAndCompletesAShortFileWithTheDefaults) {
    EXPECT_FALSE(openConfig()) << "no file";
    createConfig();
    dosCloseAll();
    const Bytes defaults = readFile("CONFIG.DAT");
    std::filesystem::remove("CONFIG.DAT");
    // Lengths a full disk or a kill could leave: empty, inside each block, at each block's end.
    for (size_t length :
         {size_t{0}, size_t{1}, size_t{44}, size_t{100}, size_t{236}, size_t{327}, size_t{435}}) {
        SCOPED_TRACE(length);
        // The filler 0x5A differs from the defaults around the cuts, so kept bytes can be told
        // from completed ones.
        Bytes file(length, 0x5A);
        // Eleven bytes are the ten characters and the terminator. Below 13 bytes the file does not
        // hold the whole level name field, so no name is planted.
        if (length >= 13) std::memcpy(file.data(), "LEVEL7.LVL", 11);
        // The lower-case name must be found as CONFIG.DAT and must keep its spelling when the file
        // is completed.
        writeFile("config.dat", file);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(openConfig());
        const std::string notice = testing::internal::GetCapturedStderr();
        EXPECT_NE(notice.find("was " + std::to_string(length) + " bytes long"), std::string::npos) << notice;
        // What the file held is kept; the rest holds the defaults, in memory and on the disk.
        Bytes expected = defaults;
        // The expected file is the defaults with the held bytes laid over the front; for length
        // 435 only the last byte comes from the defaults.
        std::copy(file.begin(), file.end(), expected.begin());
        EXPECT_EQ(readFile("config.dat"), expected);
        if (length >= 13) {
            EXPECT_STREQ(configStore.settings.levelFile, "LEVEL7.LVL");
        }
        // The state of slot 9 is at 249 + 180 = 429, so of these lengths only 435 reaches it; with
        // 327 the default must appear.
        EXPECT_EQ(configStore.slots[9].slotState, length > 249 + 180 ? 0x5A : slotEmpty);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"config.dat"}) << "the file keeps its name, no leftovers";
        // Later writes reach the completed file.
        configStore.settings.soundMode = 2;
        saveSettings();
        dosCloseAll();
        EXPECT_EQ(readFile("config.dat")[19], 2);
        std::filesystem::remove("config.dat");
    }
}

// In a folder that takes no new file, a writable short CONFIG.DAT is completed in place.
TEST_F(ConfigTest, AShortFileInAReadOnlyFolderIsCompletedInPlace) {
    createConfig();
    dosCloseAll();
    Bytes expected = readFile("CONFIG.DAT");
    expected[19] = 2; // a setting the short file holds
    // 150 bytes end ten bytes into score row 4, which starts at 140, so the cut falls inside a
    // block and inside a row.
    writeFile("CONFIG.DAT", Bytes(expected.begin(), expected.begin() + 150));
    std::filesystem::permissions("CONFIG.DAT", std::filesystem::perms::all);
    bool opened;
    {
        namespace fs = std::filesystem;
        // Others may list and enter the folder but not write to it, so no temporary file can be
        // made there. The short file itself is open to everyone, which leaves writing in place as
        // the way to complete it.
        AsOrdinaryUser user(fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        if (!user.ok()) GTEST_SKIP() << "cannot act as an ordinary user here";
        testing::internal::CaptureStderr();
        opened = openConfig();
        testing::internal::GetCapturedStderr();
        // Closed while still acting as the ordinary user, so that all writing happens under the
        // restricted rights.
        dosCloseAll();
    }
    std::filesystem::permissions(".", std::filesystem::perms::owner_all);
    EXPECT_TRUE(opened);
    EXPECT_EQ(readFile("CONFIG.DAT"), expected);
}

TEST_F(ConfigTest, AWholeFileIsReadWithoutANotice) {
    createConfig();
    dosCloseAll();
    Bytes file = readFile("CONFIG.DAT");
    // 64 extra bytes follow the 436 of the layout; the final comparison would notice if they were
    // cut off or changed.
    file.resize(500, 0x33); // bytes past the layout are the game's business and stay
    writeFile("CONFIG.DAT", file);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(openConfig());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    dosCloseAll();
    EXPECT_EQ(readFile("CONFIG.DAT"), file);
}

TEST_F(ConfigTest, CreationIsWholeOrNothing) {
    if (!FileSizeLimit::available()) GTEST_SKIP() << "no file size limit on this host";
    {
        FileSizeLimit disk(100);
        // Run through the simulator, so that the fatal error comes back as status 1 and its text
        // can be checked.
        EXPECT_EQ(runOnSim([](int, char**) { createConfig(); }, {}, ""), 1);
    }
    EXPECT_NE(simStdout().find("\nERROR: Unable to create CONFIG.DAT.\n"), std::string::npos);
    EXPECT_FALSE(fileExists("CONFIG.DAT")) << "no CONFIG.DAT rather than a short one";
    // The prefix matches temporary names with and without a process number, but not CONFIG.DAT
    // itself, which has no leading dot.
    auto temporaries = [] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().filename().string().rfind(".CONFIG.DAT", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    };
    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "the temporary file is removed";

    // A temporary file left by a process killed while it wrote is removed, and the new file is whole.
    writeText(".CONFIG.DAT." + std::to_string(getpid()) + ".new", "half a fi");
    createConfig();
    dosCloseAll();
    EXPECT_EQ(readFile("CONFIG.DAT").size(), 436u);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(ConfigTest, AFailedSettingsWriteIsAnErrorNotASuccess) {
    if (!FileSizeLimit::available()) GTEST_SKIP() << "no file size limit on this host";
    createConfig();
    dosCloseAll();
    const Bytes before = readFile("CONFIG.DAT");
    int status;
    {
        // The settings block starts at 0 and is 44 bytes long, so a limit of 20 stops it partway.
        // Bytes 0 to 19 may have been written, which is why the comparison below starts at 20.
        FileSizeLimit disk(20);
        status = runOnSim(
            [](int, char**) {
                openConfig();
                configStore.settings.soundMode = 2;
                saveSettings();
            },
            {}, "");
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(simStdout().find("could not be written: the settings were not saved (File too large).\n"),
              std::string::npos)
        << simStdout();
    Bytes after = readFile("CONFIG.DAT");
    EXPECT_EQ(after.size(), 436u);
    EXPECT_TRUE(std::equal(before.begin() + 20, before.end(), after.begin() + 20)) << "nothing else changed";
}

// Marks bytes that the program itself does not change, 34 to 41 and one in slot 0, then saves a
// changed sound mode. Comparing the whole file proves that only byte 19 differs and that the marks
// survived the rewrite of their block.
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
    // Offset 44 is the score of the first row. The write goes through the store's own stream, and
    // C requires a reposition or flush between writing and reading, so the reload has to seek
    // before it reads.
    std::fseek(configStore.stream, 44, SEEK_SET);
    const uint32_t score = 99999;
    std::fwrite(&score, 4, 1, configStore.stream);
    reloadScores();
    EXPECT_EQ(configStore.scores[0].score, 99999u);
}

// A 13-byte field may be full, with no terminator. The copy must stop at the field's end, giving
// 13 letters, or at the room in the target: with 5 bytes, four letters and the terminator.
TEST_F(ConfigTest, TextFieldsWithoutTerminatorAreCutAtTheirField) {
    char field[13];
    std::memset(field, 'A', sizeof field);
    char out[32];
    copyField(out, sizeof out, field, sizeof field);
    EXPECT_EQ(std::string(out), std::string(13, 'A'));
    copyField(out, 5, field, sizeof field);
    EXPECT_STREQ(out, "AAAA");
}

// There is no value to compare; the test passes when both calls return.
TEST_F(ConfigTest, SavesAfterCloseAllDoNothing) {
    createConfig();
    dosCloseAll();
    saveSettings(); // the stream is gone: must not touch freed memory
    reloadScores();
    SUCCEED();
}

} // namespace
