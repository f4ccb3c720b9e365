// kor_golden: the picture work of scripts/golden.sh. It compares a freshly made frame with its golden copy
// (every pixel and every palette entry), draws a picture of the difference, and makes the sharp scaled
// copies of the gallery.
//
//   kor_golden compare GOLDEN FRESH DIFF    exit 0: the same; 1: different (one line says how, DIFF is
//                                           written); 2: a picture cannot be read
//   kor_golden scale FRAME COPY WIDTH HEIGHT [--check]
//                                           COPY is FRAME scaled to WIDTH x HEIGHT, nearest neighbour; the
//                                           file is written only when its pixels or palette would change.
//                                           With --check nothing is written: exit 1 when COPY is missing
//                                           or differs
#include "tools/kortool/kortool.h"

#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <string>

namespace {

using kortool::Image;
using kortool::Palette;

struct Picture {
    Image image;
    Palette palette{};
};

Picture load(const std::string& path) {
    return {kortool::readPicturePng(path, nullptr, true).image, kortool::readPngPalette(path)};
}

bool loadIfThere(const std::string& path, Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    picture = load(path);
    return true;
}

bool samePicture(const Picture& a, const Picture& b) {
    return a.image.width == b.image.width && a.image.height == b.image.height &&
           a.image.pixels == b.image.pixels && a.palette == b.palette;
}

bool sameEntry(const Palette& a, const Palette& b, int entry) {
    for (int c = 0; c < 3; ++c)
        if (a[static_cast<size_t>(3 * entry + c)] != b[static_cast<size_t>(3 * entry + c)]) return false;
    return true;
}

std::string entryText(const Palette& palette, int entry) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", palette[static_cast<size_t>(3 * entry)],
                  palette[static_cast<size_t>(3 * entry + 1)], palette[static_cast<size_t>(3 * entry + 2)]);
    return text;
}

// The colours of the difference picture: the golden frame in dim greys (0-63), a pixel whose palette index
// changed in red, a pixel that kept its index while the colour of that entry changed in yellow.
constexpr uint8_t changedIndex = 254;
constexpr uint8_t changedColour = 255;

Palette differencePalette() {
    Palette palette{};
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 3; ++c)
            palette[static_cast<size_t>(3 * i + c)] = static_cast<uint8_t>(i * 2);
    palette[3 * changedIndex] = 255;
    palette[3 * changedColour] = 255;
    palette[3 * changedColour + 1] = 255;
    return palette;
}

uint8_t dimGrey(const Palette& palette, uint8_t index) {
    const int r = palette[3u * index], g = palette[3u * index + 1], b = palette[3u * index + 2];
    return static_cast<uint8_t>((r * 3 + g * 6 + b) / 10 / 4);
}

int compare(const std::string& goldenPath, const std::string& freshPath, const std::string& diffPath) {
    const Picture golden = load(goldenPath);
    const Picture fresh = load(freshPath);
    if (samePicture(golden, fresh)) return 0;
    if (golden.image.width != fresh.image.width || golden.image.height != fresh.image.height) {
        std::printf("the size changed: %dx%d, the golden frame is %dx%d\n", fresh.image.width,
                    fresh.image.height, golden.image.width, golden.image.height);
        return 1;
    }
    int changedEntries = 0;
    int firstChanged = -1;
    for (int i = 0; i < 256; ++i) {
        if (sameEntry(golden.palette, fresh.palette, i)) continue;
        if (firstChanged < 0) firstChanged = i;
        ++changedEntries;
    }
    Image difference{golden.image.width, golden.image.height, golden.image.pixels};
    long byIndex = 0, byColour = 0;
    for (size_t i = 0; i < difference.pixels.size(); ++i) {
        const uint8_t was = golden.image.pixels[i];
        const uint8_t now = fresh.image.pixels[i];
        if (was != now) {
            difference.pixels[i] = changedIndex;
            ++byIndex;
        } else if (!sameEntry(golden.palette, fresh.palette, was)) {
            difference.pixels[i] = changedColour;
            ++byColour;
        } else {
            difference.pixels[i] = dimGrey(golden.palette, was);
        }
    }
    kortool::writePicturePng(diffPath, difference, differencePalette());
    std::printf("%ld of %zu pixels differ (%ld by palette index, red; %ld by colour alone, yellow)",
                byIndex + byColour, difference.pixels.size(), byIndex, byColour);
    if (changedEntries > 0)
        std::printf("; %d palette entr%s changed, the first %d: %s, was %s", changedEntries,
                    changedEntries == 1 ? "y" : "ies", firstChanged,
                    entryText(fresh.palette, firstChanged).c_str(),
                    entryText(golden.palette, firstChanged).c_str());
    std::printf("\n");
    return 1;
}

Picture scaled(const Picture& frame, int width, int height) {
    Picture copy{{width, height, kortool::Bytes(static_cast<size_t>(width) * static_cast<size_t>(height))},
                 frame.palette};
    for (int y = 0; y < height; ++y) {
        const int sourceY = y * frame.image.height / height;
        for (int x = 0; x < width; ++x) {
            const int sourceX = x * frame.image.width / width;
            copy.image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                frame.image.pixels[static_cast<size_t>(sourceY) * static_cast<size_t>(frame.image.width) +
                                   static_cast<size_t>(sourceX)];
        }
    }
    return copy;
}

// Writes a gallery copy as small as zlib makes it: the rows of a scaled copy repeat, so unfiltered rows
// at the highest level compress best.
void writeCompactPng(const std::string& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw kortool::ToolError{"cannot write " + path};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw kortool::ToolError{"cannot write " + path};
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.image.width),
                 static_cast<png_uint_32>(picture.image.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (size_t i = 0; i < 256; ++i)
        palette[i] = {picture.palette[3 * i], picture.palette[3 * i + 1], picture.palette[3 * i + 2]};
    png_set_PLTE(png, info, palette, 256);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < picture.image.height; ++y)
        png_write_row(png, picture.image.pixels.data() +
                               static_cast<size_t>(y) * static_cast<size_t>(picture.image.width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) throw kortool::ToolError{"cannot write " + path};
}

int scale(const std::string& framePath, const std::string& copyPath, int width, int height, bool check) {
    const Picture copy = scaled(load(framePath), width, height);
    Picture existing;
    if (loadIfThere(copyPath, existing) && samePicture(existing, copy)) return 0;
    if (check) return 1;
    writeCompactPng(copyPath, copy);
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: kor_golden compare GOLDEN FRESH DIFF\n"
                         "       kor_golden scale FRAME COPY WIDTH HEIGHT [--check]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "compare" && argc == 5) return compare(argv[2], argv[3], argv[4]);
        if (command == "scale" && (argc == 6 || (argc == 7 && std::string(argv[6]) == "--check"))) {
            const int width = std::atoi(argv[4]);
            const int height = std::atoi(argv[5]);
            if (width <= 0 || height <= 0) return usage();
            return scale(argv[2], argv[3], width, height, argc == 7);
        }
        return usage();
    } catch (const kortool::ToolError& error) {
        std::fprintf(stderr, "kor_golden: %s\n", error.message.c_str());
        return 2;
    }
}
