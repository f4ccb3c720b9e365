// The command line of level files: its sub-commands, options and messages.
#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <memory>

namespace kortool {

namespace {

// The options of the sub-commands, one record per command line, owned by the callbacks that read them.
struct LevelOptions {
    std::string name;
    std::string output;
    std::string input;
    int x = 0;
    int y = 0;
    // CLI11 leaves a bound field untouched when its option is absent, so this initialiser is the
    // size make uses without --size.
    size_t size = levelFileSize;
};

} // namespace

// Range checks on the options run during parsing, so the make callback starts only with a target
// that lies on the map. The show callback uses none of make's fields, just input.
void addLevelCommands(CLI::App& app) {
    auto given = std::make_shared<LevelOptions>();
    CLI::App* level = app.add_subcommand("level", "level files (*.LVL): stronghold name and target");
    level->require_subcommand(1);

    CLI::App* make =
        level->add_subcommand("make", "write a level file with a name and a target, other bytes 0");
    make->add_option("--name", given->name, "stronghold name, at most 39 characters (the picker shows 15)")
        ->required();
    // The upper bound is the width less one because coordinates count from 0: 319 is accepted,
    // while 320 is refused before the callback runs.
    make->add_option("--x", given->x, "target x on the briefing map, 0-319")
        ->required()
        ->check(CLI::Range(0, mapWidth - 1));
    make->add_option("--y", given->y, "target y on the briefing map, 0-199")
        ->required()
        ->check(CLI::Range(0, mapHeight - 1));
    // No check is attached to this option, so the number reaches makeLevel as given.
    make->add_option("--size", given->size, "file size in bytes (at least 91)");
    make->add_option("-o,--output", given->output, "level file to write, for example KOR00001.LVL")
        ->required();
    make->callback([given] {
        // The casts lose nothing, since the range checks have already limited both values to the
        // map, far below 65535. A new option feeding these fields would need such a limit too.
        writeWholeFile(given->output, makeLevel({given->name, static_cast<uint16_t>(given->x),
                                                 static_cast<uint16_t>(given->y)},
                                                given->size));
    });

    CLI::App* show = level->add_subcommand("show", "show a level file's name and target");
    show->add_option("input", given->input, "level file")->required();
    show->callback([given] {
        const std::string text =
            onFile(given->input, [given] { return describeLevel(readWholeFile(given->input)); });
        std::fputs(text.c_str(), stdout);
    });
}

} // namespace kortool
