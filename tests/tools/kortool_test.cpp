// The data-file tool: every layout and file read back equals what was written, repacking gives the same
// bytes, and the field offsets the front-end reads are where they must be.
#include "formats/pics.h"
#include "tools/kortool/cli/run.h"
#include "tools/kortool/kortool.h"
#include "video/rle.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

namespace {

using namespace kortool;

// Owns an unnamed temporary file that vanishes when closed. Pass the file pointer on rather than
// copying the struct, since each copy would close the same stream.
struct TempStream {
    std::FILE* file = std::tmpfile();
    ~TempStream() { std::fclose(file); }
    // Reads the whole file from its start and leaves the position at the end, although it is
    // const. A caller that goes on reading must seek first, or use a reader that finds its own
    // place.
    Bytes contents() const {
        std::fflush(file);
        std::rewind(file);
        Bytes bytes;
        // The character is kept as an int, so that a byte of FFh is not taken for EOF.
        for (int c; (c = std::fgetc(file)) != EOF;)
            bytes.push_back(static_cast<uint8_t>(c));
        return bytes;
    }
};

// A scratch folder removed at the end of the test.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        // The random number keeps runs side by side apart, and the test name tells whose folder it
        // is. The name comes from the running test, so a TempFolder can be made only while a test
        // is running.
        path = std::filesystem::temp_directory_path() /
               ("kortool_test_" + std::to_string(std::random_device{}()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

// Pictures with long runs, values of C0h and above, and noise, so every kind of item is written.
Image testImage(int width, int height, uint32_t seed) {
    // The sequence of mt19937 is fixed by the C++ standard, so a seed gives the same picture on
    // every platform and a failure can be repeated.
    std::mt19937 random(seed);
    Image image{width, height, Bytes(static_cast<size_t>(width) * static_cast<size_t>(height))};
    for (size_t i = 0; i < image.pixels.size();) {
        const uint8_t value = static_cast<uint8_t>(random());
        // About one value in three starts a run of 1 to 150 pixels, the others stand alone. Runs
        // above 63 have to be split by the encoder, as one run item holds no more than that.
        size_t count = random() % 3 == 0 ? 1 + random() % 150 : 1;
        // The second condition cuts the last run at the end of the picture. The count wraps round
        // after its last test, which does no harm because it is drawn anew for the next value.
        while (count-- > 0 && i < image.pixels.size())
            image.pixels[i++] = value;
    }
    return image;
}

Palette testPalette() {
    Palette palette;
    // Every entry distinct, so the nearest entry of an exact colour is that entry.
    for (size_t i = 0; i < 256; ++i) {
        // The red alone makes the entries distinct; green and blue spread them out. Entry 5 is (5,
        // 250, 185), and entry 40 is (40, 215, 200) because 40 * 37 = 1480 is cut to a byte.
        palette[3 * i] = static_cast<uint8_t>(i);
        palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
        palette[3 * i + 2] = static_cast<uint8_t>(i * 37);
    }
    return palette;
}

// A layout and a picture size; named in test output as, e.g., SizedPicture_201x7.
struct LayoutCase {
    Layout layout;
    int width;
    int height;
};
// Serves both as the test name and as the text of a failure. GoogleTest takes only letters, digits
// and underscores in a name, hence the "_" and "x" as separators.
std::string layoutCaseName(const LayoutCase& c) {
    return std::string(layoutName(c.layout)) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height);
}
// GoogleTest finds this overload by the argument's type; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << layoutCaseName(c);
}
std::string layoutTestName(const testing::TestParamInfo<LayoutCase>& info) {
    return layoutCaseName(info.param);
}

class LayoutRoundTrip : public testing::TestWithParam<LayoutCase> {};

// Writes a picture, adds a foreign byte behind it and reads it back. The pixels must agree, and
// the reader must stop exactly where the writer did, since pictures follow one another in a file.
TEST_P(LayoutRoundTrip, ReadBackEqualsSourceAndEndsAtItsLastByte) {
    const LayoutCase c = GetParam();
    // The seed is made from the size, 201007 for 201x7, so each size gets a noise of its own.
    const Image image = testImage(c.width, c.height, static_cast<uint32_t>(c.width * 1000 + c.height));
    TempStream stream;
    writePicture(stream.file, image, c.layout);
    // Taken before the extra byte is written, so it marks the end of the picture itself.
    const long end = std::ftell(stream.file);
    std::fputc(0x42, stream.file); // the next picture's first byte must not be consumed
    // Besides going back to the start, this is the repositioning that C demands between writing
    // and reading one stream.
    std::rewind(stream.file);
    const Image back = readPicture(stream.file, c.layout);
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    EXPECT_EQ(back.pixels, image.pixels);
    // A reader that looked one byte ahead, or left a byte of the last item unread, would show up
    // here even with all the pixels right.
    EXPECT_EQ(std::ftell(stream.file), end);
}

// The sized layout is tried at its smallest and at its largest, 1x1 and 320x200; one step beyond
// is refused in LayoutRefusal.
INSTANTIATE_TEST_SUITE_P(Kortool, LayoutRoundTrip,
                         testing::Values(LayoutCase{Layout::full, 320, 200},
                                         LayoutCase{Layout::tall, 320, 400},
                                         LayoutCase{Layout::rows, 320, 200},
                                         LayoutCase{Layout::sized, 201, 7}, LayoutCase{Layout::sized, 1, 1},
                                         LayoutCase{Layout::sized, 320, 200}),
                         layoutTestName);

TEST(Kortool, LayoutsDecodeAsTheFrontEndReadsThem) {
    // Rows and sized pictures are row streams: each row decodes alone. The tall picture's second half
    // starts a fresh stream.
    const Image image = testImage(240, 3, 5);
    TempStream stream;
    writePicture(stream.file, image, Layout::sized);
    std::rewind(stream.file);
    SizedPictureHeader header{};
    // Reading the header by hand leaves the stream at the first row, where decodeRle takes over.
    ASSERT_EQ(std::fread(&header, sizeof header, 1, stream.file), 1u);
    EXPECT_EQ(header.width, 240);
    EXPECT_EQ(header.height, 3);
    Bytes row(240);
    for (int y = 0; y < 3; ++y) {
        // Each call goes on where the one before stopped. A run carried over from one row into the
        // next would give too many bytes here and shift the rows that follow.
        decodeRle(row.data(), stream.file, 240);
        EXPECT_EQ(0, std::memcmp(row.data(), image.pixels.data() + y * 240, 240)) << "row " << y;
    }
    // Three rows use up the file: no padding and no end mark follows.
    EXPECT_EQ(std::fgetc(stream.file), EOF);

    // One colour throughout is the hardest case for the join: 64,000 is no multiple of 63, so an
    // encoder that did not start afresh would let a run cross the middle.
    Image tall{320, 400, Bytes(128000, 0x33)};
    TempStream tallStream;
    writePicture(tallStream.file, tall, Layout::tall);
    // 64,000 equal bytes: 1015 runs of 63, then a run of 54 and the literal: the top half alone.
    const Bytes bytes = tallStream.contents();
    // Equal halves show that the encoder began anew at pixel 64,000. The even length is asserted
    // first because the split below depends on it.
    ASSERT_EQ(bytes.size() % 2, 0u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)),
              Bytes(bytes.begin() + static_cast<long>(bytes.size() / 2), bytes.end()));
}

