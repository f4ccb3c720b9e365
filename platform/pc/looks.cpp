// The looks: columns by nearest neighbour, the scan lines averaged by area onto the output rows (each line
// built once, at the output's width), and the CRT's aperture grille and glow on those lines.
#include "platform/pc/looks.h"
#include "platform/display.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The looks work on the bytes of their 0xAARRGGBB words, a channel a byte whatever the order of the bytes
// in a word: the same sum on every byte runs as wide vector arithmetic. The channel of each byte of a word
// (0 red, 1 green, 2 blue, 3 the top byte), for the grille, which treats the channels apart.
struct ByteChannels {
    int of[4];
};

ByteChannels byteChannels() {
    const uint32_t probe = 3u << 24 | 0u << 16 | 1u << 8 | 2u;
    uint8_t bytes[4];
    std::memcpy(bytes, &probe, 4);
    return ByteChannels{{bytes[0], bytes[1], bytes[2], bytes[3]}};
}

inline uint8_t* bytesOf(uint32_t* words) {
    return reinterpret_cast<uint8_t*>(words);
}
inline const uint8_t* bytesOf(const uint32_t* words) {
    return reinterpret_cast<const uint8_t*>(words);
}

// The picture as a look draws it: its source, the source column of every output column, and how each of
// the scan lines (two a source row) is made at the output's width.
struct LineLook {
    Look look;
    const uint32_t* source;
    int sourceWidth;
    int sourceHeight;
    int width;
    std::vector<int> columns;
    std::vector<uint32_t> sharpRow; // source row sharpRowOf at the output's width, as sharp draws it
    int sharpRowOf = -1;
    // crt: the weight of every byte of a bright and of a dark line (the grille, the line's darkness, the
    // top byte kept), and the glow: the source blurred, at glowWeight, made row by row.
    std::vector<uint16_t> brightGains;
    std::vector<uint16_t> darkGains;
    std::vector<uint32_t> padded;
    std::vector<uint16_t> across[5];
    int acrossOf[5] = {-1, -1, -1, -1, -1};
    std::vector<uint32_t> blurredRow;
    std::vector<uint32_t> glowRow; // the glow of source row glowRowOf at the output's width
    int glowRowOf = -1;
};

const uint32_t* sharpRowFor(LineLook* look, int row) {
    if (look->sharpRowOf == row) return look->sharpRow.data();
    const uint32_t* in = look->source + static_cast<size_t>(row) * look->sourceWidth;
    uint32_t* out = look->sharpRow.data();
    for (int x = 0; x < look->width; ++x)
        out[x] = 0xFF000000u | in[look->columns[x]];
    look->sharpRowOf = row;
    return out;
}

void prepareCrt(LineLook* look) {
    int width = look->width;
    ByteChannels bytes = byteChannels();
    look->brightGains.resize(static_cast<size_t>(width) * 4);
    look->darkGains.resize(static_cast<size_t>(width) * 4);
    for (int x = 0; x < width; ++x)
        for (int b = 0; b < 4; ++b) {
            int c = bytes.of[b];
            int gain = c == 3 || c == x % 3 ? lookWeightOne : maskWeight;
            look->brightGains[static_cast<size_t>(x) * 4 + b] = static_cast<uint16_t>(gain);
            look->darkGains[static_cast<size_t>(x) * 4 + b] =
                static_cast<uint16_t>(c == 3 ? lookWeightOne : (gain * darkLineWeight + 128) >> 8);
        }
    look->glowRow.resize(width);
    look->blurredRow.resize(look->sourceWidth);
    look->padded.resize(static_cast<size_t>(look->sourceWidth) + 4);
    for (std::vector<uint16_t>& across : look->across)
        across.resize(static_cast<size_t>(look->sourceWidth) * 4);
}

