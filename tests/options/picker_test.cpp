// The stronghold picker on the simulator: pages of four, picks by number, the names shown from the level
// files, and the files that cannot show one.
#include "options/picker.h"

#include "app/app.h"
#include "core/config.h"
#include "options/panel.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"
#include "platform/sim/sim.h"
#include "screen_check.h"
#include "support/test_support.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A level file of 91 bytes whose stronghold name field (40 bytes at offset 47) holds name.
Bytes levelFile(const std::string& name) {
    // The 0x11 filler makes every byte outside the name non-zero, and the zeroed field ends a
    // short name. "Short" fills offsets 47 to 51 and leaves 52 to 86 at zero; a name of 40
    // characters or more fills the field and leaves no zero in it.
    Bytes bytes(91, 0x11);
    std::fill(bytes.begin() + 47, bytes.begin() + 87, 0);
    std::memcpy(bytes.data() + 47, name.data(), std::min<size_t>(name.size(), 40));
    return bytes;
}

void pickerBody(int, char**) {
    openConfig();
    initGraphics();
    setfillstyle(solidFill, 0);
    pickStronghold();
}

class PickerTest : public GameDirTest {
  protected:
    // The saved 7 lets the tests tell a pick, which sets levelReached to 0, from a cancel, which
    // leaves it alone.
    void SetUp() override {
        GameDirTest::SetUp();
        writeStandardData();
        createConfig();
        configStore.settings.levelReached = 7;
        saveSettings();
        dosCloseAll();
    }
    // "L3.LVL" and the like. (Built by appending: GCC 12 at -O3 misreads a literal + std::to_string.)
    static std::string numbered(const char* prefix, int i, const char* suffix = "") {
        std::string text = prefix;
        text += std::to_string(i);
        text += suffix;
        return text;
    }
    // Level files L1.LVL .. Ln.LVL named "Stronghold i".
    static void writeLevels(int count) {
        for (int i = 1; i <= count; ++i)
            writeFile(numbered("L", i, ".LVL"), levelFile(numbered("Stronghold ", i)));
    }
    // Turns each character into one key line and appends end as it stands: run("m", "quit\n")
    // plays "key m", then "quit". A picker that returns by itself gives 0; a script that quits
    // while it still waits gives orderlyEndStatus and leaves the panel in the frame.
    int run(const std::string& keys, const std::string& end = "") {
        std::string script;
        for (char c : keys)
            script += std::string("key ") + (c == 'E' ? "Esc" : std::string(1, c)) + "\n";
        return runOnSim(pickerBody, {}, script + end);
    }
    static std::string levelFileSetting() { return configStore.settings.levelFile; }
};

struct PickCase {
    int files;
    const char* keys;   // one key each; E is Esc
    const char* picked; // nullptr: nothing picked
};

// A digit without an entry turns the page just as m does, and so does any other key that does not
// cancel. With six files, "4x9m1" turns four times, which ends on the first page, where 1 picks
// L2.LVL; in "m20" the 2 turns back from the second page and 0 picks L1.LVL.
TEST_F(PickerTest, PagesOfFourWrapAroundAndADigitPicksItsEntry) {
    const PickCase cases[] = {
        {6, "0", "L1.LVL"},   {6, "3", "L4.LVL"},   {6, "m1", "L6.LVL"},    {6, "m0", "L5.LVL"},
        {6, "m20", "L1.LVL"}, {6, "mm3", "L4.LVL"}, {6, "4x9m1", "L2.LVL"}, {4, "m3", "L4.LVL"},
        {4, "mm0", "L1.LVL"}, {7, "m2", "L7.LVL"},  {7, "m31", "L2.LVL"},   {6, "q", nullptr},
        {6, "mQ", nullptr},   {6, "mmE", nullptr},  {0, "01m9q", nullptr},  {0, "0E", nullptr},
        {1, "1m0", "L1.LVL"},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files, keys " + c.keys);
        simReset();
        // An earlier case may have left more level files than this one wants, and they would show
        // up as extra entries.
        for (int i = 1; i <= 7; ++i)
            std::remove(numbered("L", i, ".LVL").c_str());
        writeLevels(c.files);
        ASSERT_EQ(run(c.keys), 0);
        EXPECT_EQ(simScriptPosition(), simScriptLength()) << "every key was read";
        // A cancelled case expects the settings of SetUp even after an earlier case picked a file,
        // so each run has to start from the saved settings and not from the last pick.
        EXPECT_EQ(levelFileSetting(), c.picked ? c.picked : "KOR00000.LVL");
        EXPECT_EQ(uint16_t{configStore.settings.levelReached}, c.picked ? 0 : 7);
        EXPECT_TRUE(areaIs(currentFrame(), panelLeft, panelTop, panelRight, panelBottom, 0));
    }
}

