// PICS.DAT: the picture index, the title at offset 12 and the three indexed pictures.
#include "formats/pics.h"
#include "tools/kortool/commands.h"
#include "tools/kortool/kortool.h"
#include "video/rle.h"

#include <filesystem>

namespace kortool {

namespace {

struct IndexedPicture {
    int entry;
    Layout layout;
    const char* name;
    const char* fileName; // what unpack writes and pack reads by default
};
constexpr IndexedPicture indexedPictures[] = {
    {pictureHighScores, Layout::full, "high-score background", "scores.png"},
    {pictureMainMenu, Layout::sized, "main-menu picture", "menu.png"},
    {pictureBriefingMap, Layout::full, "briefing map", "map.png"},
};

const Image& pictureOf(const PicsContents& contents, int entry) {
    return entry == pictureHighScores ? contents.scores
           : entry == pictureMainMenu ? contents.menu
                                      : contents.map;
}
Image& pictureOf(PicsContents& contents, int entry) {
    return entry == pictureHighScores ? contents.scores
           : entry == pictureMainMenu ? contents.menu
                                      : contents.map;
}

void seekTo(std::FILE* file, uint32_t offset) {
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
        throw ToolError{"cannot seek to " + std::to_string(offset)};
}

// The index, once the file is known to be shaped like a PICS.DAT: the title after the index, every
// index entry pointing past the index and inside the file, and a main-menu header the menu can show. A
// picture cut short stays readable (it shows colour 255, as in the front-end); a file that is no PICS.DAT
// is refused before anything is shown.
PictureIndex readIndex(std::FILE* file, long& size) {
    size = fileSize(file);
    PictureIndex index{};
    if (size <= static_cast<long>(titlePictureOffset) || std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fread(&index, sizeof index, 1, file) != 1)
        throw ToolError{"holds " + std::to_string(size) +
                        " bytes, too few for the 12-byte index and the title of a PICS.DAT"};
    for (const IndexedPicture& picture : indexedPictures) {
        const uint32_t offset = index.offsets[picture.entry];
        if (offset < titlePictureOffset || offset >= static_cast<uint32_t>(size))
            throw ToolError{"index entry " + std::to_string(picture.entry) + " (" + picture.name +
                            ") points at byte " + std::to_string(offset) + ", outside the pictures of its " +
                            std::to_string(size) + " bytes: not a PICS.DAT, or a damaged one"};
    }
    seekTo(file, index.offsets[pictureMainMenu]);
    SizedPictureHeader header{};
    if (std::fread(&header, sizeof header, 1, file) != 1)
        throw ToolError{"the main-menu picture's header is cut off at the end of the file"};
    if (header.width < 1 || header.width > 320 || header.height < 1 || header.height > 200)
        throw ToolError{"the main-menu picture's header gives " + std::to_string(header.width) + "x" +
                        std::to_string(header.height) + ", outside 1-320 x 1-200"};
    return index;
}

std::string describeCheck(const StreamCheck& check) {
    std::string text = std::to_string(check.bytes) + " bytes";
    if (check.endedEarly) text += ", ENDS EARLY (the rest shows colour 255)";
    if (check.overrun) text += ", A RUN CROSSES A ROW END";
    return text;
}

} // namespace

void writePics(std::FILE* file, const PicsContents& contents) {
    checkLayoutSize(contents.title, Layout::tall);
    for (const IndexedPicture& picture : indexedPictures)
        checkLayoutSize(pictureOf(contents, picture.entry), picture.layout);
    PictureIndex index{};
    std::fwrite(&index, sizeof index, 1, file); // filled in below
    writePicture(file, contents.title, Layout::tall);
    for (const IndexedPicture& picture : indexedPictures) {
        index.offsets[picture.entry] = static_cast<uint32_t>(std::ftell(file));
        writePicture(file, pictureOf(contents, picture.entry), picture.layout);
    }
    seekTo(file, 0);
    std::fwrite(&index, sizeof index, 1, file);
    std::fseek(file, 0, SEEK_END);
}

PicsContents readPics(std::FILE* file) {
    long size = 0;
    const PictureIndex index = readIndex(file, size);
    PicsContents contents;
    seekTo(file, titlePictureOffset);
    contents.title = readPicture(file, Layout::tall);
    for (const IndexedPicture& picture : indexedPictures) {
        seekTo(file, index.offsets[picture.entry]);
        pictureOf(contents, picture.entry) = readPicture(file, picture.layout);
    }
    return contents;
}

std::string listPics(std::FILE* file) {
    long size = 0;
    const PictureIndex index = readIndex(file, size);
    std::string text = "PICS.DAT, " + std::to_string(size) + " bytes\n";
    seekTo(file, titlePictureOffset);
    text += "  title                         offset 12, TallPicture 320x400, " +
            describeCheck(checkPicture(file, Layout::tall)) + "\n";
    for (const IndexedPicture& picture : indexedPictures) {
        std::string line = "  entry " + std::to_string(picture.entry) + " " + picture.name;
        line.resize(32, ' ');
        line += "offset " + std::to_string(index.offsets[picture.entry]) + ", ";
        seekTo(file, index.offsets[picture.entry]);
        int width = 0, height = 0;
        const StreamCheck check = checkPicture(file, picture.layout, &width, &height);
        line += std::string(layoutName(picture.layout)) + " " + std::to_string(width) + "x" +
                std::to_string(height);
        text += line + ", " + describeCheck(check) + "\n";
    }
    return text;
}

void addPicsCommands(CLI::App& app) {
    static std::string title, scores, menu, map, palette, output, input, directory;
    static bool keepIndices = false;
    title = scores = menu = map = palette = output = input = directory = "";
    keepIndices = false;
    CLI::App* pics = app.add_subcommand("pics", "PICS.DAT: title, high-score background, menu picture, map");
    pics->require_subcommand(1);

    CLI::App* pack = pics->add_subcommand("pack", "build PICS.DAT from four PNG images");
    pack->add_option("--title", title, "title picture, 320x400")->required();
    pack->add_option("--scores", scores, "high-score background, 320x200")->required();
    pack->add_option("--menu", menu, "main-menu picture, up to 320x200 (colour 0 shows the stars)")
        ->required();
    pack->add_option("--map", map, "briefing map, 320x200")->required();
    pack->add_option("--palette", palette, "PALETTE.VGA, the game's palette the colours are mapped to");
    pack->add_flag("--keep-indices", keepIndices, "take indexed PNGs' pixel values as palette indices");
    pack->add_option("-o,--output", output, "PICS.DAT to write")->required();
    pack->callback([] {
        const Palette master = palette.empty() ? Palette{} : readPaletteFile(palette);
        const Palette* mapping = palette.empty() ? nullptr : &master;
        std::string notes;
        auto read = [&](const std::string& path, const char* colourZeroMeaning) {
            PictureImport import = readPicturePng(path, mapping, keepIndices);
            notes += describeImport(path, import, colourZeroMeaning);
            return std::move(import.image);
        };
        const PicsContents contents{read(title, nullptr), read(scores, nullptr), read(menu, menuColourZero),
                                    read(map, nullptr)};
        OpenFile out(output, "wb");
        writePics(out.file, contents);
        std::fputs(notes.c_str(), stdout);
    });

    CLI::App* unpack = pics->add_subcommand("unpack", "write the four pictures of PICS.DAT as PNG images");
    unpack->add_option("input", input, "PICS.DAT")->required();
    unpack->add_option("directory", directory, "folder for title.png, scores.png, menu.png, map.png")
        ->required();
    unpack->add_option("--palette", palette, "PALETTE.VGA giving the PNGs' colours")->required();
    unpack->callback([] {
        const Palette master = readPaletteFile(palette);
        const PicsContents contents = onFile(input, [] {
            OpenFile in(input, "rb");
            return readPics(in.file);
        });
        makeFolder(directory);
        const std::filesystem::path folder(directory);
        writePicturePng((folder / "title.png").string(), contents.title, master);
        for (const IndexedPicture& picture : indexedPictures)
            writePicturePng((folder / picture.fileName).string(), pictureOf(contents, picture.entry), master);
    });

    CLI::App* list = pics->add_subcommand("list", "show what PICS.DAT holds and where");
    list->add_option("input", input, "PICS.DAT")->required();
    list->callback([] {
        const std::string listing = onFile(input, [] {
            OpenFile in(input, "rb");
            return listPics(in.file);
        });
        std::fputs(listing.c_str(), stdout);
    });
}

} // namespace kortool
