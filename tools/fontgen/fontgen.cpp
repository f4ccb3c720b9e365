// fontgen: builds the glyph tables of code page 437 from Linux console fonts: platform/pc/font_cp437.cpp (8x8,
// the graphics font) from 8-line fonts, platform/pc/font_cp437_text.cpp (8x16, the text screen) from 16-line
// fonts.
//
// Usage: fontgen OUTPUT.cpp FONT.psf.gz [FONT.psf.gz ...]
//
// Each font is a PSF1 or PSF2 file (gzip-compressed or plain) with glyphs 8 pixels wide and a Unicode table;
// all fonts of one run have the same height, 8 or 16 rows, and that height chooses the table written. Every
// code 01h-FEh of code page 437 stands for one Unicode character (platform/pc/cp437); the glyph for a code is
// taken from the first font, in command-line order, whose Unicode table lists that character. Console fonts
// also list stand-ins (the arrow glyph for the black triangle, for instance) after a glyph's own character,
// so a font's own glyph for a character is preferred to an earlier font's stand-in. Codes 00h and FFh are
// blank cells. A few characters are in none of the 8-pixel console fonts, and the Greek letters of code page
// 437 are listed there against the wrong glyphs (alpha against a copy of sharp s, capital gamma against a
// box piece); those are made here: a mirrored glyph, or one drawn below. Codes still missing are reported,
// and the program then fails without writing anything.

#include "platform/pc/cp437.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Up to 16 rows of 8 pixels, bit 7 the leftmost; an 8-line glyph leaves rows 8-15 blank.
constexpr size_t MaxRows = 16;
using Glyph = std::array<uint8_t, MaxRows>;

// The height of the fonts of this run, 8 or 16.
size_t glyphRows = 8;

// The Unicode character whose glyph a code page 437 code takes from the fonts (platform/pc/cp437): 01h-1Fh
// and 7Fh are the graphic pictures the PC shows for those codes, 00h and FFh (no-break space) are blank
// cells and give 0.
char32_t glyphCharacter(int code) {
    return unicodePictureOfCp437(static_cast<uint8_t>(code));
}

// Characters the console fonts have only under a related code point: the pointers 10h and 11h take the
// glyphs of the black triangles.
struct Alternate {
    char32_t character;
    char32_t alternate;
};
constexpr std::array<Alternate, 2> Alternates = {{{0x25BA, 0x25B6}, {0x25C4, 0x25C0}}};

// The box pieces that join single with double lines. The 8-pixel console fonts draw these with thinner
// strokes than their plain single and double pieces, so they are put together here from the table's own
// single and double lines, and join up with them. Arms: 0 none, 1 single, 2 double.
struct MixedBox {
    char32_t character;
    int up, down, left, right;
};
constexpr std::array<MixedBox, 18> MixedBoxes = {{
    {0x2552, 0, 1, 0, 2},
    {0x2553, 0, 2, 0, 1},
    {0x2555, 0, 1, 2, 0},
    {0x2556, 0, 2, 1, 0},
    {0x2558, 1, 0, 0, 2},
    {0x2559, 2, 0, 0, 1},
    {0x255B, 1, 0, 2, 0},
    {0x255C, 2, 0, 1, 0},
    {0x255E, 1, 1, 0, 2},
    {0x255F, 2, 2, 0, 1},
    {0x2561, 1, 1, 2, 0},
    {0x2562, 2, 2, 1, 0},
    {0x2564, 0, 1, 2, 2},
    {0x2565, 0, 2, 1, 1},
    {0x2567, 1, 0, 2, 2},
    {0x2568, 2, 0, 1, 1},
    {0x256A, 1, 1, 2, 2},
    {0x256B, 2, 2, 1, 1},
}};
constexpr unsigned SingleVerticalCode = 0xB3;
constexpr unsigned DoubleVerticalCode = 0xBA;
constexpr unsigned SingleHorizontalCode = 0xC4;
constexpr unsigned DoubleHorizontalCode = 0xCD;

