// MISC.DAT: the options-screen background, found through the offset stored at byte 12.
#include "formats/misc.h"
#include "tools/kortool/commands.h"
#include "tools/kortool/kortool.h"
#include "video/rle.h"

namespace kortool {

namespace {

// The offset of the options background, once it is known to point past itself and inside the file; the
// stream is left there. A background cut short stays readable (colour 255, as in the front-end).
uint32_t readBackgroundOffset(std::FILE* file) {
    const long size = fileSize(file);
    uint32_t offset = 0;
    if (std::fseek(file, miscBackgroundPointer, SEEK_SET) != 0 ||
        std::fread(&offset, sizeof offset, 1, file) != 1)
        throw ToolError{"holds " + std::to_string(size) +
                        " bytes, too few for the offset at byte 12 of a MISC.DAT"};
    constexpr uint32_t firstPictureByte = miscBackgroundPointer + sizeof(uint32_t);
    if (offset < firstPictureByte || offset >= static_cast<uint32_t>(size))
        throw ToolError{"the options background's offset " + std::to_string(offset) +
                        " lies outside the pictures of its " + std::to_string(size) +
                        " bytes: not a MISC.DAT, or a damaged one"};
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
        throw ToolError{"cannot seek to " + std::to_string(offset)};
    return offset;
}

} // namespace

void writeMisc(std::FILE* file, const Image& options) {
    checkLayoutSize(options, Layout::rows);
    const uint8_t unused[miscBackgroundPointer] = {};
    std::fwrite(unused, 1, sizeof unused, file);
    const uint32_t offset = miscBackgroundPointer + sizeof(uint32_t);
    std::fwrite(&offset, sizeof offset, 1, file);
    writePicture(file, options, Layout::rows);
}

Image readMisc(std::FILE* file) {
    readBackgroundOffset(file);
    return readPicture(file, Layout::rows);
}

std::string listMisc(std::FILE* file) {
    const long size = fileSize(file);
    const uint32_t offset = readBackgroundOffset(file);
    std::string text = "MISC.DAT, " + std::to_string(size) + " bytes\n  options background  offset " +
                       std::to_string(offset) + ", RowCodedScreen 320x200, ";
    const StreamCheck check = checkPicture(file, Layout::rows);
    text += std::to_string(check.bytes) + " bytes";
    if (check.endedEarly) text += ", ENDS EARLY (the rest shows colour 255)";
    if (check.overrun) text += ", A RUN CROSSES A ROW END";
    return text + "\n";
}

void addMiscCommands(CLI::App& app) {
    static std::string options, palette, output, input;
    static bool keepIndices = false;
    options = palette = output = input = "";
    keepIndices = false;
    CLI::App* misc = app.add_subcommand("misc", "MISC.DAT: the options-screen background");
    misc->require_subcommand(1);

    CLI::App* pack = misc->add_subcommand("pack", "build MISC.DAT from the options background");
    pack->add_option("--options", options,
                     "options background, 320x200 (colour 0 shows stars / the black panel)")
        ->required();
    pack->add_option("--palette", palette, "PALETTE.VGA, the game's palette the colours are mapped to");
    pack->add_flag("--keep-indices", keepIndices, "take an indexed PNG's pixel values as palette indices");
    pack->add_option("-o,--output", output, "MISC.DAT to write")->required();
    pack->callback([] {
        const Palette master = palette.empty() ? Palette{} : readPaletteFile(palette);
        const PictureImport import =
            readPicturePng(options, palette.empty() ? nullptr : &master, keepIndices);
        OpenFile out(output, "wb");
        writeMisc(out.file, import.image);
        std::fputs(describeImport(options, import, optionsColourZero).c_str(), stdout);
    });

    CLI::App* unpack = misc->add_subcommand("unpack", "write the options background as a PNG");
    unpack->add_option("input", input, "MISC.DAT")->required();
    unpack->add_option("output", output, "PNG to write")->required();
    unpack->add_option("--palette", palette, "PALETTE.VGA giving the PNG's colours")->required();
    unpack->callback([] {
        const Palette master = readPaletteFile(palette);
        const Image background = onFile(input, [] {
            OpenFile in(input, "rb");
            return readMisc(in.file);
        });
        writePicturePng(output, background, master);
    });

    CLI::App* list = misc->add_subcommand("list", "show what MISC.DAT holds and where");
    list->add_option("input", input, "MISC.DAT")->required();
    list->callback([] {
        const std::string listing = onFile(input, [] {
            OpenFile in(input, "rb");
            return listMisc(in.file);
        });
        std::fputs(listing.c_str(), stdout);
    });
}

} // namespace kortool
