// The instructions viewer: pages and their markers, the keys that turn or end them, and damaged files.
#include "app/app.h"
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "screens/instructions.h"
#include "support/test_support.h"
#include "video/vga.h"

namespace {

// Builds small HELP.DAT files record by record, runs the viewer on the simulator with scripted
// keys, and checks the pages shown, the final palette and the messages. A record is a position, a
// colour and a text. Colour 12 marks the prompt that ends a page and waits for a key, and colour 0
// ends the file. Since drawn pixels can stay unseen under a black palette, the tests count the
// times the full palette came up and look at the pixels separately.
struct Line {
    uint8_t x, y, colour;
    std::string text;
};

// Lays each record out as four bytes, x, y, colour and text length, followed by the text without a
// terminator. {10, 20, 15, "FIRST PAGE"} gives 10, 20, 15, 10 and then ten letters.
Bytes helpFile(const std::vector<Line>& lines) {
    Bytes file;
    for (const Line& line : lines) {
        // The length has one byte, so a text must not exceed 255 characters.
        file.insert(file.end(), {line.x, line.y, line.colour, static_cast<uint8_t>(line.text.size())});
        file.insert(file.end(), line.text.begin(), line.text.end());
    }
    return file;
}

void instructionsOnly(int, char**) {
    initGraphics();
    showInstructions();
}

// Fade-ins completed: the times the DAC came to show MasterPalette.
int pagesShown() {
    Bytes master = testMasterPalette();
    int shown = 0;
    bool showing = false;
    for (const SimDacWrite& write : simDacWrites()) {
        bool full = Bytes(write.rgb, write.rgb + 768) == master;
        // Counts only the change to the full palette, so writing the same palette twice in a row
        // still makes one page.
        if (full && !showing) ++shown;
        showing = full;
    }
    return shown;
}

bool blackAtTheEnd() {
    // Needs at least one palette write in the run, as back() on an empty list is undefined.
    const SimDacWrite& last = simDacWrites().back();
    return std::all_of(last.rgb, last.rgb + 768, [](uint8_t c) { return c == 0; });
}

class InstructionsTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        writeStandardData();
    }
};

TEST_F(InstructionsTest, EachPageIsDrawnAtItsPositionsAndColoursThenFadedIn) {
    writeFile("HELP.DAT", helpFile({{10, 20, 15, "FIRST PAGE"},
                                    {40, 100, 200, "in colour 200"},
                                    {30, 180, 12, "Press a key"},
                                    {0, 0, 9, "SECOND"},
                                    {0, 8, 12, ""},
                                    {0, 0, 0, "end"}}));
    ASSERT_EQ(runOnSim(instructionsOnly, {}, "snap one\nkey Space\nsnap two\nkey Enter\n"), 0);
    // The file has two colour-12 records, so two pages; the closing colour-0 record adds none.
    EXPECT_EQ(pagesShown(), 2);
    EXPECT_TRUE(blackAtTheEnd());
    Bytes one = readFramePng("one.png");
    EXPECT_EQ(textMismatch(one, 10, 20, "FIRST PAGE", 15, 0), "");
    EXPECT_EQ(textMismatch(one, 40, 100, "in colour 200", 200, 0), "");
    EXPECT_EQ(textMismatch(one, 30, 180, "Press a key", 12, 0), "");
    // the screen is cleared between pages; an empty colour-12 record ends a page without a prompt
    Bytes two = readFramePng("two.png");
    EXPECT_EQ(textMismatch(two, 0, 0, "SECOND", 9, 0), "");
    // Every pixel must be either background or colour 9. A single pixel left over from the first
    // page would break the sum.
    EXPECT_EQ(std::count(two.begin(), two.end(), 0), 64000 - std::count(two.begin(), two.end(), 9));
}

// Uses three identical short pages and counts how many come up. Esc on the first leaves one, Space
// and then Esc leaves two, and three ordinary keys show them all.
TEST_F(InstructionsTest, KeysTurnPagesAndEscStopsAfterItsPage) {
    const Bytes threePages = helpFile({{0, 0, 12, "1"}, {0, 0, 12, "2"}, {0, 0, 12, "3"}, {0, 0, 0, ""}});
    struct Case {
        const char* script;
        int pages;
    } cases[] = {
        {"key Esc\n", 1},
        {"key F1\nkey Up\nkey x\n", 3}, // keys without a character turn the page too
        {"key Space\nkey Esc\n", 2},
    };
    for (const Case& c : cases) {
        simReset();
        writeFile("HELP.DAT", threePages);
        ASSERT_EQ(runOnSim(instructionsOnly, {}, c.script), 0) << c.script;
        EXPECT_EQ(pagesShown(), c.pages) << c.script;
        EXPECT_TRUE(blackAtTheEnd()) << c.script;
        // The script must be used up to its end, which shows that each page took one key and none
        // was left waiting.
        EXPECT_EQ(simScriptPosition(), simScriptLength()) << c.script;
    }
}