// The reversed not sign is the mirror image of the not sign.
constexpr char32_t ReversedNotSign = 0x2310;
constexpr char32_t NotSign = 0x00AC;

// Glyphs of our own, used in place of the 8-line fonts: characters that none of the 8-pixel console fonts
// has, and the Greek letters that those fonts map to wrong glyphs. The 16-line fonts need none of them.
struct DrawnGlyph {
    char32_t character;
    Glyph glyph;
};
constexpr std::array<DrawnGlyph, 16> DrawnGlyphs8 = {{
    {0x20A7, {0xE0, 0x90, 0x94, 0xEE, 0x84, 0x85, 0x82, 0x00}}, // peseta sign "Pts"
    {0x03B1, {0x00, 0x00, 0x76, 0xDC, 0xC8, 0xDC, 0x76, 0x00}}, // alpha
    {0x0393, {0xFE, 0x66, 0x60, 0x60, 0x60, 0x60, 0xF0, 0x00}}, // capital gamma
    {0x03C0, {0x00, 0x00, 0xFE, 0x6C, 0x6C, 0x6C, 0x6C, 0x00}}, // pi
    {0x03A3, {0xFE, 0xC6, 0x60, 0x30, 0x60, 0xC6, 0xFE, 0x00}}, // capital sigma
    {0x03C3, {0x00, 0x00, 0x7E, 0xD8, 0xD8, 0xD8, 0x70, 0x00}}, // sigma
    {0x03C4, {0x00, 0x00, 0x7E, 0xD8, 0x18, 0x18, 0x0E, 0x00}}, // tau
    {0x03A6, {0x18, 0x7E, 0xDB, 0xDB, 0xDB, 0x7E, 0x18, 0x00}}, // capital phi
    {0x0398, {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0x6C, 0x38, 0x00}}, // capital theta
    {0x03A9, {0x38, 0x6C, 0xC6, 0xC6, 0x6C, 0x6C, 0xEE, 0x00}}, // capital omega
    {0x03B4, {0x1E, 0x30, 0x18, 0x7C, 0xCC, 0xCC, 0x78, 0x00}}, // delta
    {0x221E, {0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00}}, // infinity
    {0x03C6, {0x06, 0x0C, 0x7E, 0xDB, 0xDB, 0x7E, 0x60, 0xC0}}, // phi
    {0x03B5, {0x00, 0x00, 0x3C, 0x60, 0x78, 0x60, 0x3C, 0x00}}, // epsilon
    {0x2229, {0x00, 0x3C, 0x66, 0x66, 0x66, 0x66, 0x66, 0x00}}, // intersection
    {0x2261, {0x00, 0x7E, 0x00, 0x7E, 0x00, 0x7E, 0x00, 0x00}}, // identical to
}};

// A font's glyph for one character; own is false when the character is a stand-in listed after the
// glyph's first character.
struct FontGlyph {
    Glyph glyph;
    bool own;
};

// One console font reduced to what the table needs: its glyphs by Unicode character.
struct ConsoleFont {
    std::string name;
    size_t rows = 0; // 8 or 16
    std::map<char32_t, FontGlyph> glyphs;
};

// Where the glyph of one code came from, for the report.
enum class Source { blank, fontOwn, fontStandIn, alternate, mirrored, composed, drawn, missing };

std::vector<uint8_t> readGzipFile(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> data;
    std::array<uint8_t, 16384> buffer{};
    for (;;) {
        const int count = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (count < 0) {
            gzclose(file);
            throw std::runtime_error("cannot read " + path);
        }
        if (count == 0) break;
        data.insert(data.end(), buffer.begin(), buffer.begin() + count);
    }
    gzclose(file);
    return data;
}

uint32_t readLe32(const std::vector<uint8_t>& data, size_t offset) {
    return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
           static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
}

