// PICS.DAT: the picture index, the title at offset 12 and the three indexed pictures.
#include "formats/pics.h"
#include "tools/kortool/kortool.h"
#include "video/rle.h"

#include <filesystem>

namespace kortool {

namespace {

// Converts between a PICS.DAT and pictures in memory, and exports or lists them. The title sits at
// a fixed offset, while the other three pictures are found through the index and handled by loops
// over one table, so every operation uses the same entries and layouts. Reading and listing both
// pass through readIndex, then seek to each offset before the layout code takes over. Writing runs
// the other way: the pictures go out first and the index last, once their offsets are known.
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

// An entry that is neither the high scores nor the main menu yields the map, so a new table row
// needs its own case here.
const Image& pictureOf(const PicsContents& contents, int entry) {
    return entry == pictureHighScores ? contents.scores
           : entry == pictureMainMenu ? contents.menu
                                      : contents.map;
}
// readPics assigns through this one; it must pick the same member as the const overload, or
// pictures would be read into one place and written from another.
Image& pictureOf(PicsContents& contents, int entry) {
    return entry == pictureHighScores ? contents.scores
           : entry == pictureMainMenu ? contents.menu
                                      : contents.map;
}

// A seek beyond the end of a file normally succeeds, so this does not catch a bad offset; the
// range check in readIndex does.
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
    // A file of exactly 12 bytes is refused, as it has no byte of title. Passing this test also
    // means size is positive, which the unsigned comparison below relies on.
    if (size <= static_cast<long>(titlePictureOffset) || std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fread(&index, sizeof index, 1, file) != 1)
        throw ToolError{"holds " + std::to_string(size) +
                        " bytes, too few for the 12-byte index and the title of a PICS.DAT"};
    for (const IndexedPicture& picture : indexedPictures) {
        const uint32_t offset = index.offsets[picture.entry];
        // In a file of 1000 bytes, offsets 12 to 999 pass and 1000 is refused.
        if (offset < titlePictureOffset || offset >= static_cast<uint32_t>(size))
            throw ToolError{"index entry " + std::to_string(picture.entry) + " (" + picture.name +
                            ") points at byte " + std::to_string(offset) + ", outside the pictures of its " +
                            std::to_string(size) + " bytes: not a PICS.DAT, or a damaged one"};
    }
    // Only the sized layout stores its dimensions, so only this picture has a header to check. The
    // loop has already shown that its offset lies inside the file.
    seekTo(file, index.offsets[pictureMainMenu]);
    SizedPictureHeader header{};
    if (std::fread(&header, sizeof header, 1, file) != 1)
        throw ToolError{"the main-menu picture's header is cut off at the end of the file"};
    if (!fitsScreen(header.width, header.height))
        throw ToolError{"the main-menu picture's header gives " + sizeText(header.width, header.height) +
                        ", outside " + screenBoundsText()};
    return index;
}

// The two warnings are independent, so one picture can carry both.
std::string describeCheck(const StreamCheck& check) {
    std::string text = std::to_string(check.bytes) + " bytes";
    if (check.endedEarly) text += ", ENDS EARLY (the rest shows colour 255)";
    if (check.overrun) text += ", A RUN CROSSES A ROW END";
    return text;
}

} // namespace

// All four sizes are checked before the first byte goes out, so a wrong picture leaves nothing
// half written. The file position must be at the start, since the index is later rewritten at
// offset 0.
void writePics(std::FILE* file, const PicsContents& contents) {
    checkLayoutSize(contents.title, Layout::tall);
    for (const IndexedPicture& picture : indexedPictures)
        checkLayoutSize(pictureOf(contents, picture.entry), picture.layout);
    PictureIndex index{};
    // Reserves the index's space so that the title lands directly behind it, where readPics looks.
    std::fwrite(&index, sizeof index, 1, file); // filled in below
    writePicture(file, contents.title, Layout::tall);
    for (const IndexedPicture& picture : indexedPictures) {
        // Encoded lengths depend on the pixels, so an offset is known only when the previous
        // picture has been written.
        index.offsets[picture.entry] = static_cast<uint32_t>(std::ftell(file));
        writePicture(file, pictureOf(contents, picture.entry), picture.layout);
    }
    seekTo(file, 0);
    std::fwrite(&index, sizeof index, 1, file);
    // Without this the position would stay behind the index, and a further write would overwrite
    // the title.
    std::fseek(file, 0, SEEK_END);
}

PicsContents readPics(std::FILE* file) {
    long size = 0;
    const PictureIndex index = readIndex(file, size);
    PicsContents contents;
    seekTo(file, titlePictureOffset);
    contents.title = readPicture(file, Layout::tall);
    for (const IndexedPicture& picture : indexedPictures) {
        // Seeking for each picture makes the order of the pictures in the file irrelevant.
        seekTo(file, index.offsets[picture.entry]);
        pictureOf(contents, picture.entry) = readPicture(file, picture.layout);
    }
    return contents;
}

void writePicsPngs(const PicsContents& contents, const std::string& directory, const Palette& palette) {
    makeFolder(directory);
    const std::filesystem::path folder(directory);
    writePicturePng((folder / "title.png").string(), contents.title, palette);
    for (const IndexedPicture& picture : indexedPictures)
        writePicturePng((folder / picture.fileName).string(), pictureOf(contents, picture.entry), palette);
}

// Walks the streams without decoding them, so a picture cut short is listed with its warning.
std::string listPics(std::FILE* file) {
    long size = 0;
    const PictureIndex index = readIndex(file, size);
    std::string text = "PICS.DAT, " + std::to_string(size) + " bytes\n";
    seekTo(file, titlePictureOffset);
    text += "  title                         offset " + std::to_string(titlePictureOffset) +
            ", TallPicture " + sizeText(screenWidth, 2 * screenHeight) + ", " +
            describeCheck(checkPicture(file, Layout::tall)) + "\n";
    for (const IndexedPicture& picture : indexedPictures) {
        std::string line = "  entry " + std::to_string(picture.entry) + " " + picture.name;
        // Pads to the column where the title line has its offset. The longest label, with a
        // one-digit entry number, takes 31 of the 32 characters.
        line.resize(32, ' ');
        line += "offset " + std::to_string(index.offsets[picture.entry]) + ", ";
        seekTo(file, index.offsets[picture.entry]);
        int width = 0, height = 0;
        const StreamCheck check = checkPicture(file, picture.layout, &width, &height);
        line += std::string(layoutName(picture.layout)) + " " + sizeText(width, height);
        text += line + ", " + describeCheck(check) + "\n";
    }
    return text;
}

} // namespace kortool
