// The high-score table: where a new score goes in CONFIG.DAT, the table's layout on the screen, the name
// entry's keys and cursor, and the ways the entry ends.
#include "app/app.h"
#include "core/config.h"
#include "platform/dos.h"
#include "platform/run.h"
#include "platform/sim/sim.h"
#include "screens/highscores.h"
#include "support/test_support.h"
#include "video/vga.h"

#include <cmath>
#include <cstring>

namespace {

// Runs the high-score screens on a simulated machine with a scripted keyboard, then checks what
// they left behind: the table in CONFIG.DAT, the frame, the palette writes and the printed text.
// Expected tables are built from the default rows by inserting the new row and dropping the last.
// The tests share the game directory of their fixture, so a loop over several cases resets the
// simulator and rewrites the default configuration before each run. Row builders here zero the
// entry first, so a short name is padded with zeros and a 16-byte name has no terminator.
ScoreEntry scoreRow(uint32_t score, uint32_t level, const std::string& name) {
    ScoreEntry entry{};
    entry.score = score;
    entry.level = level;
    std::memcpy(entry.name, name.data(), std::min(name.size(), sizeof entry.name));
    return entry;
}

// Takes the rows from the program's own defaults, so the expectations follow the defaults if these
// change. The row numbers written out in the tests, however, depend on the current default scores.
std::vector<ScoreEntry> defaultTable() {
    ConfigStore store{};
    setConfigDefaults(store);
    return std::vector<ScoreEntry>(store.scores, store.scores + scoreRows);
}

// Reads the rows straight from the file, without the program's loader, so it shows what was really
// stored.
std::vector<ScoreEntry> fileTable() {
    Bytes config = readFile("CONFIG.DAT");
    std::vector<ScoreEntry> table(scoreRows);
    // A missing or short file leaves the rows all zero, and the comparison then fails instead of
    // reading past the end.
    if (config.size() >= static_cast<size_t>(slotsOffset))
        std::memcpy(table.data(), config.data() + scoresOffset, sizeof(ScoreEntry) * scoreRows);
    return table;
}

// Replaces the score rows and keeps the other bytes. CONFIG.DAT must already exist in full, since
// its length is not checked before the copy.
void writeTable(const std::vector<ScoreEntry>& table) {
    Bytes config = readFile("CONFIG.DAT");
    std::memcpy(config.data() + scoresOffset, table.data(), sizeof(ScoreEntry) * scoreRows);
    writeFile("CONFIG.DAT", config);
}

std::string describe(const ScoreEntry& entry) {
    std::string name(entry.name, sizeof entry.name);
    // Zeros become dots so that a failure message shows leftover or missing padding.
    for (char& c : name)
        if (c == '\0') c = '.';
    return std::to_string(entry.score) + "/" + std::to_string(entry.level) + "/" + name;
}

::testing::AssertionResult sameTable(const std::vector<ScoreEntry>& got,
                                     const std::vector<ScoreEntry>& want) {
    // Compares whole entries byte by byte, so stray bytes behind a name's terminator count as a
    // difference. Both vectors must hold at least scoreRows entries.
    for (int i = 0; i < scoreRows; ++i)
        if (std::memcmp(&got[static_cast<size_t>(i)], &want[static_cast<size_t>(i)], sizeof(ScoreEntry)) != 0)
            return ::testing::AssertionFailure()
                   << "row " << i << ": " << describe(got[static_cast<size_t>(i)]) << ", expected "
                   << describe(want[static_cast<size_t>(i)]);
    return ::testing::AssertionSuccess();
}

// The table view alone, on the CONFIG.DAT of the directory.
void tableOnly(int, char**) {
    openConfig();
    initGraphics();
    showHighScores();
}

// Runs the entry alone: CONFIG.DAT opened, graphics set up, enterHighScore(1300, 4), which goes into row 4.
constexpr int entryRow = 4;
// 88 + 12 * 4 = 136, the top pixel line of the entry's row.
constexpr int entryY = 88 + 12 * entryRow;
// Row i prints its name in colour 96 + i, so the entry uses 100.
constexpr uint8_t entryColour = 96 + entryRow;
void entryOnly(int, char**) {
    openConfig();
    initGraphics();
    enterHighScore(1300, 4);
}

// Stops at the first zero or after all the bytes, as a full-length name has no terminator.
std::string nameIn(const ScoreEntry& entry) {
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

// The background colour of the test pictures' high-score screen.
constexpr uint8_t scoresBackground = 50;

// Whether the 8x8 cursor block at x of the entry row is filled, empty (background) or something else.
enum class Block { filled, empty, other };
// Counts the pixels of the 8x8 cell that have the name's colour and those that have the
// background's. A letter mixes the two and comes out as other, so it can't pass for a cursor.
Block blockAt(const Bytes& frame, int x) {
    // 64000 is 320 * 200; a frame of another size would make the index below run outside it.
    if (frame.size() != 64000u) return Block::other;
    int filled = 0, empty = 0;
    for (int y = entryY; y < entryY + 8; ++y)
        for (int dx = 0; dx < 8; ++dx) {
            uint8_t p = frame[static_cast<size_t>(y * 320 + x + dx)];
            filled += p == entryColour;
            empty += p == scoresBackground;
        }
    return filled == 64 ? Block::filled : empty == 64 ? Block::empty : Block::other;
}

class HighScoreTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        writeStandardGame();
    }
};

