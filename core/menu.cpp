// The main menu screen.
#include "core/menu.h"

#include "core/frontend.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/run.h"
#include "video/rle.h"
#include "video/vga.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Decodes the menu picture row by row and copies each row over the stars, colour 0 transparent. A picture
// larger than the screen is centred and cut at the screen's edges (every row is still decoded in full so
// the rows stay in step); one with a width or height of 0 draws nothing.
void drawMenuPicture(std::FILE* pictures) {
    PictureIndex index{};
    std::fseek(pictures, 0, SEEK_SET);
    std::fread(&index, 1, sizeof index, pictures);
    std::fseek(pictures, static_cast<long>(index.offsets[pictureMainMenu]), SEEK_SET);
    SizedPictureHeader header{};
    std::fread(&header, 1, sizeof header, pictures);
    if (header.width == 0 || header.height == 0) return;
    auto* row = static_cast<uint8_t*>(std::malloc(header.width));
    if (row == nullptr) fatalError("Unable to get memory");
    int x0 = (screenWidth - header.width) / 2;
    int y0 = (screenHeight - header.height) / 2;
    int left = std::max(x0, 0);
    int skip = left - x0;
    int count = std::min(header.width - skip, screenWidth - left);
    for (int r = 0; r < header.height; ++r) {
        int y = y0 + r;
        if (y >= screenHeight) break;
        decodeRle(row, pictures, header.width);
        if (y < 0) continue;
        copyRowTransparent(row + skip, screenRow(y) + left, static_cast<uint16_t>(count));
    }
    std::free(row);
}

} // namespace

char mainMenu() {
    noteActivity("main menu");
    drawStarfield();
    std::FILE* pictures = dosOpen("PICS.DAT", "rb");
    if (pictures == nullptr) fatalError("Unable to open PICS.DAT");
    drawMenuPicture(pictures);
    dosClose(pictures);
    fadeIn();
    for (;;) {
        int character = biosReadKey() & 0xFF;
        if (character == 27) return 'q';
        character = std::tolower(character);
        if (character != 0 && std::strchr("sphcilq", character) != nullptr)
            return static_cast<char>(character);
    }
}
