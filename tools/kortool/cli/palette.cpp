// The command line of PALETTE.VGA: its sub-commands, options and messages.
#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <memory>

namespace kortool {

namespace {

// The options of the sub-commands, one record per command line, owned by the callbacks that read them.
struct PaletteOptions {
    // For pack, a PNG or a text list; for unpack, the PALETTE.VGA itself.
    std::string input;
    std::string output;
};

} // namespace

// Both sub-commands choose between PNG and text by the ending of one path: pack looks at its
// input, unpack at its output. The PALETTE.VGA side has a fixed format, so its name is not
// examined.
void addPaletteCommands(CLI::App& app) {
    auto given = std::make_shared<PaletteOptions>();
    CLI::App* palette = app.add_subcommand("palette", "PALETTE.VGA: the 256-colour master palette");
    palette->require_subcommand(1);

    CLI::App* pack = palette->add_subcommand("pack", "write PALETTE.VGA from an indexed PNG or a text list");
    pack->add_option("input", given->input, "indexed .png (its palette) or .txt (256 lines \"r g b\", 0-255)")
        ->required();
    pack->add_option("output", given->output, "PALETTE.VGA to write")->required();
    pack->callback([given] {
        // Every other ending falls through to the text reader, so colours.gif would be parsed as a
        // list of numbers. Only the palette of the PNG is used here; its pixels play no part.
        if (endsWith(given->input, ".png")) {
            writePaletteFile(given->output, readPngPalette(given->input));
        } else {
            const Bytes text = readWholeFile(given->input);
            // The list is parsed before writePaletteFile is entered, so an exception from the
            // parser leaves the output alone.
            writePaletteFile(given->output, parsePaletteText(std::string(text.begin(), text.end())));
        }
    });

    CLI::App* unpack = palette->add_subcommand("unpack", "write PALETTE.VGA as a PNG swatch or a text list");
    unpack->add_option("input", given->input, "PALETTE.VGA")->required();
    unpack->add_option("output", given->output, ".png (16x16 swatch, indexed) or .txt (256 lines \"r g b\")")
        ->required();
    unpack->callback([given] {
        const Palette colours = readPaletteFile(given->input);
        if (endsWith(given->output, ".png")) {
            // The swatch has 16 x 16 = 256 pixels, room for one of each colour, and the palette
            // travels in the indexed PNG, which pack can read back.
            writePicturePng(given->output, paletteSwatch(), colours);
        } else {
            const std::string text = formatPaletteText(colours);
            writeWholeFile(given->output, Bytes(text.begin(), text.end()));
        }
    });
}

} // namespace kortool