// The pixel buffer fits the stated size in every case, so the size itself is the one thing the
// layout can object to.
class LayoutRefusal : public testing::TestWithParam<LayoutCase> {};
TEST_P(LayoutRefusal, RefusesSizeTheLayoutCannotHold) {
    const LayoutCase c = GetParam();
    const Image image{c.width, c.height, Bytes(static_cast<size_t>(c.width) * static_cast<size_t>(c.height))};
    TempStream stream;
    EXPECT_THROW(writePicture(stream.file, image, c.layout), ToolError);
    // The size is checked before the first byte goes out, so a refusal leaves no half-written
    // picture behind.
    EXPECT_EQ(std::ftell(stream.file), 0);
}
// Most sizes lie one step past a limit, such as 199 rows for 200 or a width of 321 for 320. Full
// and tall are also given each other's height, and a width of 0 is refused too.
INSTANTIATE_TEST_SUITE_P(Kortool, LayoutRefusal,
                         testing::Values(LayoutCase{Layout::full, 320, 199},
                                         LayoutCase{Layout::full, 320, 400},
                                         LayoutCase{Layout::tall, 320, 200},
                                         LayoutCase{Layout::rows, 319, 200},
                                         LayoutCase{Layout::sized, 321, 10},
                                         LayoutCase{Layout::sized, 10, 201}, LayoutCase{Layout::sized, 0, 5}),
                         layoutTestName);

// In the order title, scores, menu, map. Scores and map have the same size but different seeds, so
// swapping them would be noticed.
PicsContents testPics() {
    return {testImage(320, 400, 1), testImage(320, 200, 2), testImage(237, 151, 3), testImage(320, 200, 4)};
}

TEST(Kortool, PicsTitleAtTwelveAndIndexPointsAtEachPicture) {
    const PicsContents contents = testPics();
    TempStream stream;
    writePics(stream.file, contents);
    PictureIndex index{};
    std::rewind(stream.file);
    // Leaves the stream just behind the index, which is where the title has to begin.
    ASSERT_EQ(std::fread(&index, sizeof index, 1, stream.file), 1u);
    // The title is read at offset 12 without the index.
    EXPECT_EQ(readPicture(stream.file, Layout::tall).pixels, contents.title.pixels);
    // Reading the title ends exactly at the first indexed offset, so the high-score picture
    // follows it without a gap.
    EXPECT_EQ(static_cast<long>(index.offsets[pictureHighScores]), std::ftell(stream.file));
    const struct {
        int entry;
        Layout layout;
        const Image& image;
    } expected[] = {{pictureHighScores, Layout::full, contents.scores},
                    {pictureMainMenu, Layout::sized, contents.menu},
                    {pictureBriefingMap, Layout::full, contents.map}};
    for (const auto& e : expected) {
        // Seeks for every entry, so that each offset is proved by itself and not by where the
        // picture before it ended.
        ASSERT_EQ(std::fseek(stream.file, static_cast<long>(index.offsets[e.entry]), SEEK_SET), 0);
        const Image back = readPicture(stream.file, e.layout);
        EXPECT_EQ(back.width, e.image.width) << e.entry;
        EXPECT_EQ(back.pixels, e.image.pixels) << e.entry;
    }
}

