// PNG images and palettes: a picture's colours are mapped to the nearest entry of the master palette, except
// that an indexed PNG carrying the master palette (or one read with keepIndices) gives its indices as they
// are; pictures are written as indexed PNGs with the master palette.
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
    int paletteEntries = 0;           // how many entries the PNG's palette has
    std::array<uint8_t, 256> alpha{}; // the indexed PNG's alpha for each entry (255 without tRNS)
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
            out.paletteEntries = std::min(count, 256);
            for (int i = 0; i < out.paletteEntries; ++i) {
                out.palette[static_cast<size_t>(3 * i)] = entries[i].red;
                out.palette[static_cast<size_t>(3 * i + 1)] = entries[i].green;
                out.palette[static_cast<size_t>(3 * i + 2)] = entries[i].blue;
            }
        }
        out.alpha.fill(0xFF);
        png_bytep transparency = nullptr;
        int transparent = 0;
        if (png_get_tRNS(png, info, &transparency, &transparent, nullptr))
            for (int i = 0; i < transparent && i < 256; ++i)
                out.alpha[static_cast<size_t>(i)] = transparency[i];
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

namespace {

// Whether an indexed PNG's indices are the master palette's: every entry it has is the master's entry of
// that number, and none is transparent. Such a PNG was unpacked by kortool (or edited keeping its palette).
bool carriesMasterPalette(const PngPixels& pixels, const Palette& master) {
    for (int i = 0; i < pixels.paletteEntries; ++i) {
        const size_t at = static_cast<size_t>(3 * i);
        if (pixels.alpha[static_cast<size_t>(i)] != 0xFF ||
            !std::equal(&pixels.palette[at], &pixels.palette[at] + 3, &master[at]))
            return false;
    }
    return true;
}

// One colour mapped to the master palette: its entry and whether that entry has exactly this colour.
struct MappedColour {
    uint8_t entry;
    bool exact;
};

MappedColour mapColour(const Palette& master, const uint8_t* rgb) {
    const uint8_t entry = nearestColour(master, rgb[0], rgb[1], rgb[2]);
    return {entry, std::equal(rgb, rgb + 3, &master[3 * static_cast<size_t>(entry)])};
}

// Sets pixel i of the picture and counts it.
void place(PictureImport& result, size_t i, MappedColour colour) {
    result.image.pixels[i] = colour.entry;
    result.inexact += colour.exact ? 0 : 1;
    result.colourZero += colour.entry == 0 ? 1 : 0;
}

} // namespace

PictureImport readPicturePng(const std::string& path, const Palette* master, bool keepIndices) {
    const PngPixels pixels = loadPng(path);
    PictureImport result;
    result.image = Image{pixels.width, pixels.height, {}};
    const size_t count = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height);
    if (pixels.indexed && (keepIndices || (master && carriesMasterPalette(pixels, *master)))) {
        result.image.pixels = pixels.data;
        return result;
    }
    if (!master && pixels.indexed)
        throw ToolError{path + ": give the game's palette (--palette PALETTE.VGA) to map the colours of this "
                               "indexed PNG (its indices are kept when its palette is the game's), or "
                               "--keep-indices to take its pixel values as palette indices"};
    if (!master)
        throw ToolError{path + ": not an indexed PNG; give the game's palette (--palette PALETTE.VGA) to map "
                               "its colours"};
    result.mapped = true;
    if (pixels.indexed) {
        // Each entry of the PNG's palette maps to the master entry of the same number when that one has the
        // same colour (so entries the master palette holds twice stay apart), else to the nearest entry.
        std::array<MappedColour, 256> entries{};
        for (size_t e = 0; e < 256; ++e) {
            const uint8_t* rgb = &pixels.palette[3 * e];
            if (pixels.alpha[e] < 128)
                entries[e] = {0, true};
            else if (std::equal(rgb, rgb + 3, &(*master)[3 * e]))
                entries[e] = {static_cast<uint8_t>(e), true};
            else
                entries[e] = mapColour(*master, rgb);
        }
        result.image.pixels.resize(count);
        for (size_t i = 0; i < count; ++i)
            place(result, i, entries[pixels.data[i]]);
        return result;
    }
    // Any other PNG, expanded to RGBA: pixels with alpha below 128 become colour 0.
    result.image.pixels.resize(count);
    std::unordered_map<uint32_t, MappedColour> mapped;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* rgba = &pixels.data[4 * i];
        if (rgba[3] < 128) {
            place(result, i, {0, true});
            continue;
        }
        const uint32_t key =
            static_cast<uint32_t>(rgba[0]) << 16 | static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
        auto found = mapped.find(key);
        if (found == mapped.end()) found = mapped.emplace(key, mapColour(*master, rgba)).first;
        place(result, i, found->second);
    }
    return result;
}

std::string describeImport(const std::string& path, const PictureImport& import,
                           const char* colourZeroMeaning) {
    if (!import.mapped) return "";
    const size_t total = import.image.pixels.size();
    std::string note = path + ": colours mapped to the nearest entries of the game's palette, ";
    note += import.inexact == 0
                ? std::string("every pixel exact")
                : std::to_string(import.inexact) + " of " + std::to_string(total) + " pixels not exact";
    if (colourZeroMeaning && import.colourZero > 0)
        note += "; " + std::to_string(import.colourZero) + " pixels are colour 0, " + colourZeroMeaning;
    return note + "\n";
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
