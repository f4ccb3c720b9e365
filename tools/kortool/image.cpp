// PNG images and palettes: indexed PNGs are read as palette indices, other PNGs are mapped to the nearest
// entry of the master palette; pictures are written as indexed PNGs.
#include "tools/kortool/kortool.h"

#include <png.h>

#include <csetjmp>
#include <sstream>
#include <unordered_map>

namespace kortool {

namespace {

// A PNG decoded either to indices (with its palette) or to RGBA.
struct PngPixels {
    int width = 0;
    int height = 0;
    bool indexed = false;
    Bytes data; // one byte a pixel when indexed, four otherwise
    Palette palette{};
};

// libpng reports errors by longjmp; everything with a destructor lives outside the jump's reach.
bool decodePng(std::FILE* file, PngPixels& out, std::string& error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return error = "out of memory", false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return error = "out of memory", false;
    }
    std::vector<png_bytep>* rows = new std::vector<png_bytep>();
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete rows;
        error = "not a readable PNG";
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_byte colourType = png_get_color_type(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    if (out.indexed) {
        png_set_packing(png); // 1, 2 and 4-bit indices become one byte each
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count)) {
            for (int i = 0; i < count && i < 256; ++i) {
                out.palette[static_cast<size_t>(3 * i)] = entries[i].red;
                out.palette[static_cast<size_t>(3 * i + 1)] = entries[i].green;
                out.palette[static_cast<size_t>(3 * i + 2)] = entries[i].blue;
            }
        }
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    out.data.assign(rowBytes * static_cast<size_t>(out.height), 0);
    rows->resize(static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        (*rows)[static_cast<size_t>(y)] = out.data.data() + rowBytes * static_cast<size_t>(y);
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    delete rows;
    return true;
}

PngPixels loadPng(const std::string& path) {
    OpenFile in(path, "rb");
    PngPixels pixels;
    std::string error;
    if (!decodePng(in.file, pixels, error)) throw ToolError{path + ": " + error};
    return pixels;
}

} // namespace

Palette readPaletteFile(const std::string& path) {
    const Bytes bytes = readWholeFile(path);
    if (bytes.size() != 768)
        throw ToolError{path + ": a palette file holds 768 bytes, this one " + std::to_string(bytes.size())};
    Palette palette;
    std::copy(bytes.begin(), bytes.end(), palette.begin());
    return palette;
}

void writePaletteFile(const std::string& path, const Palette& palette) {
    writeWholeFile(path, Bytes(palette.begin(), palette.end()));
}

Palette readPngPalette(const std::string& path) {
    const PngPixels pixels = loadPng(path);
    if (!pixels.indexed) throw ToolError{path + ": not an indexed PNG, it has no palette"};
    return pixels.palette;
}

Palette parsePaletteText(const std::string& text) {
    Palette palette{};
    std::istringstream lines(text);
    std::string line;
    int entry = 0;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        std::istringstream fields(line);
        int red = -1, green = -1, blue = -1;
        std::string rest;
        if (!(fields >> red >> green >> blue) || (fields >> rest) || red < 0 || red > 255 || green < 0 ||
            green > 255 || blue < 0 || blue > 255)
            throw ToolError{"palette line " + std::to_string(lineNumber) +
                            ": expected \"r g b\", each 0-255"};
        if (entry == 256)
            throw ToolError{"palette line " + std::to_string(lineNumber) + ": more than 256 entries"};
        palette[static_cast<size_t>(3 * entry)] = static_cast<uint8_t>(red);
        palette[static_cast<size_t>(3 * entry + 1)] = static_cast<uint8_t>(green);
        palette[static_cast<size_t>(3 * entry + 2)] = static_cast<uint8_t>(blue);
        ++entry;
    }
    if (entry != 256) throw ToolError{"a palette list holds 256 entries, this one " + std::to_string(entry)};
    return palette;
}

std::string formatPaletteText(const Palette& palette) {
    std::string text = "# 256 palette entries: red green blue, 0-255 each (entry 0 first)\n";
    for (int i = 0; i < 256; ++i) {
        text += std::to_string(palette[static_cast<size_t>(3 * i)]) + ' ' +
                std::to_string(palette[static_cast<size_t>(3 * i + 1)]) + ' ' +
                std::to_string(palette[static_cast<size_t>(3 * i + 2)]) + '\n';
    }
    return text;
}

uint8_t nearestColour(const Palette& palette, uint8_t red, uint8_t green, uint8_t blue) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = palette[static_cast<size_t>(3 * i)] - red;
        const long dg = palette[static_cast<size_t>(3 * i + 1)] - green;
        const long db = palette[static_cast<size_t>(3 * i + 2)] - blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<uint8_t>(best);
}

Image readPicturePng(const std::string& path, const Palette* master) {
    const PngPixels pixels = loadPng(path);
    Image image{pixels.width, pixels.height, {}};
    if (pixels.indexed) {
        image.pixels = pixels.data;
        return image;
    }
    if (!master) throw ToolError{path + ": not an indexed PNG; give the master palette to map its colours"};
    image.pixels.resize(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height));
    std::unordered_map<uint32_t, uint8_t> mapped;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint8_t* rgba = &pixels.data[4 * i];
        if (rgba[3] < 128) {
            image.pixels[i] = 0;
            continue;
        }
        const uint32_t key =
            static_cast<uint32_t>(rgba[0]) << 16 | static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
        auto found = mapped.find(key);
        if (found == mapped.end())
            found = mapped.emplace(key, nearestColour(*master, rgba[0], rgba[1], rgba[2])).first;
        image.pixels[i] = found->second;
    }
    return image;
}

void writePicturePng(const std::string& path, const Image& image, const Palette& palette) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = 256;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), image.width, palette.data()))
        throw ToolError{"cannot write " + path + ": " + png.message};
}

} // namespace kortool
