// The main menu screen.
#include "app/menu.h"

#include "app/launch.h"
#include "core/fatal.h"
#include "formats/pics.h"
#include "options/options.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/run.h"
#include "screens/highscores.h"
#include "screens/instructions.h"
#include "video/rle.h"
#include "video/vga.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Decodes the menu picture row by row and copies each row over the stars, colour 0 transparent. A picture
// larger than the screen is centred and cut at the screen's edges: rows above the screen are decoded (so
// the rows stay in step) but not drawn, and decoding stops at the screen's bottom. Once the file has ended
// every further row would decode as colour 255, so the visible rows left are filled with it without
// reading on: the cost is bounded by the file's own bytes, whatever size the header claims. A width or
// height of 0 draws nothing.
void drawMenuPicture(std::FILE* pictures) {
    seekPicture(pictures, pictureMainMenu);
    SizedPictureHeader header{};
    dosReadUpTo(&header, sizeof header, pictures);
    if (header.width == 0 || header.height == 0) return;
    auto* row = static_cast<uint8_t*>(std::malloc(header.width));
    if (row == nullptr) fatalError("Unable to get memory");
    int x0 = (screenWidth - header.width) / 2;
    int y0 = (screenHeight - header.height) / 2;
    int left = std::max(x0, 0);
    int skip = left - x0;
    int count = std::min(header.width - skip, screenWidth - left);
    int end = std::min(y0 + header.height, screenHeight);
    for (int y = y0; y < end; ++y) {
        if (std::feof(pictures)) {
            for (int rest = std::max(y, 0); rest < end; ++rest)
                std::memset(screenRow(rest) + left, 255, static_cast<size_t>(count));
            break;
        }
        decodeRle(row, pictures, header.width);
        if (y >= 0) copyRowTransparent(row + skip, screenRow(y) + left, static_cast<uint16_t>(count));
    }
    std::free(row);
}

const MenuCommand Commands[] = {
    {'c', optionsScreen}, {'h', showHighScores}, {'i', showInstructions}, {'s', startGame},
    {'l', loadGame},      {'p', practiceLevel},  {quitLetter, nullptr},
};

} // namespace

const std::span<const MenuCommand> MainMenuCommands{Commands};

char mainMenu() {
    noteActivity("main menu");
    drawStarfield();
    std::FILE* pictures = dosOpen("PICS.DAT", "rb");
    if (pictures == nullptr) fatalError("Unable to open PICS.DAT");
    drawMenuPicture(pictures);
    dosClose(pictures);
    fadeIn();
    for (;;) {
        int character = biosReadCharacter();
        if (character == charEsc) return quitLetter;
        character = std::tolower(character);
        for (const MenuCommand& command : MainMenuCommands)
            if (character == command.letter) return command.letter;
    }
}