// Entries are ten pixel rows apart from y 140, the number at x 37 and the name at x 57. The page
// is turned first, so the black area at the end also proves that the third and fourth names of the
// first page were wiped.
TEST_F(PickerTest, APageShowsItsFrameNumbersAndNames) {
    writeLevels(6);
    ASSERT_EQ(run("m", "quit\n"), orderlyEndStatus);
    Bytes frame = currentFrame();
    EXPECT_TRUE(showsText(frame, 37, 116, "Press a number to", 14));
    EXPECT_TRUE(showsText(frame, 37, 126, "pick a stronghold", 14));
    EXPECT_TRUE(showsText(frame, 180, 116, "M- More files", 2));
    EXPECT_TRUE(showsText(frame, 180, 126, "ESC- Cancel", 4));
    EXPECT_TRUE(areaIs(frame, 175, 116, 175, 136, 7));
    EXPECT_TRUE(areaIs(frame, 37, 136, 281, 136, 7));
    EXPECT_TRUE(showsText(frame, 37, 140, "0-", 15));
    EXPECT_TRUE(showsText(frame, 57, 140, "Stronghold 5", 13));
    EXPECT_TRUE(showsText(frame, 37, 150, "1-", 15));
    EXPECT_TRUE(showsText(frame, 57, 150, "Stronghold 6", 13));
    EXPECT_TRUE(areaIs(frame, 37, 160, 281, 180, 0)) << "only two entries on the second page";
}

TEST_F(PickerTest, NamesAreCutAfterFifteenCharacters) {
    writeFile("A.LVL", levelFile("Twenty characters!!!"));
    writeFile("B.LVL", levelFile("Short"));
    ASSERT_EQ(run("", "quit\n"), orderlyEndStatus);
    Bytes frame = currentFrame();
    EXPECT_TRUE(showsText(frame, 57, 140, "Twenty characte", 13));
    // Fifteen cells of 8 pixels end at x 176, so a sixteenth character would show from x 177.
    EXPECT_TRUE(areaIs(frame, 57 + 15 * 8, 140, 281, 147, 0));
    EXPECT_TRUE(showsText(frame, 57, 150, "Short", 13));
    EXPECT_TRUE(areaIs(frame, 57 + 5 * 8, 150, 281, 157, 0));
}

// (POSIX file modes.)
#ifndef _WIN32
// Root reads every file whatever its mode; while this guard lives the test runs as an ordinary user.
struct AsOrdinaryUser {
    // Only the effective user changes. The real user stays root, which is what allows the
    // destructor to switch back; without root at the start, switched stays false and the guard
    // does nothing.
    bool switched = geteuid() == 0 && seteuid(65534) == 0;
    AsOrdinaryUser() = default;
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    ~AsOrdinaryUser() {
        // A destructor cannot report a failed test, and the tests after it would run on as the
        // wrong user.
        if (switched && seteuid(0) != 0) std::abort();
    }
};

// The name field starts at offset 47. The 10-byte file ends before it and shows its file name,
// while the 49-byte file supplies just two name bytes, which replace the "PA" of PARTIAL.
TEST_F(PickerTest, AShortFileShowsItsOwnNameAndAnUnreadableOneOnlyItsNumber) {
    writeFile("EMPTY.LVL", Bytes(10, 0x41));
    Bytes partial(49, 0x41);
    partial[47] = 'X';
    partial[48] = 'Y';
    writeFile("PARTIAL.LVL", partial);
    writeFile("SECRET.LVL", levelFile("Hidden"));
    // The files were made by the user who started the test, so the ordinary user needs these modes
    // to work in the folder and on CONFIG.DAT.
    chmod(dir.c_str(), 0777);
    chmod("CONFIG.DAT", 0666);
    chmod("SECRET.LVL", 0);
    {
        AsOrdinaryUser user;
        ASSERT_EQ(std::fopen("SECRET.LVL", "rb"), nullptr) << "the file must be unreadable for this test";
        ASSERT_EQ(run("", "quit\n"), orderlyEndStatus);
    }
    Bytes frame = currentFrame();
    EXPECT_TRUE(showsText(frame, 57, 140, "EMPTY", 13));
    EXPECT_TRUE(showsText(frame, 57, 150, "XYRTIAL", 13)) << "the name's start over the file name";
    EXPECT_TRUE(showsText(frame, 37, 160, "2-", 15));
    EXPECT_TRUE(areaIs(frame, 37 + 16, 160, 281, 167, 0)) << "nothing follows the number";
    simReset();
    {
        AsOrdinaryUser user;
        ASSERT_EQ(run("2"), 0);
    }
    EXPECT_EQ(levelFileSetting(), "SECRET.LVL") << "an unreadable file can still be picked";
    EXPECT_EQ(uint16_t{configStore.settings.levelReached}, 0);
}
#endif

} // namespace