TEST(Kortool, UnpackingAndRepackingPicsGivesSameBytes) {
    TempStream first;
    writePics(first.file, testPics());
    const Bytes original = first.contents();
    // Through the PNG files of pics unpack, as a modder would.
    TempFolder folder;
    const Palette palette = testPalette();
    // The stream stands at its end after contents(), so this also relies on readPics finding the
    // start by itself.
    const PicsContents read = readPics(first.file);
    writePicturePng(folder.file("title.png"), read.title, palette);
    writePicturePng(folder.file("scores.png"), read.scores, palette);
    writePicturePng(folder.file("menu.png"), read.menu, palette);
    writePicturePng(folder.file("map.png"), read.map, palette);
    // Reads a PNG back with the same palette it was written with. If mapped were true, the pixels
    // would have gone through a search by colour, and equal colours could have changed their
    // index.
    auto repack = [&](const char* name) {
        const PictureImport import = readPicturePng(folder.file(name), &palette, false);
        EXPECT_FALSE(import.mapped) << name; // the PNG carries the game's palette: its indices are kept
        return import.image;
    };
    // The order must be that of PicsContents: title, scores, menu, map. Scores and map could be
    // exchanged without any complaint about their size.
    const PicsContents again{repack("title.png"), repack("scores.png"), repack("menu.png"),
                             repack("map.png")};
    TempStream second;
    writePics(second.file, again);
    // Compares the files byte for byte, which also proves that the encoder has one fixed way of
    // writing a given picture.
    EXPECT_EQ(second.contents(), original);
}

TEST(Kortool, ListShowsPicturesAndAFileCutShort) {
    TempStream stream;
    writePics(stream.file, testPics());
    const std::string listing = listPics(stream.file);
    EXPECT_NE(listing.find("SizedPicture 237x151"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("ENDS EARLY"), std::string::npos) << listing;

    Bytes bytes = stream.contents();
    PictureIndex index{};
    std::memcpy(&index, bytes.data(), sizeof index);
    // Cuts the file 100 bytes into the briefing map: the index is whole and its offset valid, but
    // the pixel data runs out. The listing must still name that picture and mark it, not give up
    // with an error.
    bytes.resize(index.offsets[pictureBriefingMap] + 100);
    TempStream cut;
    std::fwrite(bytes.data(), 1, bytes.size(), cut.file);
    const std::string cutListing = listPics(cut.file);
    EXPECT_NE(cutListing.find("briefing map"), std::string::npos);
    EXPECT_NE(cutListing.find("ENDS EARLY"), std::string::npos) << cutListing;
}

TEST(Kortool, MiscStoresBackgroundOffsetAtTwelve) {
    const Image options = testImage(320, 200, 9);
    TempStream stream;
    writeMisc(stream.file, options);
    const Bytes bytes = stream.contents();
    // The first 12 bytes are zero; the offset of the background is the four-byte number that
    // follows them.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), Bytes(12, 0));
    uint32_t offset = 0;
    std::memcpy(&offset, bytes.data() + 12, 4);
    ASSERT_EQ(std::fseek(stream.file, static_cast<long>(offset), SEEK_SET), 0);
    EXPECT_EQ(readPicture(stream.file, Layout::rows).pixels, options.pixels);
    // Checked a second time through readMisc, which must look up the offset itself, as the stream
    // now stands behind the picture.
    EXPECT_EQ(readMisc(stream.file).pixels, options.pixels);
}

// Writes an indexed PNG through libpng with the given colour map (red, green, blue, alpha per entry).
void writeIndexedPng(const std::string& path, const Image& image, const std::vector<uint8_t>& rgbaEntries) {
    // The simplified interface of libpng expects the structure zeroed and its version set before
    // any call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA_COLORMAP;
    png.colormap_entries = static_cast<png_uint_32>(rgbaEntries.size() / 4);
    ASSERT_TRUE(
        png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), image.width, rgbaEntries.data()))
        << png.message;
}

TEST(Kortool, PngWithTheGamePaletteKeepsItsIndices) {
    TempFolder folder;
    Palette palette = testPalette();
    // Entries 0 and 7 both black: a pixel of entry 7 must stay 7, not become the transparent 0.
    palette[21] = palette[22] = palette[23] = 0;
    palette[0] = palette[1] = palette[2] = 0;
    Image image = testImage(33, 17, 77);
    // Puts at least one pixel of entry 7 into the noise, so the case of the two blacks does not
    // hang on the seed.
    image.pixels[3] = 7;
    writePicturePng(folder.file("indexed.png"), image, palette);
    const PictureImport import = readPicturePng(folder.file("indexed.png"), &palette, false);
    EXPECT_FALSE(import.mapped);
    EXPECT_EQ(import.image.pixels, image.pixels);
    EXPECT_EQ(readPngPalette(folder.file("indexed.png")), palette);
    // Nothing was mapped, so there is nothing to tell and the note is empty.
    EXPECT_EQ(describeImport("indexed.png", import, menuColourZero), "");
}

