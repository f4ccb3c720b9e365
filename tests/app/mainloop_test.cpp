// The main loop across screens: what one screen leaves behind for the next.
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"

namespace {

class MainLoopTest : public GameDirTest {
  protected:
    void SetUp() override {
        GameDirTest::SetUp();
        writeStandardGame();
    }
};

TEST_F(MainLoopTest, OptionsChangedAfterACancelledLoadOrPracticeAreWritten) {
    struct Case {
        const char* what;
        const char* cancel;
    } cases[] = {
        {"Load with no saved game", "key l\nkey Space\n"},
        {"Load cancelled by a digit of an empty slot", "key l\nkey 3\n"},
        {"Practice cancelled by Esc", "key p\nkey Esc\n"},
        {"Practice above the level reached", "key p\ntype \"9\"\nkey Enter\n"},
    };
    // CONFIG.DAT is written anew for each case; otherwise the 0 saved by one case would let the
    // next pass without saving anything.
    for (const Case& c : cases) {
        simReset();
        writeDefaultConfig();
        // After the cancelled dialog the same run opens the options, changes the first one, and
        // leaves through the menu, so the write depends on what the dialog left open.
        std::string script = std::string(c.cancel) + "key c\nkey 1\nkey minus\nkey Esc\nkey q\n";
        ASSERT_EQ(runFrontEnd({"skip"}, script), 0) << c.what;
        Bytes config = readFile("CONFIG.DAT");
        // Checks that the file kept its size, and guards the index below.
        ASSERT_EQ(config.size(), 436u);
        EXPECT_EQ(config[19], 0) << c.what << ": sound turned off and saved";
    }
}

} // namespace