// Plays one game report per score through the front end and checks both the stored row and that
// the rest of the file is untouched. An equal score goes above the old one: 600 takes row 7 and
// pushes the old 600 off the table, and 1400 and 1401 both take row 3.
TEST_F(HighScoreTest, NewScoreGoesAboveEveryRowItEqualsOrExceeds) {
    struct Case {
        // Unsigned, and the largest value is among the cases: compared as a signed number,
        // 4294967295 would be -1 and rank below all rows.
        uint32_t score;
        int row; // -1: below all
    } cases[] = {{599, -1}, {600, 7}, {1400, 3}, {1401, 3}, {5000, 0}, {4294967295u, 0}};
    for (const Case& c : cases) {
        simReset();
        writeDefaultConfig();
        Bytes before = readFile("CONFIG.DAT");
        // The report carries the score and then the level, so 600 becomes ~SC=600~42.
        std::string report = "~SC=" + std::to_string(c.score) + "~42";
        ASSERT_EQ(runFrontEnd({report}, "type \"NEW\"\nkey Enter\nkey q\n"), 0) << c.score;
        std::vector<ScoreEntry> want = defaultTable();
        if (c.row >= 0) {
            // Inserting shifts the lower rows down by one, and dropping the last brings the table
            // back to its fixed length.
            want.insert(want.begin() + c.row, scoreRow(c.score, 42, "NEW"));
            want.pop_back();
        }
        EXPECT_TRUE(sameTable(fileTable(), want)) << c.score;
        Bytes after = readFile("CONFIG.DAT");
        ASSERT_EQ(after.size(), before.size());
        // The table lies between scoresOffset and slotsOffset, so these two comparisons cover the
        // bytes on either side of it.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + scoresOffset, after.begin())) << "settings";
        EXPECT_TRUE(std::equal(before.begin() + slotsOffset, before.end(), after.begin() + slotsOffset))
            << "slots";
        // start-up read the table back, so memory matches the file
        EXPECT_TRUE(
            sameTable(std::vector<ScoreEntry>(configStore.scores, configStore.scores + scoreRows), want))
            << c.score;
    }
}

// 599 is one below the lowest default score. The script is empty, so the run can finish with
// status 0 only if the entry returns without waiting for a key.
TEST_F(HighScoreTest, ScoreBelowAllChangesNothingAndShowsNothing) {
    Bytes before = readFile("CONFIG.DAT");
    ASSERT_EQ(runOnSim(
                  [](int, char**) {
                      openConfig();
                      initGraphics();
                      enterHighScore(599, 3);
                  },
                  {}, ""),
              0);
    EXPECT_EQ(readFile("CONFIG.DAT"), before);
    EXPECT_EQ(countPaletteUploads(), 1) << "only the black palette of start-up";
    // No pixel was drawn, so the table did not appear even in black.
    EXPECT_EQ(currentFrame(), Bytes(64000, 0));
}

