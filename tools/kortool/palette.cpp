// PALETTE.VGA: 256 entries of red, green and blue, 8 bits each, from a PNG's palette or a text list.
#include "tools/kortool/kortool.h"

namespace kortool {

Image paletteSwatch() {
    Image image{128, 128, Bytes(128 * 128)};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            image.pixels[static_cast<size_t>(y * 128 + x)] = static_cast<uint8_t>(y / 8 * 16 + x / 8);
    return image;
}

} // namespace kortool
