// The command line of kortool: every data file's sub-commands are added here.
#include "tools/kortool/cli/run.h"

#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

namespace kortool {

int runKortool(int argc, char** argv) {
    // The run reports a failed write to standard output; an earlier failure in the same process (a test
    // binary runs many) is not this run's.
    std::clearerr(stdout);
    CLI::App app{"kortool: writes and reads the data files of the KORVANTHELM front-end\n"
                 "(PALETTE.VGA, PICS.DAT, MISC.DAT, HELP.DAT, level files, CONFIG.DAT, CHECK.DAT)",
                 "kortool"};
    app.require_subcommand(1);
    // One syntax on every host: on Windows CLI11 would take "/name" for an option, and a path for one.
    // Set before the subcommands, which take it over.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("kortool ") + KOR_VERSION);
    addPaletteCommands(app);
    addPictureCommands(app);
    addPicsCommands(app);
    addMiscCommands(app);
    addHelpCommands(app);
    addLevelCommands(app);
    addConfigCommands(app);
    addCheckCommands(app);
    addModCommands(app);
    addReplayCommands(app);
    // Statuses: 0 done, 1 a file could not be read or written or is not what it should be, 2 the command
    // line is wrong or a session recording is damaged. --help and --version print and end with 0.
    std::string failure;
    try {
        app.parse(argc, argv);
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            failure = std::string("standard output: cannot write: ") + std::strerror(errno);
    } catch (const CLI::Success& done) {
        return app.exit(done);
    } catch (const CLI::ParseError& error) {
        // The command the mistake is in ("pics list"), then CLI11's reason, which names the option.
        std::string command;
        for (const CLI::App* at = &app; !at->get_subcommands().empty();) {
            at = at->get_subcommands().front();
            command += (command.empty() ? "" : " ") + at->get_name();
        }
        std::fprintf(stderr,
                     "kortool: %s%s\nkortool: run \"kortool %s%s--help\" for the commands and options\n",
                     command.empty() ? "" : (command + ": ").c_str(), error.what(), command.c_str(),
                     command.empty() ? "" : " ");
        return 2;
    } catch (const DamagedRecording&) {
        // A damaged or foreign recording: its reason is printed already, the status is a replay's.
        std::fflush(stdout);
        return 2;
    } catch (const ToolError& error) {
        failure = error.message;
    } catch (const std::filesystem::filesystem_error& error) {
        failure = error.path1().string() + ": " + error.code().message();
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure.empty()) return 0;
    std::fflush(stdout);
    std::fprintf(stderr, "kortool: %s\n", failure.c_str());
    return 1;
}

} // namespace kortool