TEST_F(HighScoreTest, TableShowsColumnsPositionsAndColours) {
    // Extreme values on purpose: the largest score fills all ten places, and level 0x10007 checks
    // that only the low 16 bits are printed, giving 7, while 65535 is still printed whole.
    std::vector<ScoreEntry> table = {
        scoreRow(4294967295u, 0x10007, "ABCDEFGHIJKLMNOP"), // no terminating zero in the name
        scoreRow(1234567, 65535, "Bob"),
        scoreRow(1000, 2, "Carol"),
        scoreRow(999, 3, "Dan"),
        scoreRow(100, 4, "Eve"),
        scoreRow(50, 5, ""),
        scoreRow(10, 6, "Gil"),
        scoreRow(5, 0, "Hal"),
    };
    writeTable(table);
    ASSERT_EQ(runOnSim(tableOnly, {}, "key Space\n"), 0);
    // The fade-out changes the palette and not the pixels, so the frame can still be read after
    // the view has ended.
    Bytes frame = currentFrame();
    const uint8_t bg = scoresBackground;
    EXPECT_EQ(textMismatch(frame, 50, 76, "SCORE", 14, bg), "");
    EXPECT_EQ(textMismatch(frame, 96, 76, "LEVEL", 14, bg), "");
    EXPECT_EQ(textMismatch(frame, 188, 76, "NAME", 14, bg), "");
    // Scores are right-aligned in ten characters, while levels start at a fixed left edge.
    const char* scores[] = {"4294967295", "   1234567", "      1000", "       999",
                            "       100", "        50", "        10", "         5"};
    const char* levels[] = {"7", "65535", "2", "3", "4", "5", "6", "0"};
    for (int i = 0; i < scoreRows; ++i) {
        int y = 88 + 12 * i;
        auto colour = [](int c) { return static_cast<uint8_t>(c); };
        // Each column has its own colour run. Row 2, for example, has its score in 224 + 8 = 232,
        // its level in 132 and its name in 98.
        EXPECT_EQ(textMismatch(frame, 10, y, scores[i], colour(224 + 4 * i), bg), "") << "row " << i;
        EXPECT_EQ(textMismatch(frame, 96, y, levels[i], colour(130 + i), bg), "") << "row " << i;
        std::string name = nameIn(table[static_cast<size_t>(i)]);
        EXPECT_EQ(textMismatch(frame, 146, y, name, colour(96 + i), bg), "") << "row " << i;
    }
    // the name without its zero shows its 16 bytes and nothing of the next row's score behind it
    EXPECT_EQ(textMismatch(frame, 146 + 128, 88, "    ", 96, bg), "");
    // 768 bytes are 256 colours of three components; all zero means that the last palette was
    // black.
    EXPECT_TRUE(std::all_of(simDacWrites().back().rgb, simDacWrites().back().rgb + 768, [](uint8_t c) {
        return c == 0;
    })) << "faded out at the end";
}

TEST_F(HighScoreTest, WithoutPicsDatTheTableHasALargeTitleOnAClearedScreen) {
    // The fixture wrote this file, so it has to be removed before the run. The background is then
    // colour 0 instead of the picture's 50.
    std::remove("PICS.DAT");
    ASSERT_EQ(runOnSim(tableOnly, {}, "key Space\n"), 0);
    Bytes frame = currentFrame();
    EXPECT_EQ(textMismatch(frame, 72, 10, "HIGH SCORES", 15, 0, 2), "");
    EXPECT_EQ(textMismatch(frame, 50, 76, "SCORE", 14, 0), "");
    EXPECT_EQ(textMismatch(frame, 146, 88, "  A great VGA  ", 96, 0), "") << "back to size 1 for the table";
}

TEST_F(HighScoreTest, MainMenuOpensTheTableWithH) {
    // The snapshot is taken before Space leaves the table, since the menu is drawn again
    // afterwards.
    ASSERT_EQ(runFrontEnd({"skip"}, "key h\nsnap table\nkey Space\nkey q\n"), 0);
    EXPECT_EQ(textMismatch(readFramePng("table.png"), 188, 76, "NAME", 14, scoresBackground), "");
}

