// MISC.DAT: the options-screen background, found through the offset stored at byte 12.
#include "formats/misc.h"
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
                       std::to_string(offset) + ", RowCodedScreen " + sizeText(screenWidth, screenHeight) +
                       ", ";
    const StreamCheck check = checkPicture(file, Layout::rows);
    text += std::to_string(check.bytes) + " bytes";
    if (check.endedEarly) text += ", ENDS EARLY (the rest shows colour 255)";
    if (check.overrun) text += ", A RUN CROSSES A ROW END";
    return text + "\n";
}

} // namespace kortool
