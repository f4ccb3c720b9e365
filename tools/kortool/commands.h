// The sub-commands of kortool: each data file's module adds its own.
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
void addReplayCommands(CLI::App& app);

// Builds the whole command line and runs it; returns the exit status.
int runKortool(int argc, char** argv);

} // namespace kortool
