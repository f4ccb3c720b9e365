// The command line of PICS.DAT: its sub-commands, options and messages.
#include "tools/kortool/cli/commands.h"
#include "tools/kortool/kortool.h"

#include <memory>

namespace kortool {

namespace {

// The options of the sub-commands, one record per command line, owned by the callbacks that read them.
struct PicsOptions {
    // The four picture paths are used by pack alone; unpack takes a folder instead.
    std::string title;
    std::string scores;
    std::string menu;
    std::string map;
    // May stay empty for pack, which then maps no colours; unpack cannot do without it.
    std::string palette;
    std::string output;
    std::string input;
    std::string directory;
    bool keepIndices = false;
};

} // namespace

// Pack gathers four PNGs into one PicsContents and writes it in one go; unpack reads the same
// structure back and splits it into PNGs. List only describes the file and needs no palette.
void addPicsCommands(CLI::App& app) {
    auto given = std::make_shared<PicsOptions>();
    CLI::App* pics = app.add_subcommand("pics", "PICS.DAT: title, high-score background, menu picture, map");
    pics->require_subcommand(1);

    CLI::App* pack = pics->add_subcommand("pack", "build PICS.DAT from four PNG images");
    pack->add_option("--title", given->title, "title picture, 320x400")->required();
    pack->add_option("--scores", given->scores, "high-score background, 320x200")->required();
    pack->add_option("--menu", given->menu, "main-menu picture, up to 320x200 (colour 0 shows the stars)")
        ->required();
    pack->add_option("--map", given->map, "briefing map, 320x200")->required();
    pack->add_option("--palette", given->palette,
                     "PALETTE.VGA, the game's palette the colours are mapped to");
    pack->add_flag("--keep-indices", given->keepIndices,
                   "take indexed PNGs' pixel values as palette indices");
    pack->add_option("-o,--output", given->output, "PICS.DAT to write")->required();
    pack->callback([given] {
        const Palette master = given->palette.empty() ? Palette{} : readPaletteFile(given->palette);
        // Null tells the import that there is no palette to map to. When set, it points to the
        // local master, which lives until the callback ends.
        const Palette* mapping = given->palette.empty() ? nullptr : &master;
        std::string notes;
        // Reads one picture and appends its notes to the common text as a side effect, so the
        // order of the calls is the order of the messages. The second argument describes what
        // colour 0 does in that picture, or is null where it has no special meaning.
        auto read = [&](const std::string& path, const char* colourZeroMeaning) {
            PictureImport import = readPicturePng(path, mapping, given->keepIndices);
            notes += describeImport(path, import, colourZeroMeaning);
            // The move must follow describeImport, which still needs the whole import. It is
            // spelled out because a member of a local is not moved from automatically on return,
            // and the image would be copied.
            return std::move(import.image);
        };
        // Braces evaluate their elements from left to right, which fixes the notes as title,
        // scores, menu, map; function arguments in parentheses would give no such promise. Only
        // the menu picture passes a meaning for colour 0, as the stars show through it.
        const PicsContents contents{read(given->title, nullptr), read(given->scores, nullptr),
                                    read(given->menu, menuColourZero), read(given->map, nullptr)};
        // All four images are in memory by now, so a failed import cannot leave a half-written
        // PICS.DAT.
        OpenFile out(given->output, "wb");
        writePics(out.file, contents);
        std::fputs(notes.c_str(), stdout);
    });

    CLI::App* unpack = pics->add_subcommand("unpack", "write the four pictures of PICS.DAT as PNG images");
    unpack->add_option("input", given->input, "PICS.DAT")->required();
    unpack->add_option("directory", given->directory, "folder for title.png, scores.png, menu.png, map.png")
        ->required();
    unpack->add_option("--palette", given->palette, "PALETTE.VGA giving the PNGs' colours")->required();
    unpack->callback([given] {
        // Read before PICS.DAT, so a problem with the palette ends the command before any picture
        // is decoded.
        const Palette master = readPaletteFile(given->palette);
        const PicsContents contents = onFile(given->input, [given] {
            OpenFile in(given->input, "rb");
            return readPics(in.file);
        });
        writePicsPngs(contents, given->directory, master);
    });

    CLI::App* list = pics->add_subcommand("list", "show what PICS.DAT holds and where");
    list->add_option("input", given->input, "PICS.DAT")->required();
    list->callback([given] {
        const std::string listing = onFile(given->input, [given] {
            OpenFile in(given->input, "rb");
            return listPics(in.file);
        });
        std::fputs(listing.c_str(), stdout);
    });
}

} // namespace kortool
