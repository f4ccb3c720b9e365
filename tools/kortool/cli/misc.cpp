// The command line of MISC.DAT: its sub-commands, options and messages.
#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <memory>

namespace kortool {

namespace {

// The options of the sub-commands, one record per command line, owned by the callbacks that read them.
struct MiscOptions {
    // The path of the background PNG that pack reads, not a set of settings.
    std::string options;
    // Optional for pack, where empty means that no colours are mapped, but required by unpack,
    // since the PNG takes its colours from it.
    std::string palette;
    std::string output;
    std::string input;
    bool keepIndices = false;
};

} // namespace

// Pack goes from PNG to image to file, unpack the other way, and list reads the file without
// needing a palette. In all three the options are plain paths and flags; files are first opened in
// the callbacks.
void addMiscCommands(CLI::App& app) {
    auto given = std::make_shared<MiscOptions>();
    CLI::App* misc = app.add_subcommand("misc", "MISC.DAT: the options-screen background");
    misc->require_subcommand(1);

    CLI::App* pack = misc->add_subcommand("pack", "build MISC.DAT from the options background");
    pack->add_option("--options", given->options,
                     "options background, 320x200 (colour 0 shows stars / the black panel)")
        ->required();
    pack->add_option("--palette", given->palette,
                     "PALETTE.VGA, the game's palette the colours are mapped to");
    pack->add_flag("--keep-indices", given->keepIndices,
                   "take an indexed PNG's pixel values as palette indices");
    pack->add_option("-o,--output", given->output, "MISC.DAT to write")->required();
    pack->callback([given] {
        // The empty Palette is only a placeholder: without --palette the next call receives a null
        // pointer and never sees it.
        const Palette master = given->palette.empty() ? Palette{} : readPaletteFile(given->palette);
        const PictureImport import =
            readPicturePng(given->options, given->palette.empty() ? nullptr : &master, given->keepIndices);
        // Opening for writing empties an existing file, so it waits until the picture has been
        // read; an exception from the import leaves the old MISC.DAT intact.
        OpenFile out(given->output, "wb");
        writeMisc(out.file, import.image);
        // The notes on the import come last, so they are printed only once the image has been
        // written.
        std::fputs(describeImport(given->options, import, optionsColourZero).c_str(), stdout);
    });

    CLI::App* unpack = misc->add_subcommand("unpack", "write the options background as a PNG");
    unpack->add_option("input", given->input, "MISC.DAT")->required();
    unpack->add_option("output", given->output, "PNG to write")->required();
    unpack->add_option("--palette", given->palette, "PALETTE.VGA giving the PNG's colours")->required();
    unpack->callback([given] {
        const Palette master = readPaletteFile(given->palette);
        // The image is returned by value, so it outlives the file handle, which is local to the
        // lambda.
        const Image background = onFile(given->input, [given] {
            OpenFile in(given->input, "rb");
            return readMisc(in.file);
        });
        writePicturePng(given->output, background, master);
    });

    CLI::App* list = misc->add_subcommand("list", "show what MISC.DAT holds and where");
    list->add_option("input", given->input, "MISC.DAT")->required();
    list->callback([given] {
        const std::string listing = onFile(given->input, [given] {
            OpenFile in(given->input, "rb");
            return listMisc(in.file);
        });
        std::fputs(listing.c_str(), stdout);
    });
}

} // namespace kortool