// Decodes one UTF-8 character at data[pos], advancing pos; returns nothing on a malformed sequence.
std::optional<char32_t> decodeUtf8(const std::vector<uint8_t>& data, size_t& pos) {
    const uint8_t lead = data[pos++];
    int extra = 0;
    char32_t value = 0;
    if (lead < 0x80) return lead;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= data.size() || (data[pos] & 0xC0) != 0x80) return std::nullopt;
        value = value << 6 | (data[pos++] & 0x3F);
    }
    return value;
}

Glyph glyphAt(const std::vector<uint8_t>& data, size_t offset, size_t rows) {
    Glyph glyph{};
    for (size_t row = 0; row < rows; ++row)
        glyph[row] = data[offset + row];
    return glyph;
}

// Keeps the first glyph listed for a character (a font may map one character to several glyphs), unless a
// later one is the glyph's own character where the first was a stand-in.
void addMapping(ConsoleFont& font, char32_t character, const Glyph& glyph, bool own) {
    const auto [it, inserted] = font.glyphs.try_emplace(character, FontGlyph{glyph, own});
    if (!inserted && own && !it->second.own) it->second = FontGlyph{glyph, own};
}

// PSF1: 4-byte header (36h 04h, mode, height), 256 or 512 glyphs of one byte per row, then per glyph
// 16-bit characters ended by FFFFh, with FFFEh introducing combining sequences (skipped here).
void parsePsf1(const std::vector<uint8_t>& data, ConsoleFont& font) {
    const uint8_t mode = data[2];
    const unsigned height = data[3];
    const size_t count = (mode & 0x01) != 0 ? 512 : 256;
    if (height != 8 && height != 16)
        throw std::runtime_error(font.name + ": glyphs are " + std::to_string(height) + " rows high");
    font.rows = height;
    if ((mode & 0x02) == 0) throw std::runtime_error(font.name + ": no Unicode table");
    size_t pos = 4 + count * height;
    if (pos > data.size()) throw std::runtime_error(font.name + ": truncated glyph data");
    for (size_t index = 0; index < count; ++index) {
        const Glyph glyph = glyphAt(data, 4 + index * height, height);
        bool inSequence = false;
        bool first = true;
        for (;;) {
            if (pos + 2 > data.size()) throw std::runtime_error(font.name + ": truncated Unicode table");
            const char32_t value = data[pos] | data[pos + 1] << 8;
            pos += 2;
            if (value == 0xFFFF) break;
            if (value == 0xFFFE) {
                inSequence = true;
            } else if (!inSequence) {
                addMapping(font, value, glyph, first);
                first = false;
            }
        }
    }
}

// PSF2: 32-byte header (magic, version, header size, flags, glyph count, bytes per glyph, height, width),
// the glyphs, then per glyph UTF-8 characters ended by FFh, with FEh introducing combining sequences.
void parsePsf2(const std::vector<uint8_t>& data, ConsoleFont& font) {
    if (data.size() < 32) throw std::runtime_error(font.name + ": truncated header");
    const uint32_t headerSize = readLe32(data, 8);
    const uint32_t flags = readLe32(data, 12);
    const uint32_t count = readLe32(data, 16);
    const uint32_t glyphSize = readLe32(data, 20);
    const uint32_t height = readLe32(data, 24);
    const uint32_t width = readLe32(data, 28);
    if (width != 8 || (height != 8 && height != 16) || glyphSize != height)
        throw std::runtime_error(font.name + ": glyphs are not 8x8 or 8x16");
    font.rows = height;
    if ((flags & 0x01) == 0) throw std::runtime_error(font.name + ": no Unicode table");
    size_t pos = headerSize + static_cast<size_t>(count) * glyphSize;
    if (pos > data.size()) throw std::runtime_error(font.name + ": truncated glyph data");
    for (size_t index = 0; index < count; ++index) {
        const Glyph glyph = glyphAt(data, headerSize + index * glyphSize, height);
        bool inSequence = false;
        bool first = true;
        for (;;) {
            if (pos >= data.size()) throw std::runtime_error(font.name + ": truncated Unicode table");
            if (data[pos] == 0xFF) {
                ++pos;
                break;
            }
            if (data[pos] == 0xFE) {
                ++pos;
                inSequence = true;
                continue;
            }
            const std::optional<char32_t> value = decodeUtf8(data, pos);
            if (!value) throw std::runtime_error(font.name + ": malformed UTF-8 in Unicode table");
            if (!inSequence) {
                addMapping(font, *value, glyph, first);
                first = false;
            }
        }
    }
}

