// The command line of kortool: every module adds its sub-commands here.
#include "tools/kortool/commands.h"
#include "tools/kortool/kortool.h"

namespace kortool {

// Registers each module's sub-commands on one parser, then parses the arguments and turns the
// outcome into the process's exit code.
int runKortool(int argc, char** argv) {
    CLI::App app{"kortool: writes and reads the data files of the KORVANTHELM front-end\n"
                 "(PALETTE.VGA, PICS.DAT, MISC.DAT, HELP.DAT, level files, CONFIG.DAT, CHECK.DAT)",
                 "kortool"};
    app.require_subcommand(1);
    addPaletteCommands(app);
    addPictureCommands(app);
    addPicsCommands(app);
    addMiscCommands(app);
    addHelpCommands(app);
    addLevelCommands(app);
    addConfigCommands(app);
    addCheckCommands(app);
    addReplayCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 raises a help request as a ParseError too; exit prints the text and returns 0 for
        // it, and nonzero for a real error.
        return app.exit(error);
    } catch (const ToolError& error) {
        std::fprintf(stderr, "kortool: %s\n", error.message.c_str());
        return 1;
    }
    return 0;
}

} // namespace kortool