// An indexed PNG written with a palette of its own, in another order: mapped by colour, unless asked to
// keep its indices; without the game's palette it is refused rather than read as noise.
TEST(Kortool, PngWithAShuffledPaletteIsMappedByColour) {
    TempFolder folder;
    const Palette palette = testPalette();
    Image game = testImage(33, 17, 78);
    for (uint8_t& pixel : game.pixels)
        pixel = static_cast<uint8_t>(1 + pixel % 200); // entries 1-200; the PNG's entries past 200 are free
    // order[g] is the place in the PNG of the game's entry g. It is used both for moving the
    // colours and for rewriting the pixels, so the picture looks the same while nearly all its
    // numbers change.
    std::vector<uint8_t> order(256);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint8_t>(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    std::vector<uint8_t> entries(256 * 4, 0);
    Image written = game;
    // Only the 200 entries in use get a colour and full alpha. Places order[0] and order[201]
    // upwards stay empty, and two of them are used below.
    for (size_t g = 1; g <= 200; ++g) {
        std::copy_n(&palette[3 * g], 3, &entries[4 * order[g]]);
        entries[4 * order[g] + 3] = 255;
    }
    // Reads the pixels of game, not of written, so no pixel is translated twice.
    for (size_t i = 0; i < written.pixels.size(); ++i)
        written.pixels[i] = order[game.pixels[i]];
    // Two more entries: a colour near entry 40 but not in the game's palette, and a transparent one.
    const uint8_t nearForty[4] = {static_cast<uint8_t>(palette[120] + 2), palette[121],
                                  static_cast<uint8_t>(palette[122] + 1), 255};
    // Entry 40 is (40, 215, 200) and this colour is (42, 215, 201). Entry 41 has blue 237 and
    // entry 42 has blue 18, so 40 remains the nearest by far.
    std::copy_n(nearForty, 4, &entries[4 * order[230]]);
    entries[4 * order[231] + 3] = 0;
    written.pixels[0] = order[230];
    written.pixels[1] = order[231];
    // The expected result: the near colour becomes entry 40, the transparent one colour 0. They
    // are set only after written was filled, or they would have been translated too.
    game.pixels[0] = 40;
    game.pixels[1] = 0;
    writeIndexedPng(folder.file("shuffled.png"), written, entries);

    const PictureImport import = readPicturePng(folder.file("shuffled.png"), &palette, false);
    EXPECT_TRUE(import.mapped);
    EXPECT_EQ(import.image.pixels, game.pixels);
    // Only the near colour counts as inexact; the transparent pixel is counted under colourZero
    // instead.
    EXPECT_EQ(import.inexact, 1);
    EXPECT_EQ(import.colourZero, 1);
    // Asked to keep its indices, the reader returns the PNG's own numbers whether or not a palette
    // is given.
    EXPECT_EQ(readPicturePng(folder.file("shuffled.png"), &palette, true).image.pixels, written.pixels);
    EXPECT_EQ(readPicturePng(folder.file("shuffled.png"), nullptr, true).image.pixels, written.pixels);
    // With neither a palette nor the wish to keep indices there is no right reading, so the error
    // has to name both options that would help.
    try {
        readPicturePng(folder.file("shuffled.png"), nullptr, false);
        ADD_FAILURE() << "an indexed PNG with its own palette was read without the game's palette";
    } catch (const ToolError& error) {
        EXPECT_NE(error.message.find("--palette"), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("--keep-indices"), std::string::npos) << error.message;
    }
}

// What an ordinary editor does: ImageMagick rewrites the picture with a palette of its own choosing.
TEST(Kortool, PngRewrittenByImageMagickKeepsItsColours) {
    // The outcome depends on a program outside the build, so the test is skipped where that
    // program cannot be run.
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick convert";
    TempFolder folder;
    const Palette palette = testPalette();
    const Image image = testImage(33, 17, 79);
    writePicturePng(folder.file("before.png"), image, palette);
    // Draws one point at column 2, row 1 in the colour of entry 5, whose bytes are 15 to 17 of the
    // palette. PNG8 asks for an indexed file, so the reader has to deal with a foreign palette and
    // not with plain RGB.
    const std::string command = "convert " + folder.file("before.png") + " -fill 'rgb(" +
                                std::to_string(palette[15]) + "," + std::to_string(palette[16]) + "," +
                                std::to_string(palette[17]) +
                                ")' -draw 'point 2,1' PNG8:" + folder.file("after.png");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // If the palette had survived, the indices would simply be kept and the mapping would go
    // untested.
    ASSERT_NE(readPngPalette(folder.file("after.png")), palette)
        << "convert kept the palette: nothing to map";
    Image expected = image;
    // Row 1, column 2 of a picture 33 wide is pixel 35, the point drawn above.
    expected.pixels[33 + 2] = 5;
    const PictureImport import = readPicturePng(folder.file("after.png"), &palette, false);
    EXPECT_TRUE(import.mapped);
    EXPECT_EQ(import.image.pixels, expected.pixels);
    EXPECT_EQ(import.inexact, 0);
}

TEST(Kortool, PngInRgbMappedToNearestEntry) {
    TempFolder folder;
    const Palette palette = testPalette();
    // An RGBA picture: exact palette colours, a colour near entry 40, and a transparent pixel.
    auto entry = [&](int i) { return &palette[static_cast<size_t>(3 * i)]; };
    // The third pixel is (41, 215, 199), one step off entry 40 in red and in blue. The last has
    // the exact colour of entry 9 but alpha 0, and must become colour 0 all the same.
    const uint8_t rgba[4][4] = {
        {entry(5)[0], entry(5)[1], entry(5)[2], 255},
        {entry(200)[0], entry(200)[1], entry(200)[2], 255},
        {static_cast<uint8_t>(entry(40)[0] + 1), entry(40)[1], static_cast<uint8_t>(entry(40)[2] - 1), 255},
        {entry(9)[0], entry(9)[1], entry(9)[2], 0}};
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 4;
    png.height = 1;
    png.format = PNG_FORMAT_RGBA;
    // The row stride is 16: four pixels of four channels.
    ASSERT_TRUE(png_image_write_to_file(&png, folder.file("rgb.png").c_str(), 0, rgba, 16, nullptr));
    EXPECT_THROW(readPicturePng(folder.file("rgb.png"), nullptr, false), ToolError);
    EXPECT_THROW(readPicturePng(folder.file("rgb.png"), nullptr, true), ToolError); // no indices to keep
    // Keeping indices is asked for here too, but an RGB picture has none, so with a palette at
    // hand it is mapped by colour.
    const PictureImport import = readPicturePng(folder.file("rgb.png"), &palette, true);
    EXPECT_EQ(import.image.pixels, (Bytes{5, 200, 40, 0}));
    EXPECT_EQ(import.inexact, 1);
    EXPECT_EQ(import.colourZero, 1);
    // The note says what was not exact, and what colour 0 means where it has a meaning.
    EXPECT_EQ(
        describeImport("rgb.png", import, menuColourZero),
        "rgb.png: colours mapped to the nearest entries of the game's palette, 1 of 4 pixels not exact; "
        "1 pixels are colour 0, where the stars show through the menu\n");
    EXPECT_EQ(
        describeImport("rgb.png", import, nullptr),
        "rgb.png: colours mapped to the nearest entries of the game's palette, 1 of 4 pixels not exact\n");
}

// Text to palette and back must lose nothing. The refusals each start from 255 good lines, so one
// added line decides: none is too few entries, 256 is no byte, and two numbers are no colour.
TEST(Kortool, PaletteTextRoundTripAndRefusals) {
    const Palette palette = testPalette();
    EXPECT_EQ(parsePaletteText(formatPaletteText(palette)), palette);
    std::string text;
    for (int i = 0; i < 255; ++i)
        text += "1 2 3\n";
    EXPECT_THROW(parsePaletteText(text), ToolError); // 255 entries
    EXPECT_THROW(parsePaletteText(text + "1 2 256\n"), ToolError);
    EXPECT_THROW(parsePaletteText(text + "1 2\n"), ToolError);
    // Byte 765 is 3 * 255, the red of the last entry. It is 4 only if the comment and the blank
    // line were not counted as entries and the leading spaces were skipped.
    EXPECT_EQ(parsePaletteText("# comment\n\n" + text + "  4 5 6\n")[765], 4);
}

// A raw string, so the backslashes reach parseHelpText untouched and its own escapes are tested,
// not those of C++. A "center" line gives y and colour but no x. The comment and the blank line
// make no record.
const char* helpSource = R"(# two pages
8 8 14 "INSTRUCTIONS"
center 24 15 "A \"quoted\" word \\ and \xB0"
0 190 12 "Press a key"

0 20 7 "1234567890123456789012345678901234567890 "
center 190 12 ""
end
)";

