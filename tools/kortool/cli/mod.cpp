// The command line of mods: packing a game folder's data files to share them.
#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <memory>

namespace kortool {

namespace {

// The options of the sub-commands, one record per command line, owned by the callbacks that read them.
struct ModOptions {
    std::string folder;
    std::string output;
    std::string time = KOR_DEMO_TIME;
    std::vector<std::string> files;
};

} // namespace

void addModCommands(CLI::App& app) {
    auto given = std::make_shared<ModOptions>();
    CLI::App* mod = app.add_subcommand("mod", "mods: a game folder's data files, ready to share");
    mod->require_subcommand(1);

    CLI::App* pack = mod->add_subcommand(
        "pack", "copy a game folder's data files (no programs) into a new folder with a CHECK.DAT over them");
    pack->add_option("folder", given->folder, "the game folder the mod was made in")->required();
    pack->add_option("files", given->files,
                     "the files to take, 8.3 names in the folder (default: every data file)");
    pack->add_option("-o,--output", given->output, "the new folder to write")->required();
    pack->add_option("--time", given->time,
                     "the modification time of every file, UTC as every DOS time: \"YYYY-MM-DD HH:MM[:SS]\"")
        ->capture_default_str();
    pack->callback([given] {
        const std::time_t moment = onFile("--time", [given] { return parseDosTime(given->time); });
        const ModPackReport report = packMod(given->folder, given->files, given->output, moment);
        std::fputs(report.text.c_str(), stdout);
    });
}

} // namespace kortool
