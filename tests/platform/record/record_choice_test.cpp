// The recorder started with the window settings' choice.
#include "platform/host/host.h"
#include "platform/record/recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The window settings' choice is handed to the recorder as it starts: it records into that file, and
// KOR_RECORD, when set, wins over it. Nothing is left in the environment for a program started later.
TEST(RecordChoice, TheSettingsChoiceRecordsAndKorRecordWins) {
    const std::string folder = testing::TempDir() + "record_choice";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string chosen = folder + "/chosen.korrec", variable = folder + "/variable.korrec";
    const auto session = [] {
        char name[] = "START";
        char* args[] = {name, nullptr};
        int argc = 1;
        char** argv = args;
        recordBegin(&argc, &argv, 0);
        recordEnd(0);
    };
    hostUnsetVariable("KOR_RECORD");
    recordSetChoice(chosen);
    session();
    EXPECT_TRUE(std::filesystem::exists(chosen));
    EXPECT_EQ(std::getenv("KOR_RECORD"), nullptr);
    std::filesystem::remove(chosen);
    hostSetVariable("KOR_RECORD", variable.c_str());
    session();
    hostUnsetVariable("KOR_RECORD");
    recordSetChoice("");
    EXPECT_TRUE(std::filesystem::exists(variable));
    EXPECT_FALSE(std::filesystem::exists(chosen));
    std::filesystem::remove_all(folder);
}

} // namespace