ConsoleFont loadFont(const std::string& path) {
    ConsoleFont font;
    font.name = std::filesystem::path(path).filename().string();
    const std::vector<uint8_t> data = readGzipFile(path);
    if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04)
        parsePsf1(data, font);
    else if (data.size() >= 4 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A && data[3] == 0x86)
        parsePsf2(data, font);
    else
        throw std::runtime_error(font.name + ": not a PSF font");
    return font;
}

// The glyph chosen for one code and where it came from.
struct Choice {
    Glyph glyph{};
    Source source = Source::blank;
    size_t font = 0;
};

// The glyph of the first font that has the character as its own, else the first font's stand-in.
std::optional<Choice> findInFonts(const std::vector<ConsoleFont>& fonts, char32_t character) {
    std::optional<Choice> standIn;
    for (size_t f = 0; f < fonts.size(); ++f) {
        const auto it = fonts[f].glyphs.find(character);
        if (it == fonts[f].glyphs.end()) continue;
        if (it->second.own) return Choice{it->second.glyph, Source::fontOwn, f};
        if (!standIn) standIn = Choice{it->second.glyph, Source::fontStandIn, f};
    }
    return standIn;
}

Glyph mirrored(const Glyph& glyph) {
    Glyph result{};
    for (size_t row = 0; row < glyph.size(); ++row) {
        for (int bit = 0; bit < 8; ++bit)
            if ((glyph[row] & (0x80 >> bit)) != 0) result[row] |= static_cast<uint8_t>(0x01 << bit);
    }
    return result;
}

Choice choose(const std::vector<ConsoleFont>& fonts, char32_t character) {
    if (character == 0) return Choice{};
    // The 16-line fonts have all of these, and with the right glyphs.
    if (glyphRows == 8)
        for (const DrawnGlyph& drawn : DrawnGlyphs8)
            if (drawn.character == character) return Choice{drawn.glyph, Source::drawn, 0};
    if (const std::optional<Choice> found = findInFonts(fonts, character)) return *found;
    for (const Alternate& alternate : Alternates) {
        if (alternate.character != character) continue;
        if (std::optional<Choice> found = findInFonts(fonts, alternate.alternate)) {
            found->source = Source::alternate;
            return *found;
        }
    }
    if (character == ReversedNotSign) {
        if (const std::optional<Choice> notSign = findInFonts(fonts, NotSign))
            return Choice{mirrored(notSign->glyph), Source::mirrored, notSign->font};
    }
    return Choice{Glyph{}, Source::missing, 0};
}

// The strokes of a plain line piece: for a vertical one the columns (bit masks) of each line, for a
// horizontal one the rows of each line.
std::vector<uint8_t> verticalLines(const Glyph& glyph) {
    std::vector<uint8_t> lines;
    const uint8_t columns = glyph[0];
    for (int bit = 7; bit >= 0; --bit) {
        if ((columns & (1 << bit)) == 0) continue;
        if (bit < 7 && (columns & (1 << (bit + 1))) != 0)
            lines.back() |= static_cast<uint8_t>(1 << bit);
        else
            lines.push_back(static_cast<uint8_t>(1 << bit));
    }
    return lines;
}

std::vector<int> horizontalLines(const Glyph& glyph) {
    std::vector<int> rows;
    for (int row = 0; row < static_cast<int>(glyphRows); ++row)
        if (glyph[row] == 0xFF) rows.push_back(row);
    return rows;
}

// The columns from the left edge up to and including a line, and from a line to the right edge (bit 7 is
// the leftmost column).
uint8_t upToLineFromLeft(uint8_t line) {
    return static_cast<uint8_t>(~((line & -line) - 1));
}
uint8_t fromLineRightwards(uint8_t line) {
    int high = 7;
    while ((line & (1 << high)) == 0)
        --high;
    return static_cast<uint8_t>((2 << high) - 1);
}