// Source row `row` (clamped to the picture) filtered across, in the ring of the five rows the filter down
// takes: the rows come in order, so each is filtered once.
const uint16_t* acrossRow(LineLook* look, int row) {
    row = std::clamp(row, 0, look->sourceHeight - 1);
    int slot = row % 5;
    std::vector<uint16_t>& out = look->across[slot];
    if (look->acrossOf[slot] == row) return out.data();
    int width = look->sourceWidth;
    const uint32_t* in = look->source + static_cast<size_t>(row) * width;
    for (int x = -2; x < width + 2; ++x)
        look->padded[x + 2] = in[std::clamp(x, 0, width - 1)] & 0xFFFFFFu;
    const uint8_t* p = bytesOf(look->padded.data()) + 8;
    for (int i = 0; i < width * 4; ++i)
        out[i] = static_cast<uint16_t>(p[i - 8] + 4 * p[i - 4] + 6 * p[i] + 4 * p[i + 4] + p[i + 8]);
    look->acrossOf[slot] = row;
    return out.data();
}

// The glow of source row `row` at the output's width: the 5-tap binomial filter (1 4 6 4 1) / 16 across
// and down, the edges repeated (the light a bright pixel spreads around it on a CRT's glass), at
// glowWeight, its top byte 0, taken at the output's width as sharp takes its pixels (the blur leaves no
// edge for nearest neighbour to show).
const uint32_t* glowRowFor(LineLook* look, int row) {
    if (look->glowRowOf == row) return look->glowRow.data();
    const uint16_t* rows[5];
    for (int t = 0; t < 5; ++t)
        rows[t] = acrossRow(look, row + t - 2);
    uint8_t* blurred = bytesOf(look->blurredRow.data());
    for (int i = 0; i < look->sourceWidth * 4; ++i) {
        uint32_t sum = rows[0][i] + 4u * rows[1][i] + 6u * rows[2][i] + 4u * rows[3][i] + rows[4][i];
        blurred[i] = static_cast<uint8_t>((((sum + 128) >> 8) * glowWeight + 128) >> 8);
    }
    for (int x = 0; x < look->width; ++x)
        look->glowRow[x] = look->blurredRow[look->columns[x]];
    look->glowRowOf = row;
    return look->glowRow.data();
}

// Scan line `line` (source row line / 2, the darker second line when odd) at the output's width.
void buildLine(LineLook* look, int line, uint32_t* out) {
    int row = line / 2;
    bool dark = line % 2 != 0;
    const uint8_t* sharp = bytesOf(sharpRowFor(look, row));
    uint8_t* bytes = bytesOf(out);
    int count = look->width * 4;
    if (look->look != Look::crt) {
        if (!dark) {
            std::memcpy(out, sharp, static_cast<size_t>(count));
            return;
        }
        for (int i = 0; i < count; ++i)
            bytes[i] = static_cast<uint8_t>((sharp[i] * darkLineWeight + 128) >> 8);
        for (int x = 0; x < look->width; ++x)
            out[x] |= 0xFF000000u;
        return;
    }
    const uint8_t* glow = bytesOf(glowRowFor(look, row));
    const uint16_t* gains = dark ? look->darkGains.data() : look->brightGains.data();
    for (int i = 0; i < count; ++i) {
        // In 16 bits: 255 * 256 + 128 fits, and so does the glow added to the 255 at most left.
        uint16_t value =
            static_cast<uint16_t>(static_cast<uint16_t>(sharp[i] * gains[i] + 128) >> 8) + glow[i];
        bytes[i] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
}

void drawSharp(const uint32_t* source, int sourceWidth, int sourceHeight, int width, int height,
               uint32_t* out, int pitch) {
    std::vector<int> columns(width);
    for (int x = 0; x < width; ++x)
        columns[x] = lookNearest(x, sourceWidth, width);
    int previous = -1;
    uint32_t* previousRow = nullptr;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = out + static_cast<size_t>(y) * pitch;
        int from = lookNearest(y, sourceHeight, height);
        if (from == previous) {
            std::memcpy(row, previousRow, sizeof(uint32_t) * width);
        } else {
            const uint32_t* in = source + static_cast<size_t>(from) * sourceWidth;
            for (int x = 0; x < width; ++x)
                row[x] = 0xFF000000u | in[columns[x]];
        }
        previous = from;
        previousRow = row;
    }
}

