// PICS.DAT: a 12-byte index of three u32 file offsets, the title picture right after it, and the three
// indexed pictures wherever the index points.
//
// The picture layouts, all streams of the run-length codec (video/rle.h; docs/data-files.md has the table):
// - FullScreenPicture: one stream of 64000 pixels (the high-score background and the briefing map);
// - TallPicture: the title, 320x400, two streams of 64000 (rows 0-199, then rows 200-399);
// - SizedPicture: a SizedPictureHeader, then one stream per row (the main-menu picture);
// - RowCodedScreen: 200 streams of one 320-pixel row each (MISC.DAT's options background).
#pragma once

#include <cstdint>
#include <cstdio>

// File offsets of the three indexed pictures of PICS.DAT.
struct PictureIndex {
    uint32_t offsets[3]; // 0: high-score background, 1: main-menu picture, 2: briefing map
};
static_assert(sizeof(PictureIndex) == 12);

constexpr int pictureHighScores = 0;
constexpr int pictureMainMenu = 1;
constexpr int pictureBriefingMap = 2;
// The title picture (a TallPicture) starts right after the index.
constexpr uint32_t titlePictureOffset = 12;

// Header of a SizedPicture: width and height, then one stream per row.
struct SizedPictureHeader {
    uint16_t width;
    uint16_t height;
};
static_assert(sizeof(SizedPictureHeader) == 4);

// Reads the index from the start of file and moves to the start of picture which (pictureHighScores,
// pictureMainMenu or pictureBriefingMap). An index cut short by the end of the file reads as 0 where it
// ends; false when the index could not be read whole.
inline bool seekPicture(std::FILE* file, int which) {
    PictureIndex index{};
    std::fseek(file, 0, SEEK_SET);
    const bool whole = std::fread(&index, 1, sizeof index, file) == sizeof index;
    std::fseek(file, static_cast<long>(index.offsets[which]), SEEK_SET);
    return whole;
}