TEST(Kortool, HelpSourceRoundTripsThroughHelpDat) {
    const std::vector<HelpRecord> records = parseHelpText(helpSource);
    // Five texts and the end record, which is kept in the list as a record of its own.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1].text, "A \"quoted\" word \\ and \xB0");
    // The escapes count as one character each, which makes 23 characters of 8 pixels: x is (320 -
    // 184) / 2 = 68. Measuring the text before resolving the escapes would put it too far left.
    EXPECT_EQ(records[1].x, (320 - 8 * 23) / 2);
    // The longest text that is accepted; HelpRefusals has the one of 42.
    EXPECT_EQ(records[3].text.size(), 41u);
    // An empty text has no width, so its centre is the middle of the screen.
    EXPECT_EQ(records[4].x, 160);
    const Bytes bytes = encodeHelp(records);
    // x, y, colour, length, text; the last record is colour 0.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16),
              (Bytes{8, 8, 14, 12, 'I', 'N', 'S', 'T', 'R', 'U', 'C', 'T', 'I', 'O', 'N', 'S'}));
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0, 0, 0, 0}));
    const std::string unpacked = formatHelpText(decodeHelp(bytes));
    // The bytes are compared, not the text: comments and "center" are not stored in the file, so
    // the unpacked source may look different and still has to pack to the same bytes.
    EXPECT_EQ(encodeHelp(parseHelpText(unpacked)), bytes) << unpacked;
}

// One source with a single broken rule. The name becomes part of the test's name, and the message
// is a piece that the error text must contain.
struct HelpRefusal {
    const char* name;
    const char* source;
    const char* message;
};
void PrintTo(const HelpRefusal& c, std::ostream* out) {
    *out << c.name;
}
class HelpRefusals : public testing::TestWithParam<HelpRefusal> {};
TEST_P(HelpRefusals, NamesTheProblem) {
    try {
        parseHelpText(GetParam().source);
        // Reached only when the parser threw nothing, so accepting a bad source fails the test.
        FAIL() << "accepted " << GetParam().source;
    } catch (const ToolError& error) {
        EXPECT_NE(error.message.find(GetParam().message), std::string::npos) << error.message;
    }
}
// "past the right edge" has 19 characters, 152 pixels, and from x 200 would end at 352. The text
// of 42 is too wide for the screen as well, but the error must speak of its length.
INSTANTIATE_TEST_SUITE_P(
    Kortool, HelpRefusals,
    testing::Values(HelpRefusal{"text_of_42", "0 0 7 \"123456789012345678901234567890123456789012\"\nend\n",
                                "at most 41"},
                    HelpRefusal{"no_end_line", "0 0 7 \"no end\"\n", "no \"end\""},
                    HelpRefusal{"colour_0", "0 0 0 \"black\"\nend\n", "colour 0"},
                    HelpRefusal{"past_right_edge", "200 0 7 \"past the right edge\"\nend\n", "right edge"},
                    HelpRefusal{"unclosed_quote", "0 0 7 \"open\nend\n", "closing quote"},
                    HelpRefusal{"record_after_end", "end\n0 0 7 \"late\"\n", "follow"},
                    HelpRefusal{"y_above_255", "0 300 7 \"low\"\nend\n", "0-255"}),
    [](const testing::TestParamInfo<HelpRefusal>& info) { return std::string(info.param.name); });

