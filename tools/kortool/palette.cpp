// PALETTE.VGA: 256 entries of red, green and blue, 8 bits each, from a PNG's palette or a text list.
#include "tools/kortool/commands.h"
#include "tools/kortool/kortool.h"

namespace kortool {

namespace {

// A 128x128 swatch: 16x16 cells of 8x8 pixels, cell i in colour i.
Image paletteSwatch() {
    Image image{128, 128, Bytes(128 * 128)};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            image.pixels[static_cast<size_t>(y * 128 + x)] = static_cast<uint8_t>(y / 8 * 16 + x / 8);
    return image;
}

} // namespace

void addPaletteCommands(CLI::App& app) {
    static std::string input, output;
    input = output = "";
    CLI::App* palette = app.add_subcommand("palette", "PALETTE.VGA: the 256-colour master palette");
    palette->require_subcommand(1);

    CLI::App* pack = palette->add_subcommand("pack", "write PALETTE.VGA from an indexed PNG or a text list");
    pack->add_option("input", input, "indexed .png (its palette) or .txt (256 lines \"r g b\", 0-255)")
        ->required();
    pack->add_option("output", output, "PALETTE.VGA to write")->required();
    pack->callback([] {
        if (endsWith(input, ".png")) {
            writePaletteFile(output, readPngPalette(input));
        } else {
            const Bytes text = readWholeFile(input);
            writePaletteFile(output, parsePaletteText(std::string(text.begin(), text.end())));
        }
    });

    CLI::App* unpack = palette->add_subcommand("unpack", "write PALETTE.VGA as a PNG swatch or a text list");
    unpack->add_option("input", input, "PALETTE.VGA")->required();
    unpack->add_option("output", output, ".png (16x16 swatch, indexed) or .txt (256 lines \"r g b\")")
        ->required();
    unpack->callback([] {
        const Palette colours = readPaletteFile(input);
        if (endsWith(output, ".png")) {
            writePicturePng(output, paletteSwatch(), colours);
        } else {
            const std::string text = formatPaletteText(colours);
            writeWholeFile(output, Bytes(text.begin(), text.end()));
        }
    });
}

} // namespace kortool