// Runs the entry once per script and checks the stored name, its padding and the final screen.
// Enter and Esc both store the name. The 20 typed letters are cut to 15, Backspace on an empty
// name does nothing, and the arrows, F1 and Tab add no character.
TEST_F(HighScoreTest, NameEntryKeys) {
    struct Case {
        const char* script;
        std::string name;
    } cases[] = {
        {"key Enter\n", ""},
        {"key Esc\n", ""},
        {"type \"abcdefghijklmnopqrst\"\nkey Enter\n", "abcdefghijklmno"},
        {"key Backspace\ntype \"ab\"\nkey Backspace\nkey Enter\n", "a"},
        {"key Up\nkey F1\nkey Left\ntype \"x\"\nkey Tab\nkey Esc\n", "x"},
        {"type \"Zed 9!\"\nkey Esc\n", "Zed 9!"},
        // keys pressed while the screen fades in are thrown away
        {"at 100\nkey a\nat 200\nkey b\ntype \"ok\"\nkey Enter\n", "ok"},
    };
    for (const Case& c : cases) {
        simReset();
        writeDefaultConfig();
        ASSERT_EQ(runOnSim(entryOnly, {}, c.script), 0) << c.script;
        std::vector<ScoreEntry> table = fileTable();
        EXPECT_EQ(nameIn(table[entryRow]), c.name) << c.script;
        // Checks every byte from the end of the name to the 16th, so a letter removed by Backspace
        // must not stay in the file.
        EXPECT_TRUE(std::all_of(table[entryRow].name + c.name.size(), table[entryRow].name + 16,
                                [](char ch) { return ch == '\0'; }))
            << c.script << ": the rest of the name is zero";
        EXPECT_EQ(table[entryRow].score, 1300u);
        EXPECT_EQ(table[entryRow].level, 4u);
        // the name stays on the screen without a cursor
        std::string shown = c.name + std::string(16 - c.name.size(), ' ');
        // The text is padded to 16 characters, so the cell where the cursor stood is compared as
        // well and must be blank.
        EXPECT_EQ(textMismatch(currentFrame(), 146, entryY, shown, entryColour, scoresBackground), "")
            << c.script;
    }
}

// Works in two runs: the first finds the moment the fade-in ends, and the second takes snapshots
// at offsets from it. This depends on the simulated clock giving both runs the same timing.
TEST_F(HighScoreTest, CursorBlinksAndFollowsTheName) {
    // When the fade-in ends (and the blinking starts), from a run that only presses Enter late.
    ASSERT_EQ(runOnSim(entryOnly, {}, "at 3000\nkey Enter\n"), 0);
    Bytes master = testMasterPalette();
    int64_t shownAt = -1;
    // Keeps the last write of the full palette before Enter is pressed at 3 seconds; writes after
    // that belong to the way out.
    for (const SimDacWrite& write : simDacWrites())
        if (write.timeUs < 3'000'000 && Bytes(write.rgb, write.rgb + 768) == master) shownAt = write.timeUs;
    ASSERT_GT(shownAt, 0);
    simReset();
    writeDefaultConfig();
    // Rounds the microseconds up to whole milliseconds, so an offset is never counted from before
    // the fade-in ended: 1234001 becomes 1235.
    auto at = [&](int ms) { return "at " + std::to_string((shownAt + 999) / 1000 + ms) + "\n"; };
    // The snapshots at 150, 450, 750 and 1100 ms are expected to find the cursor on, off, on and
    // off. The key at 800 ms falls in the second on phase, and the snapshot without a time waits
    // until it has been taken.
    std::string script = at(150) + "snap on1\n" + at(450) + "snap off1\n" + at(750) + "snap on2\n" + at(800) +
                         "key a\n" + at(1100) + "snap late\n" + "snap typed\n" + "type \"bcdefghijklmn\"\n" +
                         "snap fourteen\n" + "key o\n" + "snap fifteen\n" + "key Enter\n";
    ASSERT_EQ(runOnSim(entryOnly, {}, script), 0);
    EXPECT_EQ(blockAt(readFramePng("on1.png"), 146), Block::filled);
    EXPECT_EQ(blockAt(readFramePng("off1.png"), 146), Block::empty);
    EXPECT_EQ(blockAt(readFramePng("on2.png"), 146), Block::filled);
    // the key, pressed while the cursor is on, is noticed only at the end of the running cycle: at 1100 ms
    // nothing is typed yet and the cursor is off
    EXPECT_EQ(blockAt(readFramePng("late.png"), 146), Block::empty);
    Bytes typed = readFramePng("typed.png");
    EXPECT_EQ(textMismatch(typed, 146, entryY, "a", entryColour, scoresBackground), "");
    // One character of 8 pixels moves the cursor from 146 to 154.
    EXPECT_EQ(blockAt(typed, 154), Block::filled) << "a steady block after the text";
    EXPECT_EQ(blockAt(readFramePng("fourteen.png"), 146 + 8 * 14), Block::filled);
    Bytes fifteen = readFramePng("fifteen.png");
    EXPECT_EQ(textMismatch(fifteen, 146, entryY, "abcdefghijklmno", entryColour, scoresBackground), "");
    // The 16th cell starts at 146 + 120 = 266. The name is full at 15 characters, so no cursor may
    // invite another.
    EXPECT_EQ(blockAt(fifteen, 146 + 8 * 15), Block::empty) << "no cursor after the 15th character";
    EXPECT_EQ(nameIn(fileTable()[entryRow]), "abcdefghijklmno");
}

