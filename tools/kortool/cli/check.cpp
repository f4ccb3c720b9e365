// The command line of CHECK.DAT: its sub-commands, options and messages.
#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <filesystem>
#include <memory>

namespace kortool {

namespace {

// The options of the sub-commands, one record per command line, owned by the callbacks that read them.
struct CheckOptions {
    // Only make writes a file, so only it fills this; verify, restamp and show take their
    // CHECK.DAT through input.
    std::string output;
    std::string input;
    // Empty means --time was not given, and make then leaves the times of the files alone.
    std::string time;
    std::vector<std::string> files;
    bool strict = false;
};

} // namespace

// Each option is bound by reference to a field of one shared record, which CLI11 fills while
// parsing; the callback of the chosen sub-command reads it afterwards. That happens after this
// function has returned, so the callbacks hold the record by shared_ptr to keep it alive.
void addCheckCommands(CLI::App& app) {
    auto given = std::make_shared<CheckOptions>();
    CLI::App* check = app.add_subcommand("check", "CHECK.DAT: reference lengths, times and checksums");
    check->require_subcommand(1);

    CLI::App* make =
        check->add_subcommand("make", "write CHECK.DAT listing files as the directory shows them");
    make->add_option("-o,--output", given->output, "CHECK.DAT to write")->required();
    make->add_option("--time", given->time,
                     "first give every listed file this modification time, UTC as every DOS time: "
                     "\"YYYY-MM-DD HH:MM[:SS]\"");
    make->add_option("files", given->files, "the files to list, in this order (8.3 names)")->required();
    make->callback([given] {
        for (const std::string& file : given->files) {
            // The comparison is by file, not by spelling: CHECK.DAT and ./CHECK.DAT are the same.
            // With the error_code argument a path that does not exist gives false instead of an
            // exception, so an output still to be created passes.
            std::error_code error;
            if (std::filesystem::equivalent(file, given->output, error))
                throw ToolError{file + ": CHECK.DAT cannot list itself"};
        }
        if (!given->time.empty()) {
            // Names are refused before any time is changed.
            refuseLongNames(given->files);
            // Parsed once, ahead of the loop, so a malformed time stops the command before a file
            // has been changed.
            const std::time_t moment = onFile("--time", [given] { return parseDosTime(given->time); });
            for (const std::string& file : given->files)
                setModificationTime(file, moment);
        }
        // This comes after the stamping so that the listing is made from the new times. The bytes
        // are complete before writing begins, so an exception from makeCheckFile leaves the output
        // unwritten.
        writeWholeFile(given->output, makeCheckFile(given->files));
    });

    CLI::App* verify = check->add_subcommand(
        "verify", "test the files a CHECK.DAT lists (in its folder) as the front-end's first run does");
    verify->add_option("input", given->input, "CHECK.DAT")->required();
    verify->add_flag("--strict", given->strict, "count files that cannot be found or read as failures too");
    verify->callback([given] {
        const CheckReport report = verifyCheckFile(given->input);
        std::fputs(report.text.c_str(), stdout);
        // With 1 failed and 2 unreadable files this gives 1, or 3 under --strict. The report is
        // already printed by now, so the details appear even when an error follows.
        const int failures = report.failed + (given->strict ? report.unreadable : 0);
        // Tested ahead of the count: a damaged CHECK.DAT is reported as such, whatever its entries
        // gave.
        if (report.referenceFailed) throw ToolError{given->input + ": is damaged"};
        if (failures > 0)
            throw ToolError{given->input + ": " + std::to_string(failures) +
                            " listed file(s) failed the check"};
    });

    CLI::App* restamp = check->add_subcommand(
        "restamp",
        "give the files a CHECK.DAT lists their listed times where their content is the listed one");
    restamp->add_option("input", given->input, "CHECK.DAT")->required();
    restamp->callback([given] {
        const RestampReport report = restampFromCheckFile(given->input);
        std::fputs(report.text.c_str(), stdout);
        // Files left alone turn the run into an error, but only after the others were handled and
        // the report was printed.
        if (report.left > 0)
            throw ToolError{given->input + ": " + std::to_string(report.left) +
                            " listed file(s) do not match the listing and keep their times"};
    });

    CLI::App* show = check->add_subcommand("show", "list the header and the entries of a CHECK.DAT");
    show->add_option("input", given->input, "CHECK.DAT")->required();
    show->callback([given] {
        const std::string text =
            onFile(given->input, [given] { return describeCheckFile(readWholeFile(given->input)); });
        std::fputs(text.c_str(), stdout);
    });
}

} // namespace kortool