TEST(Kortool, HelpDatRefusesWhatTheViewerRefuses) {
    Bytes tooLong = {0, 0, 7, 42};
    tooLong.insert(tooLong.end(), 42, 'a');
    // A proper end record follows, so that the length of 42 is the only thing to refuse.
    tooLong.insert(tooLong.end(), {0, 0, 0, 0});
    EXPECT_THROW(decodeHelp(tooLong), ToolError);
    EXPECT_THROW(decodeHelp({}), ToolError);
    EXPECT_THROW(decodeHelp({0, 0, 12, 1, 'a'}), ToolError); // no end record
    Bytes longest = {0, 0, 7, 41};
    longest.insert(longest.end(), 41, 'a');
    longest.insert(longest.end(), {0, 0, 0, 0});
    // The text and the end record: 41 characters are still accepted, just as in the source text.
    EXPECT_EQ(decodeHelp(longest).size(), 2u);
}

// Pins the layout by absolute offsets: the name in 40 bytes from 47, then x at 87 and y at 89, two
// bytes each with the low byte first. An x of 300 is stored as 44 and 1.
TEST(Kortool, LevelFieldsAtTheirOffsets) {
    const Bytes bytes = makeLevel({"Stronghold", 300, 199});
    ASSERT_EQ(bytes.size(), 91u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 47)), "Stronghold");
    EXPECT_EQ(bytes[87], 300 & 0xFF);
    EXPECT_EQ(bytes[88], 300 >> 8);
    EXPECT_EQ(bytes[89], 199);
    EXPECT_EQ(bytes[90], 0);
    // Clears the fields just checked and expects zeros everywhere else, so a stray value at any
    // other offset is found.
    Bytes others = bytes;
    std::fill(others.begin() + 47, others.begin() + 47 + 10, 0);
    std::fill(others.begin() + 87, others.end(), 0);
    EXPECT_EQ(others, Bytes(91, 0));

    const LevelInfo back = readLevel(bytes);
    EXPECT_EQ(back.name, "Stronghold");
    EXPECT_EQ(back.x, 300);
    EXPECT_EQ(back.y, 199);
    // The second argument is the size of the file, which may be larger than the 91 bytes the
    // fields need.
    EXPECT_EQ(makeLevel({"a", 1, 2}, 200).size(), 200u);
}

// Tries each limit from its wrong side: 39 characters leave room for the closing zero and 40 do
// not, x ends at 319 and y at 199, and 90 bytes cannot hold the last field.
TEST(Kortool, LevelRefusesWhatTheFrontEndCannotShow) {
    EXPECT_NO_THROW(makeLevel({std::string(39, 'n'), 0, 0}));
    EXPECT_THROW(makeLevel({std::string(40, 'n'), 0, 0}), ToolError);
    EXPECT_THROW(makeLevel({"", 0, 0}), ToolError);
    EXPECT_THROW(makeLevel({"x", 320, 0}), ToolError);
    EXPECT_THROW(makeLevel({"x", 0, 200}), ToolError);
    EXPECT_THROW(makeLevel({"x", 0, 0}, 90), ToolError);
    // A name filling all 40 bytes reads as its first 39 characters, as the briefing shows it.
    Bytes full(91, 0);
    std::fill(full.begin() + 47, full.begin() + 87, 'w');
    EXPECT_EQ(readLevel(full).name, std::string(39, 'w'));
}

// Pins the default file by offset. Eight records of 24 bytes run from 44 to 236, then ten slots of
// 20 bytes fill the file up to 436.
TEST(Kortool, DefaultConfigBytes) {
    const Bytes bytes = configBytes(defaultConfig());
    ASSERT_EQ(bytes.size(), 436u);
    // Thirteen bytes, so the zero that ends the name is compared as well.
    EXPECT_EQ(0, std::memcmp(bytes.data(), "KOR00000.LVL", 13));
    EXPECT_EQ(bytes[249], 0xFF); // first slotState
    EXPECT_EQ(bytes[15] | bytes[16] << 8, 1100);
    EXPECT_EQ(bytes[19], 1);
    EXPECT_EQ(bytes[20], 3);
    // Six numbers of two bytes each, low byte first.
    const uint8_t keys[12] = {72, 0, 80, 0, 75, 0, 77, 0, 127, 0, 126, 0};
    EXPECT_EQ(0, std::memcmp(bytes.data() + 22, keys, 12));
    // The eighth and last of the 24-byte records, at byte 212; its number is 600.
    EXPECT_EQ(bytes[44 + 24 * 7] | bytes[44 + 24 * 7 + 1] << 8, 600);
    EXPECT_EQ(bytes[44 + 24 * 7 + 4], 2);
    // The name field starts 8 bytes into a record and is 16 bytes long with its padding, here in
    // the fifth record.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 44 + 24 * 4 + 8, "    TALVERO    ", 16));
    // Byte 13 of each slot is its state, FFh in the defaults. The bytes on both sides of it and at
    // the two ends of the slot must be 0, so a field that slipped by one would be noticed.
    for (int slot = 0; slot < 10; ++slot) {
        EXPECT_EQ(bytes[static_cast<size_t>(236 + 20 * slot + 13)], 0xFF);
        for (int i : {0, 12, 14, 19})
            EXPECT_EQ(bytes[static_cast<size_t>(236 + 20 * slot + i)], 0);
    }
    EXPECT_EQ(configBytes(parseConfig(bytes)), bytes);
}

