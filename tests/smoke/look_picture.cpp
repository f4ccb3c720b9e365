// Draws a picture in a look, as the window does, for the real-window tests to compare the window with:
// look_picture LOOK IN.rgb IN_WIDTH IN_HEIGHT WIDTH HEIGHT OUT.rgb (raw 8-bit RGB in and out; LOOK is
// sharp, scanlines or crt).
#include "platform/pc/looks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Checks the arguments, reads the whole input into memory, packs its pixels into 32-bit words,
// lets lookDraw fill a second buffer of the requested size, and unpacks that into bytes for the
// output file. Exit status 2 means unusable arguments, and 1 means a file that could not be read
// or written.
int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: look_picture LOOK IN.rgb IN_WIDTH IN_HEIGHT WIDTH HEIGHT OUT.rgb\n");
        return 2;
    }
    // A name's position becomes the Look value in the cast below, so this order has to match that
    // enum.
    const char* names[] = {"sharp", "scanlines", "crt"};
    int look = -1;
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(argv[1], names[i]) == 0) look = i;
    int sourceWidth = std::atoi(argv[3]);
    int sourceHeight = std::atoi(argv[4]);
    int width = std::atoi(argv[5]);
    int height = std::atoi(argv[6]);
    // atoi gives 0 for a word that is not a number, so the lower bounds reject those too.
    if (look < 0 || sourceWidth < 1 || sourceHeight < 1 || width < 1 || height < 1 || width > 16384 ||
        height > 16384 || sourceWidth > 16384 || sourceHeight > 16384) {
        std::fprintf(stderr, "look_picture: bad look or size\n");
        return 2;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(sourceWidth) * sourceHeight * 3);
    std::FILE* in = std::fopen(argv[2], "rb");
    if (in == nullptr || std::fread(rgb.data(), 1, rgb.size(), in) != rgb.size()) {
        std::fprintf(stderr, "look_picture: cannot read %s\n", argv[2]);
        return 1;
    }
    std::fclose(in);
    std::vector<uint32_t> source(static_cast<size_t>(sourceWidth) * sourceHeight);
    // Bytes 0x12, 0x34, 0x56 become 0x123456; the top byte stays 0.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint32_t>(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    std::vector<uint32_t> picture(static_cast<size_t>(width) * height);
    lookDraw(static_cast<Look>(look), source.data(), sourceWidth, sourceHeight, width, height, picture.data(),
             width);
    std::vector<uint8_t> out(picture.size() * 3);
    for (size_t i = 0; i < picture.size(); ++i) {
        out[3 * i] = static_cast<uint8_t>(picture[i] >> 16);
        out[3 * i + 1] = static_cast<uint8_t>(picture[i] >> 8);
        out[3 * i + 2] = static_cast<uint8_t>(picture[i]);
    }
    std::FILE* file = std::fopen(argv[7], "wb");
    // fclose is checked as well, because buffered bytes may reach the file only then.
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "look_picture: cannot write %s\n", argv[7]);
        return 1;
    }
    return 0;
}
