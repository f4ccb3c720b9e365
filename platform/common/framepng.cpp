// Pictures as indexed PNG files (see framepng.h).
#include "platform/common/framepng.h"

#include "platform/display.h"

#include <cstddef>
#include <cstdio>
#include <png.h>

// Writes palette pictures through libpng. saveFramePng widens the 768 DAC components to 8 bits and
// passes the frame on to saveIndexedPng, which writes header, palette and rows in that order and
// returns false on failure.
bool saveIndexedPng(const char* path, int width, int height, const uint8_t* rgb, int entries,
                    const uint8_t* indices) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a later libpng call jumps back to this setjmp, which then yields non-zero, so
    // this one branch frees the structs and closes the file for those failures too.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < entries && i < 256; ++i)
        palette[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    png_set_PLTE(png, info, palette, entries);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png,
                      const_cast<png_bytep>(indices + static_cast<size_t>(y) * static_cast<size_t>(width)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // fclose writes out what stdio still buffers, so a full disk may show up only here.
    return std::fclose(file) == 0;
}

bool saveFramePng(const char* path, const uint8_t* frame, const uint8_t* dac) {
    uint8_t rgb[768];
    for (int i = 0; i < 768; ++i)
        rgb[i] = dacTo8Bit(dac[i]);
    return saveIndexedPng(path, screenWidth, screenHeight, rgb, 256, frame);
}
