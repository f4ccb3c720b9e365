// The sub-commands of kortool's command line: one function per data file adds its own, with the
// options and messages of that file's commands. Only the command line sees CLI11.
#pragma once

#include <CLI/CLI.hpp>

namespace kortool {

void addPaletteCommands(CLI::App& app);
void addPictureCommands(CLI::App& app);
void addPicsCommands(CLI::App& app);
void addMiscCommands(CLI::App& app);
void addHelpCommands(CLI::App& app);
void addLevelCommands(CLI::App& app);
void addConfigCommands(CLI::App& app);
void addCheckCommands(CLI::App& app);
void addModCommands(CLI::App& app);
void addReplayCommands(CLI::App& app);

} // namespace kortool
