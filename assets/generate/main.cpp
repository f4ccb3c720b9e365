// Draws the demo data set's pictures and palette: writes palette.txt and the indexed PNGs into a folder,
// which the build then packs with kortool.
#include "assets/generate/art.h"

#include <cstdio>
#include <filesystem>

// Returns 2 for a wrong argument count, 1 after printing a ToolError, and 0 once all files are
// written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STRONGHOLDS.TXT OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[2]);
    try {
        std::filesystem::create_directories(folder);
        const kortool::Palette palette = demoart::masterPalette();
        const std::string text = kortool::formatPaletteText(palette);
        kortool::writeWholeFile((folder / "palette.txt").string(), kortool::Bytes(text.begin(), text.end()));
        // The list is read after palette.txt is written, so a malformed stronghold line leaves a
        // folder with the palette but no new pictures.
        const kortool::Bytes list = kortool::readWholeFile(argv[1]);
        const auto strongholds = demoart::parseStrongholds(std::string(list.begin(), list.end()));
        // The initialiser draws all five pictures before the loop writes the first one, so an
        // error while drawing leaves no partial set. Each PNG gets the palette that went into
        // palette.txt, which keeps the colour indices in step.
        const struct {
            const char* file;
            kortool::Image image;
        } pictures[] = {{"title.png", demoart::titlePicture()},
                        {"menu.png", demoart::menuPicture()},
                        {"scores.png", demoart::scoresPicture()},
                        {"map.png", demoart::mapPicture(strongholds)},
                        {"options.png", demoart::optionsPicture()}};
        for (const auto& picture : pictures)
            kortool::writePicturePng((folder / picture.file).string(), picture.image, palette);
    } catch (const kortool::ToolError& error) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        return 1;
    }
    return 0;
}