// The dump must cope with a name that has no end and with a file that stops early, without running
// into the next field.
TEST(Kortool, ConfigDumpOfDamagedFileStaysInItsFields) {
    Bytes bytes = configBytes(defaultConfig());
    std::fill(bytes.begin() + 44 + 8, bytes.begin() + 44 + 24, 'Z'); // name without its zero byte
    bytes.resize(300);                                               // short file: the rest reads 0
    const std::string text = describeConfig(parseConfig(bytes));
    // Exactly 16 letters between the quotes: the name stops at the end of its field though no zero
    // byte ends it.
    EXPECT_NE(text.find('"' + std::string(16, 'Z') + '"'), std::string::npos) << text;
    // The state of slot 9 is at 236 + 20 * 9 + 13 = 429, past the cut at 300. It reads as 0, which
    // means used, where the default file has FFh.
    EXPECT_NE(text.find("  9  used (state 0)"), std::string::npos) << text;
    EXPECT_EQ(configBytes(parseConfig({})), Bytes(436, 0)) << "an empty file reads as zeros";
}

} // namespace

// The command line on right and wrong files: a file that is not what the command reads is refused before
// anything is printed, every error reads "kortool: <file or option>: <what is wrong>", with status 1 for a
// file and 2 for the command line; --help and --version print and end with 0.
class KortoolCommandLine : public testing::Test {
  protected:
    // Declared first because the paths below are built from it, and members are initialised in the
    // order of their declaration.
    TempFolder folder;
    // What the latest run printed; each call of run replaces both.
    std::string out, err;
    int copies = 0;
    std::string pics = folder.file("PICS.DAT"), palette = folder.file("PALETTE.VGA"),
                misc = folder.file("MISC.DAT"), level = folder.file("KOR00001.LVL"),
                config = folder.file("CONFIG.DAT"), check = folder.file("CHECK.DAT"),
                help = folder.file("HELP.DAT");
    // Writes one good file of every kind before each test. The check file is made from the path of
    // the level file, so the level has to be written before it.
    void SetUp() override {
        TempStream picsStream;
        writePics(picsStream.file, testPics());
        writeWholeFile(pics, picsStream.contents());
        writePaletteFile(palette, testPalette());
        TempStream miscStream;
        writeMisc(miscStream.file, testImage(320, 200, 5));
        writeWholeFile(misc, miscStream.contents());
        writeWholeFile(level, makeLevel({"Stronghold", 160, 100}));
        writeWholeFile(config, configBytes(defaultConfig()));
        writeWholeFile(check, makeCheckFile({level}));
        writeWholeFile(help, encodeHelp(parseHelpText("0 0 7 \"x\"\nend\n")));
    }
    // Calls the tool inside this process. The arguments are taken by value, since argv points into
    // these strings and needs them writable and alive until the call returns.
    int run(std::vector<std::string> args) {
        std::vector<char*> argv{const_cast<char*>("kortool")};
        for (std::string& arg : args)
            argv.push_back(arg.data());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = runKortool(static_cast<int>(argv.size()), argv.data());
        std::fflush(stdout);
        // Fetching the text also ends the capture. Both streams must be fetched after every run,
        // as GoogleTest allows one capture of each at a time.
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return status;
    }
    // The file with its bytes changed by change.
    std::string damaged(const std::string& path, const std::function<void(Bytes&)>& change) {
        // Works on a copy and leaves the good file alone. The counter gives every copy its own
        // name, which matters because a table of cases makes all its damaged files before the
        // first of them is used.
        Bytes bytes = readWholeFile(path);
        change(bytes);
        const std::string copy = path + ".damaged" + std::to_string(++copies);
        writeWholeFile(copy, bytes);
        return copy;
    }
};