// Takes its picture before a key is typed, when the new row already has its score and level in
// place.
TEST_F(HighScoreTest, EntryScreenShowsTheTableWithTheNewRowsNameEmpty) {
    ASSERT_EQ(runOnSim(entryOnly, {}, "snap entry\nkey Enter\n"), 0);
    Bytes frame = readFramePng("entry.png");
    EXPECT_EQ(textMismatch(frame, 50, 76, "SCORE", 14, scoresBackground), "");
    EXPECT_EQ(textMismatch(frame, 10, entryY, "      1300", 224 + 4 * entryRow, scoresBackground), "");
    EXPECT_EQ(textMismatch(frame, 96, entryY, "4", 130 + entryRow, scoresBackground), "");
    EXPECT_EQ(textMismatch(frame, 146, entryY, std::string(16, ' '), entryColour, scoresBackground), "");
    // The former row 4 now stands 12 pixels lower and has taken the name colour of row 5, 101.
    EXPECT_EQ(textMismatch(frame, 146, entryY + 12, "    TALVERO    ", entryColour + 1, scoresBackground), "")
        << "the row pushed down";
    EXPECT_EQ(textMismatch(frame, 146, 88, "  A great VGA  ", 96, scoresBackground), "");
}

// The new row is written before the name is typed, so a run that breaks off during the entry shows
// what that first write held. The name must be empty there, not left over from the row that moved
// down.
TEST_F(HighScoreTest, NewRowNeverCarriesTheNameOfTheRowItPushedDown) {
    struct Case {
        const char* what;
        bool pictures;
    } cases[] = {{"with the background", true}, {"PICS.DAT missing", false}};
    for (const Case& c : cases) {
        simReset();
        writeDefaultConfig();
        // The file is not restored, so the case without pictures must come last, and the run after
        // the loop goes without them too.
        if (!c.pictures) std::remove("PICS.DAT");
        // the script ends while the cursor blinks: the row is in the file as written before the entry
        EXPECT_EQ(runOnSim(entryOnly, {}, "idle-limit 1000\nsnap entry\n"), simScriptEndedStatus) << c.what;
        std::vector<ScoreEntry> want = defaultTable();
        want.insert(want.begin() + entryRow, scoreRow(1300, 4, ""));
        want.pop_back();
        EXPECT_TRUE(sameTable(fileTable(), want)) << c.what;
    }
    // Without PICS.DAT the entry runs on the plain background of the table view.
    Bytes frame = readFramePng("entry.png");
    // This picture comes from the last case, as both runs save it under the same name.
    EXPECT_EQ(textMismatch(frame, 72, 10, "HIGH SCORES", 15, 0, 2), "");
    EXPECT_EQ(textMismatch(frame, 146, entryY, std::string(16, ' '), entryColour, 0), "");
    EXPECT_EQ(textMismatch(frame, 146, entryY + 12, "    TALVERO    ", entryColour + 1, 0), "");
    simReset();
    writeDefaultConfig();
    ASSERT_EQ(runOnSim(entryOnly, {}, "type \"Al\"\nkey Enter\n"), 0);
    EXPECT_EQ(nameIn(fileTable()[entryRow]), "Al") << "the entry still takes the name";
}