// Draws a mixed box piece from the plain pieces: the vertical strokes of the one, the horizontal strokes
// of the other. An arm that stops at the crossing reaches the near line of the other direction when the
// other direction goes straight through (a tee), and the far line at a corner.
Glyph composeBox(const MixedBox& box, const Glyph& singleVertical, const Glyph& doubleVertical,
                 const Glyph& singleHorizontal, const Glyph& doubleHorizontal) {
    const std::vector<uint8_t> columns =
        verticalLines(std::max(box.up, box.down) == 1 ? singleVertical : doubleVertical);
    const std::vector<int> rows =
        horizontalLines(std::max(box.left, box.right) == 1 ? singleHorizontal : doubleHorizontal);
    if (columns.empty() || rows.empty()) throw std::runtime_error("plain box pieces have no lines");
    const bool across = box.left != 0 && box.right != 0;
    const bool through = box.up != 0 && box.down != 0;
    int top = 0;
    int bottom = static_cast<int>(glyphRows) - 1;
    if (!box.up) top = across ? rows.back() : rows.front();
    if (!box.down) bottom = across ? rows.front() : rows.back();
    uint8_t span = 0xFF;
    if (!box.left) span = fromLineRightwards(through ? columns.back() : columns.front());
    if (!box.right) span = upToLineFromLeft(through ? columns.front() : columns.back());
    uint8_t verticals = 0;
    for (const uint8_t line : columns)
        verticals |= line;
    Glyph glyph{};
    for (int row = top; row <= bottom; ++row)
        glyph[row] |= verticals;
    for (const int row : rows)
        glyph[row] |= span;
    return glyph;
}

void composeMixedBoxes(std::array<Choice, 256>& choices) {
    for (unsigned code = 0; code < 256; ++code) {
        for (const MixedBox& box : MixedBoxes) {
            if (box.character != glyphCharacter(code)) continue;
            choices[code] =
                Choice{composeBox(box, choices[SingleVerticalCode].glyph, choices[DoubleVerticalCode].glyph,
                                  choices[SingleHorizontalCode].glyph, choices[DoubleHorizontalCode].glyph),
                       Source::composed, 0};
        }
    }
}

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string codePoint(char32_t character) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

std::string codeName(unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", code);
    return text;
}

// A comment naming the character: the printable ASCII itself, otherwise its Unicode code point.
std::string describe(unsigned code, char32_t character) {
    std::string text = codeName(code) + " ";
    if (character == 0) return text + "blank";
    if (character >= 0x21 && character <= 0x7E && character != '\\' && character != '\'')
        return text + "'" + char(character) + "'";
    return text + codePoint(character);
}

// The codes whose glyph came from the given source, as "9Eh U+20A7, ECh U+221E".
std::string listCodes(const std::array<Choice, 256>& choices, Source source) {
    std::string text;
    for (unsigned code = 0; code < 256; ++code) {
        if (choices[code].source != source) continue;
        if (!text.empty()) text += ", ";
        text += codeName(code) + " " + codePoint(glyphCharacter(code));
    }
    return text;
}

// Writes "// " comment lines of the lead text and the comma-separated list, broken at the commas.
void writeWrapped(std::ofstream& out, const std::string& lead, const std::string& list) {
    if (list.empty()) return;
    std::string line = "// " + lead;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(", ", start);
        end = end == std::string::npos ? list.size() : end + 1;
        const std::string item = list.substr(start, end - start);
        if (line.size() + item.size() > 108) {
            out << line << "\n";
            line = "//  ";
        }
        line += item;
        start = end;
    }
    out << line << ".\n";
}

