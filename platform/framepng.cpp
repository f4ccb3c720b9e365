/*
 * Writes one screen through libpng as an 8-bit palette image, passing the rows straight from the
 * caller's frame, top row first.
 */
#include "platform/framepng.h"

#include "platform/display.h"

#include <cstdio>
#include <png.h>

bool saveFramePng(const char* path, const uint8_t* frame, const uint8_t* dac) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in a later call jumps back here, so this branch frees both structs and closes
    // the file; a partly written file stays on disk.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, screenWidth, screenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    // Entry 255 reads dac[765] to dac[767], the last of the 768 bytes.
    for (int i = 0; i < 256; ++i)
        palette[i] = {dacTo8Bit(dac[i * 3]), dacTo8Bit(dac[i * 3 + 1]), dacTo8Bit(dac[i * 3 + 2])};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < screenHeight; ++y)
        png_write_row(png, const_cast<png_bytep>(frame + y * screenWidth));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may show only here.
    bool written = std::fclose(file) == 0;
    return written;
}
