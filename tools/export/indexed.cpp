// Pictures as palette indices (see indexed.h).
#include "tools/export/indexed.h"

#include "platform/display.h"

#include <unordered_map>

// Fills the palette from the DAC or the text colours, maps each palette colour to its index, then
// looks up the pixels in that map. The top byte is forced to FF on both sides, so it does not
// affect the match. When a colour is not found the function returns at once, with out already
// partly overwritten.
bool indexPicture(const PlaybackPicture& picture, const uint32_t* rgb, int width, int height,
                  IndexedPicture& out, std::string& error) {
    if (picture.graphics) {
        for (int i = 0; i < 768; ++i)
            out.palette[i] = dacTo8Bit(picture.dac[i]);
        out.entries = 256;
    } else {
        for (int i = 0; i < 16; ++i) {
            out.palette[3 * i] = static_cast<uint8_t>(TextColourRgb[i] >> 16);
            out.palette[3 * i + 1] = static_cast<uint8_t>(TextColourRgb[i] >> 8);
            out.palette[3 * i + 2] = static_cast<uint8_t>(TextColourRgb[i]);
        }
        out.entries = 16;
    }
    std::unordered_map<uint32_t, uint8_t> indexOf;
    // Goes from the last entry down so that the lowest index wins: if 3 and 7 are equal, 3
    // overwrites 7.
    for (int i = out.entries - 1; i >= 0; --i)
        indexOf[0xFF000000u | out.palette[3 * i] << 16 | out.palette[3 * i + 1] << 8 |
                out.palette[3 * i + 2]] = static_cast<uint8_t>(i);
    out.indices.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    uint32_t lastColour = 0;
    uint8_t lastIndex = 0;
    bool haveLast = false;
    for (size_t i = 0; i < out.indices.size(); ++i) {
        uint32_t colour = rgb[i] | 0xFF000000u;
        if (!haveLast || colour != lastColour) {
            auto found = indexOf.find(colour);
            if (found == indexOf.end()) {
                error = "a picture holds a colour outside its palette";
                return false;
            }
            lastColour = colour, lastIndex = found->second, haveLast = true;
        }
        out.indices[i] = lastIndex;
    }
    return true;
}