void writeTable(const std::string& path, const std::array<Choice, 256>& choices,
                const std::vector<ConsoleFont>& fonts) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + path);
    const bool text = glyphRows == 16;
    out << (text ? "// The 8x16 glyphs of code page 437 for the text screen. Generated by tools/fontgen; do "
                   "not "
                   "edit\n// by hand.\n"
                 : "// The 8x8 glyphs of code page 437. Generated by tools/fontgen; do not edit by hand.\n")
        << "//\n"
           "// The glyphs come from these Linux console fonts of Debian's console-setup-linux package, "
           "which\n"
           "// are public domain; each code takes the glyph of the first font that has its Unicode "
           "character:\n";
    for (const ConsoleFont& font : fonts)
        out << "//   /usr/share/consolefonts/" << font.name << "\n";
    writeWrapped(out, "Mirror images of the fonts' not sign: ", listCodes(choices, Source::mirrored));
    writeWrapped(out,
                 "Put together from the single and double lines: ", listCodes(choices, Source::composed));
    writeWrapped(out, "Drawn in tools/fontgen (missing from the fonts, or mapped to wrong glyphs there): ",
                 listCodes(choices, Source::drawn));
    if (text)
        out << "\n#include \"platform/pc/textscreen.h\"\n\nconst uint8_t TextFontGlyphs[256][16] = {\n";
    else
        out << "\n#include \"platform/graphics.h\"\n\nconst uint8_t FontGlyphs[256][8] = {\n";
    for (unsigned code = 0; code < 256; ++code) {
        // Sixteen rows and the name do not fit one line: the name goes above its glyph.
        if (text) out << "    // " << describe(code, glyphCharacter(code)) << "\n";
        out << "    {";
        for (size_t row = 0; row < glyphRows; ++row)
            out << (row == 0 ? "" : ", ") << hexByte(choices[code].glyph[row]);
        out << "},";
        if (!text) out << " // " << describe(code, glyphCharacter(code));
        out << "\n";
    }
    out << "};\n";
    if (!out) throw std::runtime_error("cannot write " + path);
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fontgen OUTPUT.cpp FONT.psf.gz [FONT.psf.gz ...]\n");
        return 2;
    }
    std::vector<ConsoleFont> fonts;
    for (int i = 2; i < argc; ++i)
        fonts.push_back(loadFont(argv[i]));
    glyphRows = fonts.front().rows;
    for (const ConsoleFont& font : fonts)
        if (font.rows != glyphRows)
            throw std::runtime_error(font.name + ": " + std::to_string(font.rows) + " rows high, " +
                                     fonts.front().name + " " + std::to_string(glyphRows));

    std::array<Choice, 256> choices{};
    for (unsigned code = 0; code < 256; ++code)
        choices[code] = choose(fonts, glyphCharacter(code));

    composeMixedBoxes(choices);
    for (size_t f = 0; f < fonts.size(); ++f) {
        int own = 0;
        int standIn = 0;
        for (const Choice& choice : choices) {
            if (choice.font != f) continue;
            own += choice.source == Source::fontOwn || choice.source == Source::alternate ? 1 : 0;
            standIn += choice.source == Source::fontStandIn ? 1 : 0;
        }
        std::fprintf(stderr, "fontgen: %s: %d glyphs, %d of them stand-ins\n", fonts[f].name.c_str(),
                     own + standIn, standIn);
    }
    const std::pair<Source, const char*> reports[] = {{Source::fontStandIn, "stand-in glyphs"},
                                                      {Source::alternate, "alternate characters"},
                                                      {Source::mirrored, "mirrored"},
                                                      {Source::composed, "box pieces put together"},
                                                      {Source::drawn, "drawn here"},
                                                      {Source::missing, "in no font"}};
    for (const auto& [source, label] : reports) {
        const std::string codes = listCodes(choices, source);
        if (!codes.empty()) std::fprintf(stderr, "fontgen: %s: %s\n", label, codes.c_str());
    }
    if (!listCodes(choices, Source::missing).empty()) {
        std::fprintf(stderr, "fontgen: codes missing, nothing written\n");
        return 1;
    }
    writeTable(argv[1], choices, fonts);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fontgen: %s\n", error.what());
        return 1;
    }
}
