// The command line of CONFIG.DAT: its sub-commands, options and messages.
#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <memory>

namespace kortool {

namespace {

// The options of the sub-commands, one record per command line, owned by the callbacks that read them.
struct ConfigOptions {
    std::string path;
};

} // namespace

void addConfigCommands(CLI::App& app) {
    auto given = std::make_shared<ConfigOptions>();
    CLI::App* config = app.add_subcommand("config", "CONFIG.DAT: settings, high scores, saved-game slots");
    config->require_subcommand(1);

    CLI::App* dump = config->add_subcommand("dump", "show every field of CONFIG.DAT");
    dump->add_option("input", given->path, "CONFIG.DAT")->required();
    dump->callback([given] {
        const Bytes bytes = readWholeFile(given->path);
        if (bytes.size() < sizeof(ConfigFile))
            throw ToolError{given->path + ": holds " + std::to_string(bytes.size()) +
                            " bytes, short of the 436 of a CONFIG.DAT (cut off when it was written)"};
        if (bytes.size() > sizeof(ConfigFile))
            throw ToolError{given->path + ": holds " + std::to_string(bytes.size()) +
                            " bytes; a CONFIG.DAT holds exactly 436: not a CONFIG.DAT"};
        std::fputs(describeConfig(parseConfig(bytes)).c_str(), stdout);
    });

    CLI::App* fresh = config->add_subcommand("new", "write a CONFIG.DAT with the defaults of a first run");
    fresh->add_option("output", given->path, "CONFIG.DAT to write")->required();
    fresh->callback([given] { writeWholeFile(given->path, configBytes(defaultConfig())); });
}

} // namespace kortool
