// The command line of single pictures in one of the four layouts: its sub-commands, options and messages.
#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <memory>

namespace kortool {

namespace {

// The options of the sub-commands, one record per command line, owned by the callbacks that read them.
struct PictureOptions {
    // Kept as typed; parseLayout turns it into a Layout inside the callbacks, not while the
    // command line is parsed.
    std::string layout;
    std::string input;
    std::string output;
    std::string palette;
    // Used by unpack only, for a picture that lies inside a larger file; pack writes its picture
    // at the start of a new one.
    long offset = 0;
    bool keepIndices = false;
};

} // namespace

// The layout has to be named for both directions: pack encodes by it and unpack decodes by it,
// with nothing here that detects it from the file. Pack needs no palette, but unpack does, to give
// the PNG its colours.
void addPictureCommands(CLI::App& app) {
    auto given = std::make_shared<PictureOptions>();
    CLI::App* picture = app.add_subcommand("picture", "one picture in one of the four layouts");
    picture->require_subcommand(1);

    CLI::App* pack = picture->add_subcommand("pack", "encode a PNG into a picture file of one layout");
    pack->add_option("--layout", given->layout,
                     "full (320x200), tall (320x400), sized (up to 320x200) or rows (320x200)")
        ->required();
    pack->add_option("input", given->input, "PNG image (its colours mapped to the palette)")->required();
    pack->add_option("output", given->output, "picture file to write")->required();
    pack->add_option("--palette", given->palette,
                     "PALETTE.VGA, the game's palette the colours are mapped to");
    pack->add_flag("--keep-indices", given->keepIndices,
                   "take an indexed PNG's pixel values as palette indices");
    pack->callback([given] {
        // When --palette is absent this empty value goes unused, as a null pointer is passed in
        // its place.
        const Palette master = given->palette.empty() ? Palette{} : readPaletteFile(given->palette);
        const PictureImport import =
            readPicturePng(given->input, given->palette.empty() ? nullptr : &master, given->keepIndices);
        const Layout chosen = parseLayout(given->layout);
        // The size must suit the layout before the output is opened, because opening for writing
        // would already have emptied an existing file.
        checkLayoutSize(import.image, chosen);
        OpenFile out(given->output, "wb");
        writePicture(out.file, import.image, chosen);
        std::fputs(describeImport(given->input, import, anyColourZero).c_str(), stdout);
    });

    CLI::App* unpack =
        picture->add_subcommand("unpack", "decode a picture of one layout into an indexed PNG");
    unpack->add_option("--layout", given->layout, "full, tall, sized or rows")->required();
    unpack->add_option("input", given->input, "file holding the picture")->required();
    unpack->add_option("output", given->output, "PNG to write")->required();
    unpack->add_option("--palette", given->palette, "PALETTE.VGA giving the PNG's colours")->required();
    unpack->add_option("--offset", given->offset, "where the picture starts in the file (default 0)");
    unpack->callback([given] {
        const Palette master = readPaletteFile(given->palette);
        const Layout chosen = parseLayout(given->layout);
        const Image image = onFile(given->input, [given, chosen] {
            OpenFile in(given->input, "rb");
            const long size = fileSize(in.file);
            // The offset must name a byte that exists: in a file of 64000 bytes, 63999 passes and
            // 64000 is refused. An empty file is refused even with the default 0. The test is
            // needed because fseek itself may accept a position past the end.
            if (given->offset < 0 || given->offset >= size)
                throw ToolError{"--offset " + std::to_string(given->offset) + " lies outside the file's " +
                                std::to_string(size) + " bytes"};
            // The seek counts from the start of the file and is done for offset 0 too, so it does
            // not matter where fileSize left the position.
            if (std::fseek(in.file, given->offset, SEEK_SET) != 0)
                throw ToolError{"cannot seek to the offset"};
            return readPicture(in.file, chosen);
        });
        // Reached only after decoding has succeeded, so a bad offset or picture creates no PNG.
        writePicturePng(given->output, image, master);
    });
}

} // namespace kortool
