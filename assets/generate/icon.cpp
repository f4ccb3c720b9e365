// Draws the desktop icon from the demo art: the castle of the title picture under its night sky, as
// square RGB PNGs, one for each size named (the build names those desktops look for). The crop is 128 pixels
// square, so 128 is the art itself, 256 doubles every pixel, and the smaller sizes average the pixels they
// cover.
#include "assets/generate/art.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int cropLeft = 96; // the castle and its towers, from the top of the flags to the gate
constexpr int cropTop = 188;
constexpr int cropSize = 128;

// The crop as 8-bit RGB.
std::vector<double> cropRgb(const kortool::Image& title, const kortool::Palette& palette) {
    std::vector<double> rgb(static_cast<size_t>(cropSize * cropSize * 3));
    for (int y = 0; y < cropSize; ++y)
        for (int x = 0; x < cropSize; ++x) {
            const int colour = demoart::get(title, cropLeft + x, cropTop + y);
            for (int c = 0; c < 3; ++c)
                rgb[static_cast<size_t>((y * cropSize + x) * 3 + c)] =
                    palette[static_cast<size_t>(colour * 3 + c)];
        }
    return rgb;
}

// One size: each output pixel is the area-weighted mean of the source pixels under it (for sizes above
// the crop, that is the one source pixel it lies in).
std::vector<png_byte> resample(const std::vector<double>& rgb, int size) {
    std::vector<png_byte> out(static_cast<size_t>(size * size * 3));
    const double scale = static_cast<double>(cropSize) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double sum[3] = {0, 0, 0};
            double area = 0;
            const double x0 = x * scale, x1 = (x + 1) * scale, y0 = y * scale, y1 = (y + 1) * scale;
            for (int sy = static_cast<int>(y0); sy < std::min(cropSize, static_cast<int>(y1 + 0.999)); ++sy)
                for (int sx = static_cast<int>(x0); sx < std::min(cropSize, static_cast<int>(x1 + 0.999));
                     ++sx) {
                    const double w = (std::min<double>(x1, sx + 1) - std::max<double>(x0, sx)) *
                                     (std::min<double>(y1, sy + 1) - std::max<double>(y0, sy));
                    if (w <= 0) continue;
                    area += w;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * rgb[static_cast<size_t>((sy * cropSize + sx) * 3 + c)];
                }
            for (int c = 0; c < 3; ++c)
                out[static_cast<size_t>((y * size + x) * 3 + c)] = static_cast<png_byte>(sum[c] / area + 0.5);
        }
    return out;
}

void writeRgbPng(const std::string& path, const std::vector<png_byte>& pixels, int size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
        throw kortool::ToolError{"cannot write " + path + ": " + image.message};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder(argv[1]);
        std::filesystem::create_directories(folder);
        const std::vector<double> rgb = cropRgb(demoart::titlePicture(), demoart::masterPalette());
        for (int i = 2; i < argc; ++i) {
            const int size = std::atoi(argv[i]);
            if (size < 1 || size > 1024)
                throw kortool::ToolError{std::string("not an icon size: ") + argv[i]};
            writeRgbPng((folder / (std::to_string(size) + ".png")).string(), resample(rgb, size), size);
        }
    } catch (const kortool::ToolError& error) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        return 1;
    }
    return 0;
}