// The quit must still store the new row, with the letters typed so far or with an empty name if
// there were none.
TEST_F(HighScoreTest, OrderlyEndDuringTheEntryStoresTheNameTypedSoFar) {
    struct Case {
        const char* script;
        std::string name;
    } cases[] = {{"type \"Hal\"\nquit\n", "Hal"}, {"wait 2000\nquit\n", ""}};
    for (const Case& c : cases) {
        simReset();
        writeDefaultConfig();
        EXPECT_EQ(runFrontEnd({"~SC=1300~4"}, c.script), orderlyEndStatus) << c.script;
        std::vector<ScoreEntry> want = defaultTable();
        // Score 1300 belongs in row 4, the same place as in the runs of the entry alone.
        want.insert(want.begin() + entryRow, scoreRow(1300, 4, c.name));
        want.pop_back();
        EXPECT_TRUE(sameTable(fileTable(), want)) << c.script;
        EXPECT_EQ(simStdout().find("Type START"), std::string::npos) << "no exit sequence";
    }
}

// A write that fails at the entry: the player is told that the score was not saved rather than shown a table
// that only memory holds. (The limit falls inside the rows above the new one, which the write leaves as
// they were, so the file is unchanged.)
TEST_F(HighScoreTest, AFailedTableWriteSaysTheScoreWasNotSaved) {
    if (!FileSizeLimit::available()) GTEST_SKIP() << "no file size limit on this host";
    writeDefaultConfig();
    const Bytes before = readFile("CONFIG.DAT");
    int status;
    {
        // The limit holds only inside this block. It must be gone before later code writes files
        // of its own.
        FileSizeLimit disk(50);
        // The script types a name and goes on as after a normal entry; the failure has to show in
        // the status and the printed text.
        status = runFrontEnd({"~SC=1300~4"}, "type \"Hal\"\nkey Enter\nkey q\n");
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(
        simStdout().find("could not be written: the new score was not saved (File too large).\n"
                         "The score of the last game, 1300 at level 4, could not be saved in the high-score "
                         "table.\n"),
        std::string::npos)
        << simStdout();
    // Compares the whole file, so a partly written row would be noticed.
    EXPECT_EQ(readFile("CONFIG.DAT"), before);
}

} // namespace

namespace {

// Has no set-up of its own; the test writes the game files itself before it starts the program.
class ScoreReportScenario : public GameDirTest {};

// The real START-sim started the way the game starts it after a game: the entry, no title, the menu, and
// the table shows the new name.
TEST_F(ScoreReportScenario, ScoreFromTheCommandLineGoesIntoTheTable) {
    writeStandardGame();
    std::vector<ScoreEntry> table = defaultTable();
    // Round scores make the place easy to follow: 500 equals row 3, so the new entry goes there
    // and pushes the old 500 to row 4.
    for (int i = 0; i < scoreRows; ++i)
        table[static_cast<size_t>(i)].score = static_cast<uint32_t>(800 - 100 * i); // 800, 700, ..., 100
    writeTable(table);
    // Runs the program as a separate process, so its files and output are checked and not this
    // process's memory.
    ProcessResult run = runSimProgram(KOR_START_SIM, {"~SC=500~3"},
                                      "type \"Ann\"\nkey Enter\nkey h\nsnap table\nkey Space\nkey q\n");
    ASSERT_EQ(run.status, 0) << readRecord(run, "end.txt");
    std::vector<ScoreEntry> want = table;
    want.insert(want.begin() + 3, scoreRow(500, 3, "Ann"));
    want.pop_back();
    EXPECT_TRUE(sameTable(fileTable(), want));
    Bytes frame = readFramePng(run.recordDir + "/table.png");
    // Row 3 lies at 88 + 36 = 124, with its score in colour 224 + 12 and its name in 96 + 3 = 99.
    EXPECT_EQ(textMismatch(frame, 10, 88 + 36, "       500", 224 + 12, scoresBackground), "");
    EXPECT_EQ(textMismatch(frame, 146, 88 + 36, "Ann", 99, scoresBackground), "");
    // The text that ends a normal session is printed, unlike after a quit during the entry.
    EXPECT_NE(run.standardOutput.find("Type START SKIP"), std::string::npos);
}

} // namespace
