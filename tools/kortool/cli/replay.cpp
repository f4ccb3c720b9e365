// The command line of session recordings: its sub-commands, options and messages.
#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <memory>

namespace kortool {

namespace {

// The options of the sub-commands, one record per command line, owned by the callbacks that read them.
struct ReplayOptions {
    std::string input;
    std::string output;
};

} // namespace

void addReplayCommands(CLI::App& app) {
    auto given = std::make_shared<ReplayOptions>();
    CLI::App* replay = app.add_subcommand("replay", "session recordings of START (KOR_RECORD)");
    replay->require_subcommand(1);

    CLI::App* show = replay->add_subcommand("show", "list the events of a recording");
    show->add_option("recording", given->input, "the recording")->required();
    // A damaged or foreign recording throws DamagedRecording, its reason printed: runKortool ends with 2.
    show->callback([given] { showRecording(given->input); });

    CLI::App* script =
        replay->add_subcommand("script", "turn the input of a recording into a simulator script");
    script->add_option("recording", given->input, "the recording")->required();
    script->add_option("-o,--output", given->output, "the script to write (default: standard output)");
    script->callback([given] {
        std::string text = scriptOf(given->input);
        if (given->output.empty()) {
            std::fputs(text.c_str(), stdout);
        } else {
            writeWholeFile(given->output, Bytes(text.begin(), text.end()));
        }
    });
}

} // namespace kortool
