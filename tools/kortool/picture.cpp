// The four picture layouts over the run-length codec, and the `picture` sub-commands.
#include "formats/pics.h"
#include "tools/kortool/kortool.h"
#include "video/rle.h"

namespace kortool {

namespace {

// Walks one stream of `length` pixels the way the decoder reads it, without storing anything.
void checkStream(std::FILE* file, uint32_t length, StreamCheck& check) {
    uint32_t produced = 0;
    // The test comes last, so at least one code is read even for a length of 0.
    do {
        int first = std::fgetc(file);
        if (first == EOF) check.endedEarly = true;
        // EOF is -1, which the mask turns into 0xFF: a run of 63. The walk therefore keeps
        // advancing and ends even when the file has run out.
        first &= 0xFF;
        // Two set top bits mark a run: the low six bits are its length and the next byte its
        // colour. 0xC5 0x07 gives five pixels of colour 7, while 0x41 is one pixel of colour 0x41.
        // A single pixel of colour 0xC0 or above therefore has to be stored as a run.
        if ((first & 0xC0) == 0xC0) {
            if (std::fgetc(file) == EOF) check.endedEarly = true;
            produced += static_cast<uint32_t>(first & 0x3F);
        } else {
            ++produced;
        }
    } while (produced < length);
    // With a length of 10 and 8 pixels produced, a run of 5 ends at 13 and sets this. Flags are
    // only set here, so one StreamCheck gathers the findings of several streams.
    if (produced > length) check.overrun = true;
}

// Always throws; callers use the header after it without a further check.
void readFailure(const char* what) {
    throw ToolError{std::string("cannot read ") + what};
}

} // namespace

// Matching is exact and case-sensitive, and these are not the names layoutName returns.
Layout parseLayout(const std::string& name) {
    if (name == "full") return Layout::full;
    if (name == "tall") return Layout::tall;
    if (name == "sized") return Layout::sized;
    if (name == "rows") return Layout::rows;
    throw ToolError{"--layout: unknown layout \"" + name + "\" (full, tall, sized or rows)"};
}

const char* layoutName(Layout layout) {
    switch (layout) {
    case Layout::full:
        return "FullScreenPicture";
    case Layout::tall:
        return "TallPicture";
    case Layout::sized:
        return "SizedPicture";
    case Layout::rows:
        return "RowCodedScreen";
    }
    return "?";
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Both ends are inclusive, so a zero width or height is refused.
bool fitsScreen(int width, int height) {
    return width >= 1 && width <= screenWidth && height >= 1 && height <= screenHeight;
}

std::string screenBoundsText() {
    return "1-" + std::to_string(screenWidth) + " x 1-" + std::to_string(screenHeight);
}

void checkLayoutSize(const Image& image, Layout layout) {
    const std::string size = sizeText(image.width, image.height);
    switch (layout) {
    case Layout::full:
    case Layout::rows:
        if (image.width != screenWidth || image.height != screenHeight)
            throw ToolError{std::string("a ") + layoutName(layout) + " is " +
                            sizeText(screenWidth, screenHeight) + ", this picture " + size};
        break;
    case Layout::tall:
        if (image.width != screenWidth || image.height != 2 * screenHeight)
            throw ToolError{"a TallPicture is " + sizeText(screenWidth, 2 * screenHeight) +
                            ", this picture " + size};
        break;
    case Layout::sized:
        if (!fitsScreen(image.width, image.height))
            throw ToolError{"a SizedPicture is 1-" + std::to_string(screenWidth) + " wide and 1-" +
                            std::to_string(screenHeight) + " high, this picture " + size};
        break;
    }
    // The encoder goes by the dimensions, not by the vector's size, so a short vector would be
    // read past its end.
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        throw ToolError{"picture data does not match its size " + size};
}

void writePicture(std::FILE* file, const Image& image, Layout layout) {
    checkLayoutSize(image, layout);
    const uint8_t* pixels = image.pixels.data();
    switch (layout) {
    case Layout::full:
        encodeRle(pixels, file, screenBytes);
        break;
    case Layout::tall:
        // Two streams, so no run crosses from the top half into the bottom one.
        encodeRle(pixels, file, screenBytes);
        encodeRle(pixels + screenBytes, file, screenBytes);
        break;
    case Layout::sized: {
        // The narrowing loses nothing, because checkLayoutSize has already held both sides to the
        // screen's limits.
        const SizedPictureHeader header{static_cast<uint16_t>(image.width),
                                        static_cast<uint16_t>(image.height)};
        std::fwrite(&header, sizeof header, 1, file);
        // Each row is its own stream because readPicture decodes row by row. Two rows of 10 pixels
        // in the same colour become two runs of 10, not one of 20.
        for (int y = 0; y < image.height; ++y)
            encodeRle(pixels + static_cast<size_t>(y) * static_cast<size_t>(image.width), file,
                      static_cast<uint16_t>(image.width));
        break;
    }
    case Layout::rows:
        for (int y = 0; y < screenHeight; ++y)
            encodeRle(pixels + y * screenWidth, file, screenWidth);
        break;
    }
}

Image readPicture(std::FILE* file, Layout layout) {
    Image image;
    image.width = screenWidth;
    image.height = layout == Layout::tall ? 2 * screenHeight : screenHeight;
    if (layout == Layout::sized) {
        SizedPictureHeader header{};
        if (std::fread(&header, sizeof header, 1, file) != 1) readFailure("the SizedPicture header");
        image.width = header.width;
        image.height = header.height;
        // Comes before the buffer is sized, so a damaged header cannot set the allocation or the
        // number of rows decoded.
        if (!fitsScreen(image.width, image.height))
            throw ToolError{"SizedPicture header gives " + sizeText(image.width, image.height) +
                            ", outside " + screenBoundsText()};
    }
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    uint8_t* pixels = image.pixels.data();
    switch (layout) {
    case Layout::full:
        decodeRle(pixels, file, screenBytes);
        break;
    case Layout::tall:
        decodeRle(pixels, file, screenBytes);
        decodeRle(pixels + screenBytes, file, screenBytes);
        break;
    case Layout::sized:
    case Layout::rows:
        // For the rows layout, width and height still hold the screen size set at the top, so both
        // layouts can share this loop.
        for (int y = 0; y < image.height; ++y)
            decodeRle(pixels + static_cast<size_t>(y) * static_cast<size_t>(image.width), file,
                      static_cast<uint16_t>(image.width));
        break;
    }
    return image;
}

// Expects the position at the start of the picture and leaves it behind the last code read. Header
// dimensions are reported as found, without a test against the screen; listPics has had them
// checked by readIndex.
StreamCheck checkPicture(std::FILE* file, Layout layout, int* width, int* height) {
    StreamCheck check;
    int w = screenWidth, h = layout == Layout::tall ? 2 * screenHeight : screenHeight;
    if (layout == Layout::sized) {
        SizedPictureHeader header{};
        if (std::fread(&header, sizeof header, 1, file) != 1) readFailure("the SizedPicture header");
        w = header.width;
        h = header.height;
    }
    if (width) *width = w;
    if (height) *height = h;
    // Taken after the header, so the byte count covers the encoded streams alone.
    const long start = std::ftell(file);
    switch (layout) {
    case Layout::full:
        checkStream(file, screenBytes, check);
        break;
    case Layout::tall:
        checkStream(file, screenBytes, check);
        checkStream(file, screenBytes, check);
        break;
    case Layout::sized:
    case Layout::rows:
        // An empty picture has no stream, yet checkStream would still read a code for each row.
        // The caller already has the dimensions by now.
        if (w < 1 || h < 1) return check;
        for (int y = 0; y < h; ++y)
            checkStream(file, static_cast<uint32_t>(w), check);
        break;
    }
    // At the end of the file the position stops moving, so a picture cut short counts only the
    // bytes really there.
    check.bytes = static_cast<uint32_t>(std::ftell(file) - start);
    return check;
}

} // namespace kortool
