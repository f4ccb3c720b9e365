// kortool mod pack: a mod holds the data files of a game folder and a CHECK.DAT over exactly them, no
// program, so it passes the first-run check with whatever START and KOR.EXE the player has, in any zone,
// and a changed byte still fails it.
#include "integrity/selftest.h"
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "support/test_support.h"
#include "tools/kortool/cli/run.h"
#include "tools/kortool/kortool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using kortool::ToolError;

// Runs kortool's pack command inside the test process on a made-up modder's folder, then judges
// the result from the files written and from the game's self-test run over them in the simulator.
// The fixture fills work/ with data files next to things that must stay behind, and the tests pack
// it into mod/ beside it. All paths are relative, so whatever enters a folder has to come back to
// dir before the next step. For the self-test the player's programs are put into mod/ only after
// packing.
void selfTestBody(int, char**) {
    printOut("result=%d", runSelfTest() == SelfTestOutcome::stop ? 1 : 0);
}

// Adds the owner's x bit and keeps the other permissions. The file must already exist, since
// fs::permissions throws on a missing path.
void executable(const std::string& path) {
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
}

class ModPack : public GameDirTest {
  protected:
    // The modder's folder: the data files, the modder's own programs and settings, the sources of the
    // pictures and the CHECK.DAT of the demo it was copied from (which lists the programs).
    void SetUp() override {
        GameDirTest::SetUp();
        fs::create_directory("work");
        // The files below are written by bare name, so they land in work/ only while it is the
        // current folder.
        fs::current_path("work");
        writeStandardData();
        writeFile("KOR00010.LVL", Bytes(91, 7));
        // Lower case on purpose: the pack is expected to hold it as HELP.DAT.
        writeText("help.dat", "pages");
        writeText("START", "the modder's own front-end");
        writeText("KOR.EXE", "the modder's own game");
        writeText("KOR-sim.EXE", "a simulator build");
        // The literal is split because E is a hex digit: unsplit, the escape would read on as 7FE,
        // which does not fit a char. With no x bit set, only these first bytes mark the file as a
        // program.
        writeText("TOOL.BIN", "\x7f"
                              "ELF a program without its x bit");
        for (const char* program : {"START", "KOR.EXE", "KOR-sim.EXE"})
            executable(program);
        writeDefaultConfig();
        // Lists both programs, so a pack that copied this file instead of making its own would be
        // caught by the search for START and KOR.EXE in the listing.
        writeFile("CHECK.DAT", kortool::makeCheckFile({"START", "KOR.EXE", "PALETTE.VGA"}));
        fs::create_directory("pics");
        writeText("pics/map.png", "a picture source");
        // Nine characters before the dot, one more than a DOS name allows.
        writeText("LONGNAME1.DAT", "never seen by the front-end");
        writeText(".hidden", "x");
        fs::current_path(dir);
    }
    // Taking args by value gives writable strings that live until runKortool returns, which the
    // raw pointers in argv depend on.
    int kortool(std::vector<std::string> args) {
        std::vector<char*> argv{const_cast<char*>("kortool")};
        for (std::string& a : args)
            argv.push_back(a.data());
        return kortool::runKortool(static_cast<int>(argv.size()), argv.data());
    }
    // Sorted because directory_iterator gives no fixed order. Folders and dot files are included,
    // so a stray pics or .hidden in the pack would show up in a comparison.
    static std::vector<std::string> folderNames(const std::string& folder) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The first run's self-test in folder, with the player's programs copied in; its console.
    std::string firstRun(const std::string& folder) {
        // The self-test looks at the current folder, so it is entered for the run and left again
        // before the callers use paths such as mod/MISC.DAT.
        fs::current_path(folder);
        simReset();
        // EXPECT rather than ASSERT: a fatal assertion cannot return from a function with a
        // result, and the way back to dir below must run even after a failure.
        EXPECT_EQ(runOnSim(selfTestBody, {}, "key Space\nkey n\n"), 0) << simEndReason();
        fs::current_path(dir);
        return simConsole();
    }
};