TEST_F(InstructionsTest, RecordsAfterTheLastPageAreDrawnButNeverShown) {
    writeFile("HELP.DAT", helpFile({{0, 0, 12, "page"}, {50, 60, 15, "HIDDEN"}, {0, 0, 0, ""}}));
    // One key is enough: the records after the prompt form no page of their own and must not wait
    // for another.
    ASSERT_EQ(runOnSim(instructionsOnly, {}, "key Space\n"), 0);
    EXPECT_EQ(pagesShown(), 1);
    EXPECT_TRUE(blackAtTheEnd());
    // The text is in the frame although the palette stayed black, so it was drawn but not visible.
    EXPECT_EQ(textMismatch(currentFrame(), 50, 60, "HIDDEN", 15, 0), "");
}

// The colour-0 record comes before a prompt, so reading stops there and the colour-12 record
// behind it is never reached.
TEST_F(InstructionsTest, FileEndMarkerInTheMiddleOfAPageEndsWithoutShowingIt) {
    writeFile("HELP.DAT", helpFile({{0, 0, 15, "never seen"}, {0, 0, 0, ""}, {0, 0, 12, "prompt"}}));
    EXPECT_EQ(runOnSim(instructionsOnly, {}, ""), 0) << "no key is waited for";
    EXPECT_EQ(pagesShown(), 0);
}

// The longest accepted length; 42 characters are tested as a data error among the damaged files.
TEST_F(InstructionsTest, LongestTextIsFortyOneCharacters) {
    writeFile("HELP.DAT", helpFile({{0, 0, 12, std::string(41, 'A')}, {0, 0, 0, ""}}));
    EXPECT_EQ(runOnSim(instructionsOnly, {}, "snap page\nkey Space\n"), 0);
    EXPECT_EQ(pagesShown(), 1);
    EXPECT_EQ(textMismatch(readFramePng("page.png"), 0, 0, std::string(41, 'A'), 12, 0), "");
}

// Each case must end with status 1 and exactly the given text. The page count shows when the
// damage is noticed: records are read as they are needed, so a good first page is still shown
// before the error.
TEST_F(InstructionsTest, MissingOrDamagedFilesAreFatal) {
    const std::string dataError = "\nERROR: Data error in HELP.DAT.\n";
    Bytes endsEarly = helpFile({{0, 0, 12, "page"}});
    Bytes cutInText = helpFile({{0, 0, 12, "page"}, {0, 0, 15, "cut here"}});
    // The header still promises 8 characters, but only 4 of them remain.
    cutInText.resize(cutInText.size() - 4);
    struct Case {
        const char* what;
        bool present;
        Bytes file;
        const char* script;
        std::string output;
        int pages;
    } cases[] = {
        {"missing", false, {}, "", "\nERROR: Unable to read HELP.DAT.\n", 0},
        {"empty", true, {}, "", dataError, 0},
        {"length 42", true, helpFile({{0, 0, 12, std::string(42, 'A')}}), "", dataError, 0},
        {"ends before its colour-0 record", true, endsEarly, "key Space\n", dataError, 1},
        {"ends inside a text", true, cutInText, "key Space\n", dataError, 1},
    };
    for (const Case& c : cases) {
        simReset();
        // Clears away the file of the case before, so the missing case would hold wherever it
        // stands in the list.
        std::remove("HELP.DAT");
        if (c.present) writeFile("HELP.DAT", c.file);
        EXPECT_EQ(runOnSim(instructionsOnly, {}, c.script), 1) << c.what;
        EXPECT_EQ(simStdout(), c.output) << c.what;
        EXPECT_EQ(pagesShown(), c.pages) << c.what;
    }
}

TEST_F(InstructionsTest, MainMenuOpensTheViewerWithI) {
    writeDefaultConfig();
    writeFile("HELP.DAT", helpFile({{0, 0, 12, "page"}, {0, 0, 0, ""}}));
    EXPECT_EQ(runFrontEnd({"skip"}, "key i\nkey Space\nkey q\n"), 0);
    EXPECT_EQ(pagesShown(), 3) << "menu, the page, menu again";
}

} // namespace
