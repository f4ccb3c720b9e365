// Pictures as indexed PNG files (see framepng.h).
#include "platform/pc/framepng.h"

#include "platform/display.h"

#include <cstddef>
#include <png.h>
#include <vector>

namespace {

// libpng's default handler prints its message before it gives up; the callers report a failure their own way.
void quietPngError(png_structp png, png_const_charp) {
    // libpng requires that an error handler never return, so this jumps back to the setjmp in
    // writeIndexedPng, which cleans up and returns false.
    png_longjmp(png, 1);
}

// The DAC's 6-bit components as the PNG palette's 8-bit ones.
void dacPalette(const uint8_t* dac, uint8_t* rgb) {
    for (int i = 0; i < 768; ++i)
        rgb[i] = dacTo8Bit(dac[i]);
}

} // namespace

bool writeIndexedPng(std::FILE* file, int width, int height, const uint8_t* rgb, int entries,
                     const uint8_t* indices, const PixelShape* shape) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietPngError, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a libpng call below resumes here with setjmp nonzero. The jump runs no
    // destructors, so keep objects that own memory out of this function, and leave png and info
    // unchanged after this point so that both can still be destroyed.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    // The bound of 256 protects the local array; a larger entries still reaches png_set_PLTE,
    // which rejects it as an error.
    for (int i = 0; i < entries && i < 256; ++i)
        palette[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    png_set_PLTE(png, info, palette, entries);
    // Has to come before png_write_info, which writes the chunks that precede the pixels.
    if (shape != nullptr)
        png_set_pHYs(png, info, shape->perUnitAcross, shape->perUnitDown, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png,
                      const_cast<png_bytep>(indices + static_cast<size_t>(y) * static_cast<size_t>(width)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // libpng's writes go through the file's buffer: what it could not write shows in the file's error flag
    // only after a flush.
    return std::fflush(file) == 0 && std::ferror(file) == 0;
}

bool saveIndexedPng(const char* path, int width, int height, const uint8_t* rgb, int entries,
                    const uint8_t* indices) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    bool written = writeIndexedPng(file, width, height, rgb, entries, indices, nullptr);
    // The file is closed first, so that it is closed even after a failed write, and a failing
    // close also counts as failure. The partial file stays at path.
    return std::fclose(file) == 0 && written;
}

bool saveFramePng(const char* path, const uint8_t* frame, const uint8_t* dac) {
    uint8_t rgb[768];
    dacPalette(dac, rgb);
    return saveIndexedPng(path, screenWidth, screenHeight, rgb, 256, frame);
}

bool writeScreenshotPng(std::FILE* file, const uint8_t* frame, const uint8_t* dac) {
    uint8_t rgb[768];
    dacPalette(dac, rgb);
    return writeIndexedPng(file, screenWidth, screenHeight, rgb, 256, frame, &vgaPixelShape);
}

bool writeUpscaledScreenshotPng(std::FILE* file, const uint8_t* frame, const uint8_t* dac) {
    uint8_t rgb[768];
    dacPalette(dac, rgb);
    constexpr int width = screenWidth * upscaleAcross;
    constexpr int height = screenHeight * upscaleDown;
    std::vector<uint8_t> large(static_cast<size_t>(width) * height);
    // Integer division repeats each source pixel over its block: x = 7, y = 13 reads column 1 of
    // row 2, which is frame[641].
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            large[static_cast<size_t>(y) * width + x] =
                frame[(y / upscaleDown) * screenWidth + x / upscaleAcross];
    // No shape is passed, because the 5x6 blocks already give the picture its proportions with
    // square pixels.
    return writeIndexedPng(file, width, height, rgb, 256, large.data(), nullptr);
}