// The folder is compared as a whole, so one file too many fails as surely as one missing; the
// printed reasons then show that each omission was made on the right ground.
TEST_F(ModPack, TakesTheDataFilesOnlyAndListsExactlyThem) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(kortool({"mod", "pack", "work", "-o", "mod"}), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    const std::vector<std::string> data = {"HELP.DAT", "KOR00010.LVL", "MISC.DAT", "PALETTE.VGA", "PICS.DAT"};
    std::vector<std::string> expected = data;
    expected.push_back("CHECK.DAT");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderNames("mod"), expected) << said;
    for (const char* reason :
         {"left out START: a program", "left out KOR.EXE: a program", "left out KOR-sim.EXE: a program",
          "left out TOOL.BIN: a program", "left out CONFIG.DAT: the player's own",
          "left out CHECK.DAT: made anew", "left out pics: not a file", "left out LONGNAME1.DAT: not a file"})
        EXPECT_NE(said.find(reason), std::string::npos) << reason << "\n" << said;

    // Without --time the packed files, CHECK.DAT among them, carry the demo's time and not that of
    // their sources.
    const std::time_t demoTime = kortool::parseDosTime(KOR_DEMO_TIME);
    for (const std::string& name : expected) {
        struct stat info {};
        ASSERT_EQ(stat(("mod/" + name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, demoTime) << name;
        // 0111 covers the x bits of owner, group and others.
        EXPECT_EQ(info.st_mode & 0111, 0u) << name;
    }
    const std::string listing = kortool::describeCheckFile(readFile("mod/CHECK.DAT"));
    for (const std::string& name : data)
        EXPECT_NE(listing.find(name), std::string::npos) << listing;
    EXPECT_EQ(listing.find("START"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("KOR.EXE"), std::string::npos) << listing;
    EXPECT_EQ(readFile("mod/PICS.DAT"), readFile("work/PICS.DAT"));
}

// The player's programs are not the modder's: the mod's CHECK.DAT does not list them, so the check
// passes whatever they are, in any zone; a changed byte of a listed file still fails.
TEST_F(ModPack, PassesWithAnyonesProgramsAndFailsAChangedByte) {
    {
        // The braces end this zone before the loop below sets the player's, so packing and
        // checking happen under separate settings.
        TimeZone maker("America/New_York");
        ASSERT_EQ(kortool({"mod", "pack", "work", "-o", "mod", "--time", "2001-02-03 04:05:06"}), 0);
    }
    writeText("mod/START", "the player's installed front-end");
    writeText("mod/KOR.EXE", "the player's installed game");
    for (const char* zone : TestTimeZones) {
        TimeZone player(zone);
        const std::string console = firstRun("mod");
        // Finding no failure would also hold if nothing had been checked, hence the demand below
        // for a pass on KOR00010.LVL.
        EXPECT_EQ(console.find("Failed"), std::string::npos) << zone << "\n" << console;
        EXPECT_EQ(console.find("Unable"), std::string::npos) << zone << "\n" << console;
        EXPECT_NE(console.find("KOR00010.LVL {7}... {2}Passed."), std::string::npos) << console;
    }
    // Taken before the rewrite, which would change it, and put back afterwards, so the content is
    // the only thing left to fail.
    const auto time = fs::last_write_time("mod/MISC.DAT");
    Bytes misc = readFile("mod/MISC.DAT");
    // Flipping one bit is sure to change the byte, while the file's size stays the same.
    misc[misc.size() / 2] ^= 0x20;
    writeFile("mod/MISC.DAT", misc);
    fs::last_write_time("mod/MISC.DAT", time);
    const std::string console = firstRun("mod");
    EXPECT_NE(console.find("MISC.DAT {7}... {12}Failed! {14}File data incorrect."), std::string::npos)
        << console;
}

TEST_F(ModPack, NamedFilesAreTakenAsNamedAndProgramsRefused) {
    ASSERT_EQ(kortool({"mod", "pack", "work", "pics.dat", "KOR00010.LVL", "-o", "mod"}), 0);
    EXPECT_EQ(folderNames("mod"), (std::vector<std::string>{"CHECK.DAT", "KOR00010.LVL", "PICS.DAT"}));
    struct Case {
        std::vector<std::string> args;
        const char* why;
    } refused[] = {
        {{"mod", "pack", "work", "START", "-o", "out"}, "a program named"},
        {{"mod", "pack", "work", "TOOL.BIN", "-o", "out"}, "an executable without its x bit"},
        {{"mod", "pack", "work", "CONFIG.DAT", "-o", "out"}, "the player's settings"},
        {{"mod", "pack", "work", "MISSING.DAT", "-o", "out"}, "a missing file"},
        {{"mod", "pack", "work", "LONGNAME1.DAT", "-o", "out"}, "a long name"},
        {{"mod", "pack", "work", "PICS.DAT", "pics.dat", "-o", "out"}, "one file twice"},
        {{"mod", "pack", "empty", "-o", "out"}, "a folder without data files"},
        {{"mod", "pack", "missing", "-o", "out"}, "no folder"},
        {{"mod", "pack", "work", "-o", "out", "--time", "1994-06-01"}, "no time"},
    };
    fs::create_directory("empty");
    writeText("empty/START", "a program only");
    executable("empty/START");
    for (Case& c : refused) {
        testing::internal::CaptureStderr();
        EXPECT_NE(kortool(c.args), 0) << c.why;
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::exists("out")) << c.why;
    }
    const std::vector<std::string> before = folderNames("mod");
    testing::internal::CaptureStderr();
    EXPECT_EQ(kortool({"mod", "pack", "work", "-o", "mod"}), 1) << "the output folder exists";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(folderNames("mod"), before);
}

// A link is never followed into the mod, whether it leads out of the folder or to a file in it, and a file
// larger than any data file is left out by its size, unread; each is named with its reason.
// (POSIX links.)
#ifndef _WIN32
TEST_F(ModPack, LeavesOutLinksAndFilesTooLargeForData) {
    writeText("secret.txt", "private key material");
    fs::create_symlink(fs::absolute("secret.txt"), "work/KOR00009.LVL");
    fs::create_symlink("PICS.DAT", "work/ALSO.DAT");
    fs::create_symlink("missing.txt", "work/GONE.DAT");
    { std::ofstream big("work/BIG.DAT"); }
    fs::resize_file("work/BIG.DAT", dosLargestDataFile + 1); // sparse: no disk is used
    testing::internal::CaptureStdout();
    ASSERT_EQ(kortool({"mod", "pack", "work", "-o", "mod"}), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    for (const char* reason : {"left out KOR00009.LVL: a link", "left out ALSO.DAT: a link",
                               "left out GONE.DAT: a link", "left out BIG.DAT: larger than any data file"})
        EXPECT_NE(said.find(reason), std::string::npos) << reason << "\n" << said;
    for (const char* name : {"KOR00009.LVL", "ALSO.DAT", "GONE.DAT", "BIG.DAT"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(std::string("mod/") + name))) << name;
    for (const char* named : {"KOR00009.LVL", "BIG.DAT"}) {
        testing::internal::CaptureStderr();
        EXPECT_NE(kortool({"mod", "pack", "work", named, "-o", "out"}), 0) << named;
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::exists("out")) << named;
    }
}
#endif

} // namespace