// The scan lines onto the output rows: output row y covers lines [y * L / H, (y + 1) * L / H), and each
// line it covers counts by the part of the row it covers (its weights rounded so that they sum to 256).
void drawLines(LineLook* look, int height, uint32_t* out, int pitch) {
    int width = look->width;
    int64_t lines = 2 * static_cast<int64_t>(look->sourceHeight);
    // The two lines built last, in the slot of their line number's parity: the lines a row needs follow
    // those of the row before, so a line is built once however many rows show it.
    std::vector<uint32_t> slots[2] = {std::vector<uint32_t>(width), std::vector<uint32_t>(width)};
    int64_t slotLine[2] = {-1, -1};
    auto line = [&](int64_t index) {
        std::vector<uint32_t>& slot = slots[index & 1];
        if (slotLine[index & 1] != index) {
            buildLine(look, static_cast<int>(index), slot.data());
            slotLine[index & 1] = index;
        }
        return slot.data();
    };
    std::vector<uint32_t> sums;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = out + static_cast<size_t>(y) * pitch;
        int64_t top = y * lines;
        int64_t bottom = (y + 1) * lines;
        int64_t first = top / height;
        int64_t last = (bottom - 1) / height;
        if (first == last) {
            std::memcpy(row, line(first), sizeof(uint32_t) * width);
            continue;
        }
        auto overlap = [&](int64_t index) {
            return std::min(bottom, (index + 1) * height) - std::max(top, index * height);
        };
        if (last == first + 1) {
            int weight = static_cast<int>((overlap(first) * lookWeightOne + lines / 2) / lines);
            const uint8_t* a = bytesOf(line(first));
            const uint8_t* b = bytesOf(line(last));
            uint8_t* bytes = bytesOf(row);
            for (int i = 0; i < width * 4; ++i)
                bytes[i] = static_cast<uint8_t>((a[i] * weight + b[i] * (lookWeightOne - weight) + 128) >> 8);
            continue;
        }
        // A row over three lines or more (a picture drawn smaller than its lines).
        sums.assign(static_cast<size_t>(width) * 4, 0);
        int64_t covered = 0;
        int given = 0;
        for (int64_t index = first; index <= last; ++index) {
            covered += overlap(index);
            int upTo = static_cast<int>((covered * lookWeightOne + lines / 2) / lines);
            uint32_t weight = static_cast<uint32_t>(upTo - given);
            given = upTo;
            const uint8_t* in = bytesOf(line(index));
            for (int i = 0; i < width * 4; ++i)
                sums[i] += weight * in[i];
        }
        uint8_t* bytes = bytesOf(row);
        for (int i = 0; i < width * 4; ++i)
            bytes[i] = static_cast<uint8_t>((sums[i] + 128) >> 8);
    }
}

} // namespace

int lookNearest(int index, int source, int size) {
    // As a 16.16 stepper: the step source/size, starting half a step in.
    uint64_t step = (static_cast<uint64_t>(source) << 16) / static_cast<uint64_t>(size);
    uint64_t at = step / 2 + static_cast<uint64_t>(index) * step;
    return std::min(static_cast<int>(at >> 16), source - 1);
}

void lookDraw(Look look, const uint32_t* source, int sourceWidth, int sourceHeight, int width, int height,
              uint32_t* out, int pitch) {
    if (look == Look::sharp) {
        drawSharp(source, sourceWidth, sourceHeight, width, height, out, pitch);
        return;
    }
    LineLook lines{};
    lines.look = look;
    lines.source = source;
    lines.sourceWidth = sourceWidth;
    lines.sourceHeight = sourceHeight;
    lines.width = width;
    lines.columns.resize(width);
    lines.sharpRow.resize(width);
    for (int x = 0; x < width; ++x)
        lines.columns[x] = lookNearest(x, sourceWidth, width);
    if (look == Look::crt) prepareCrt(&lines);
    drawLines(&lines, height, out, pitch);
}

void lookDrawFrame(Look look, const uint8_t* frame, const uint8_t* dac, int width, int height, uint32_t* out,
                   int pitch) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = dacColour(dac + 3 * i);
    std::vector<uint32_t> picture(screenBytes);
    for (int i = 0; i < screenBytes; ++i)
        picture[i] = colours[frame[i]];
    lookDraw(look, picture.data(), screenWidth, screenHeight, width, height, out, pitch);
}
