// The command line of HELP.DAT: its sub-commands, options and messages.
#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <memory>

namespace kortool {

namespace {

// The options of the sub-commands, one record per command line, owned by the callbacks that read them.
struct HelpOptions {
    // The text source for pack, but the HELP.DAT for unpack; output swaps the same way.
    std::string input;
    std::string output;
};

} // namespace

// Pack and unpack are inverse paths through the same two steps, text to parsed pages to bytes and
// back. They can share one record because a command line must name exactly one of them.
void addHelpCommands(CLI::App& app) {
    auto given = std::make_shared<HelpOptions>();
    CLI::App* help = app.add_subcommand("help", "HELP.DAT: the instruction pages");
    help->require_subcommand(1);

    CLI::App* pack = help->add_subcommand("pack", "build HELP.DAT from its text source");
    pack->add_option("input", given->input, "text source (x y colour \"text\" lines, \"end\" last)")
        ->required();
    pack->add_option("output", given->output, "HELP.DAT to write")->required();
    pack->callback([given] {
        const Bytes source = readWholeFile(given->input);
        // Parsing and encoding both finish here, before the output is written, so a mistake in the
        // source leaves an existing HELP.DAT as it was.
        const Bytes help = onFile(given->input, [&] {
            return encodeHelp(parseHelpText(std::string(source.begin(), source.end())));
        });
        writeWholeFile(given->output, help);
    });

    CLI::App* unpack = help->add_subcommand("unpack", "write HELP.DAT back as its text source");
    unpack->add_option("input", given->input, "HELP.DAT")->required();
    unpack->add_option("output", given->output, "text source to write")->required();
    unpack->callback([given] {
        const std::string text =
            onFile(given->input, [given] { return formatHelpText(decodeHelp(readWholeFile(given->input))); });
        // The string is copied byte for byte into the buffer writeWholeFile takes, with no
        // line-end conversion at this point.
        writeWholeFile(given->output, Bytes(text.begin(), text.end()));
    });
}

} // namespace kortool