TEST_F(KortoolCommandLine, WrongAndDamagedFilesAreRefusedBeforeAnythingIsShown) {
    // Makes a change that overwrites four bytes at the given offset; the file must be long enough
    // to hold them.
    const auto setU32 = [](size_t at, uint32_t value) {
        return [at, value](Bytes& bytes) { std::memcpy(bytes.data() + at, &value, sizeof value); };
    };
    PictureIndex index{};
    // The bytes live only until the end of this statement, so the index is copied out at once.
    std::memcpy(&index, readWholeFile(pics).data(), sizeof index);
    const uint32_t picsSize = static_cast<uint32_t>(readWholeFile(pics).size());
    // Each row spoils one thing. The value 00C90140h over the menu's header sets the width to
    // 0140h = 320 and the height to 00C9h = 201, one row too many. Setting byte 88 of the level
    // adds 256 to its x of 160, giving 416. An offset equal to the file size points just past the
    // last byte and must be refused too.
    struct Case {
        std::vector<std::string> args;
        const char* message;
        std::string file = ""; // the file the message names, if not the first argument
    } cases[] = {
        {{"pics", "list", palette}, "index entry 0 (high-score background) points at byte"},
        {{"pics", "list", misc}, "not a PICS.DAT"},
        {{"pics", "list", damaged(pics, setU32(4, picsSize))}, "index entry 1 (main-menu picture) points at"},
        {{"pics", "list", damaged(pics, setU32(8, 4))}, "index entry 2 (briefing map) points at byte 4"},
        {{"pics", "list", damaged(pics, setU32(index.offsets[1], 0x00C9'0140))}, "gives 320x201"},
        {{"pics", "list", damaged(pics, [](Bytes& b) { b.resize(12); })}, "holds 12 bytes, too few"},
        {{"pics", "unpack", damaged(pics, setU32(0, 0xFFFFFFFF)), folder.file("out"), "--palette", palette},
         "points at byte 4294967295"},
        {{"misc", "list", pics}, "not a MISC.DAT"},
        {{"misc", "list", damaged(misc, setU32(12, 12))}, "offset 12 lies outside"},
        {{"misc", "list", damaged(misc, [](Bytes& b) { b.resize(15); })}, "holds 15 bytes, too few"},
        {{"level", "show", pics}, "does not end within its 40 bytes"},
        {{"level", "show", damaged(level, [](Bytes& b) { b.resize(90); })}, "holds 90 bytes"},
        {{"level", "show", damaged(level, [](Bytes& b) { b[48] = 27; })}, "control byte 27 at byte 48"},
        {{"level", "show", damaged(level, [](Bytes& b) { b[88] = 1; })}, "x 416, y 100 lies off"},
        {{"config", "dump", pics}, "exactly 436"},
        {{"config", "dump", damaged(config, [](Bytes& b) { b.resize(435); })}, "435 bytes, short of the 436"},
        {{"config", "dump", damaged(config, [](Bytes& b) { b.push_back(0); })}, "exactly 436"},
        {{"check", "show", pics}, "entries"},
        {{"check", "show", damaged(check, [](Bytes& b) { b.resize(46); })}, "counts 1 entries, 47 bytes"},
        {{"check", "show", damaged(check, [](Bytes& b) { b.resize(15); })}, "too few for the 16-byte header"},
        {{"help", "unpack", pics, folder.file("help.txt")}, "HELP.DAT"},
        {{"help", "unpack", damaged(help, [](Bytes& b) { b.push_back(0); }), folder.file("help.txt")},
         "goes on for 1 bytes after the end record at byte 5"},
        {{"palette", "unpack", pics, folder.file("p.txt")}, "768 bytes"},
        {{"picture", "unpack", "--layout", "full", pics, folder.file("p.png"), "--palette", palette,
          "--offset", std::to_string(picsSize)},
         "--offset"},
        {{"pics", "list", folder.path.string()}, "is a folder, not a file"},
        {{"pics", "list", folder.file("MISSING.DAT")}, "cannot open: No such file or directory"},
        // A folder to unpack into that is a file: std::filesystem threw past the handler and aborted.
        {{"pics", "unpack", pics, level, "--palette", palette}, "cannot create the folder", level},
    };
    for (Case& c : cases) {
        // The error must begin with the file at fault: the one the case names, else the first
        // argument after the two command words, or the one behind "--layout full".
        const std::string file = !c.file.empty() ? c.file : c.args[2] == "--layout" ? c.args[4] : c.args[2];
        EXPECT_EQ(run(c.args), 1) << c.args[0] << " " << c.args[1] << " " << c.args[2] << ": " << out;
        // All checks come before the first line of output, so a damaged file shows no half
        // listing.
        EXPECT_EQ(out, "") << c.args[2];
        // Searching backwards from position 0 can match only at the start, so this tests how the
        // message begins.
        EXPECT_EQ(err.rfind("kortool: " + file + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.message << " in " << err;
        // One line and no more: the first problem is reported once, without a second message on
        // top.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // The damaged unpack case named this folder; the file has to be checked before the folder is
    // created.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out"))) << "nothing unpacked from a damaged file";
}

// A failed write of an earlier run in the same process (here: a read from the write-only stream) leaves
// stdout's error indicator set; the next run reports only its own writes.
TEST_F(KortoolCommandLine, AnEarlierFailureOnStandardOutputIsNotThisRunsFailure) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows' C run-time sets no error for a read of standard output";
#endif
    // Standard output is open for writing only, so this read fails and sets the error indicator
    // that the test needs.
    EXPECT_EQ(std::fgetc(stdout), EOF);
    // Without the indicator set, the run below would pass and prove nothing.
    ASSERT_TRUE(std::ferror(stdout));
    EXPECT_EQ(run({"pics", "list", pics}), 0) << err;
    EXPECT_EQ(err, "");
}

TEST_F(KortoolCommandLine, RightFilesAreShownAndUsageErrorsEndWithTwo) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"pics", "list", pics},
                                               {"misc", "list", misc},
                                               {"level", "show", level},
                                               {"config", "dump", config},
                                               {"check", "show", check},
                                               {"help", "unpack", help, folder.file("help.txt")}}) {
        EXPECT_EQ(run(args), 0) << args[2] << ": " << err;
        // Unpacking help writes its text to the file given as the fourth argument, so the result
        // is looked for there and not in the output.
        if (args[0] == "help")
            EXPECT_NE(readWholeFile(args[3]).size(), 0u);
        else
            EXPECT_NE(out, "");
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(out.rfind("kortool ", 0), 0u) << out;
    // Help is shown although the input file is absent; the same command without --help is a usage
    // error below.
    EXPECT_EQ(run({"pics", "list", "--help"}), 0);
    EXPECT_NE(out.find("Usage"), std::string::npos) << out;
    // Mistakes that show in the arguments alone. The x of 400 is refused as an option with status
    // 2, while the level file with x 416 above gave 1.
    struct Usage {
        std::vector<std::string> args;
        const char* message;
    } usages[] = {
        {{}, "A subcommand is required"},
        {{"pics", "list"}, "kortool: pics list: input is required"},
        {{"level", "make", "--name", "a", "--x", "400", "--y", "1", "-o", folder.file("x.lvl")},
         "kortool: level make: --x: "},
        {{"pics", "list", pics, "extra"}, "pics list: The following argument was not expected: extra"},
        {{"config", "dump", config, "--frobnicate"}, "--frobnicate"},
    };
    for (Usage& usage : usages) {
        EXPECT_EQ(run(usage.args), 2) << err;
        EXPECT_EQ(err.rfind("kortool: ", 0), 0u) << err;
        EXPECT_NE(err.find(usage.message), std::string::npos) << err;
    }
    // The refused "level make" must not have created its output file.
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.lvl")));
}
