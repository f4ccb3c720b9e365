// The demo data set: the generator draws the same pictures every time, and what it draws keeps to what the
// screens rely on (the text colours, the dark table and name strip, the transparent panel, targets on land).
#include "assets/generate/art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace {

using namespace demoart;

int brightness(const Palette& palette, int index) {
    const size_t i = static_cast<size_t>(3 * index);
    return std::max({palette[i], palette[i + 1], palette[i + 2]});
}

TEST(DemoArt, PaletteHoldsTheColoursTheScreensUse) {
    const Palette palette = masterPalette();
    // Stars brighten from 16 to 28; the text colours of the table are bright enough to read on black.
    for (int i = 16; i < 28; ++i)
        EXPECT_LT(brightness(palette, i), brightness(palette, i + 1)) << i;
    for (int i = 0; i < 8; ++i) {
        EXPECT_GE(brightness(palette, 96 + i), 160) << "name " << i;
        EXPECT_GE(brightness(palette, 130 + i), 160) << "level " << i;
        EXPECT_GE(brightness(palette, 224 + 4 * i), 160) << "score " << i;
    }
    EXPECT_EQ(brightness(palette, targetColour), 255);
}

TEST(DemoArt, DrawsTheSamePicturesEveryTime) {
    const auto strongholds = parseStrongholds(
        std::string(reinterpret_cast<const char*>(kortool::readWholeFile(KOR_DEMO_STRONGHOLDS).data()),
                    kortool::readWholeFile(KOR_DEMO_STRONGHOLDS).size()));
    EXPECT_EQ(titlePicture().pixels, titlePicture().pixels);
    EXPECT_EQ(menuPicture().pixels, menuPicture().pixels);
    EXPECT_EQ(mapPicture(strongholds).pixels, mapPicture(strongholds).pixels);
}

// The pictures, drawn once for the checks below.
class DemoPictures : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        const kortool::Bytes list = kortool::readWholeFile(KOR_DEMO_STRONGHOLDS);
        strongholds = parseStrongholds(std::string(list.begin(), list.end()));
        palette = masterPalette();
        title = titlePicture();
        menu = menuPicture();
        scores = scoresPicture();
        map = mapPicture(strongholds);
        options = optionsPicture();
    }
    static inline std::vector<Stronghold> strongholds;
    static inline Palette palette;
    static inline Image title, menu, scores, map, options;
};

TEST_F(DemoPictures, SizesFitTheirLayouts) {
    EXPECT_EQ(title.width, 320);
    EXPECT_EQ(title.height, 400);
    EXPECT_LE(menu.width, 320);
    EXPECT_LE(menu.height, 200);
    for (const Image* image : {&scores, &map, &options}) {
        EXPECT_EQ(image->width, 320);
        EXPECT_EQ(image->height, 200);
    }
}

TEST_F(DemoPictures, MenuLetsStarsThroughButNotBehindTheCommands) {
    int holes = 0;
    for (uint8_t pixel : menu.pixels)
        holes += pixel == 0;
    EXPECT_GT(holes, 200);
    // The command list itself is solid.
    for (int y = 50; y < 155; ++y)
        for (int x = 20; x < menu.width - 20; ++x)
            ASSERT_NE(get(menu, x, y), 0) << x << "," << y;
}

TEST_F(DemoPictures, ScoreTableAreaIsDark) {
    // Under the column heads (y 76) and the eight rows (y 88 + 12 i), from the scores to the names.
    std::vector<int> lines = {76};
    for (int i = 0; i < 8; ++i)
        lines.push_back(88 + 12 * i);
    for (int top : lines)
        for (int y = top; y < top + 8; ++y)
            for (int x = 10; x <= 280; ++x)
                ASSERT_LT(brightness(palette, get(scores, x, y)), 90) << x << "," << y;
}

TEST_F(DemoPictures, MapKeepsNameStripBlackAndTargetsOnLand) {
    for (int y = 184; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(get(map, x, y), 0) << x << "," << y;
    // Colour 255 blinks during the briefing: only the target cross may use it.
    for (uint8_t pixel : map.pixels)
        ASSERT_NE(pixel, targetColour);
    for (const Stronghold& s : strongholds) {
        const int here = get(map, s.x + 3, s.y + 3);
        EXPECT_FALSE(here >= waterRamp.first && here < waterRamp.first + waterRamp.count)
            << s.name << " in the sea";
    }
}

TEST_F(DemoPictures, OptionsPanelStaysTransparent) {
    for (int y = 105; y <= 188; ++y)
        for (int x = 25; x <= 289; ++x)
            ASSERT_EQ(get(options, x, y), 0) << x << "," << y;
    // The legend sits above the panel.
    int legend = 0;
    for (int y = 40; y < 100; ++y)
        for (int x = 0; x < 320; ++x)
            legend += get(options, x, y) == 14;
    EXPECT_GT(legend, 50);
}

// WCAG 2's relative luminance of an entry as the screen shows it: the DAC's six bits widened to eight.
double luminance(const Palette& palette, int index) {
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (size_t c = 0; c < 3; ++c) {
        const int sixBits = palette[static_cast<size_t>(3 * index) + c] >> 2;
        const double v = ((sixBits << 2) | (sixBits >> 4)) / 255.0;
        sum += weights[c] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double contrast(const Palette& palette, int a, int b) {
    const double la = luminance(palette, a), lb = luminance(palette, b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text the screens draw, in its colour, with what is under it: a plain background colour, or the
// pixels of the picture it is drawn over (the rectangle of its characters, 8x8 each).
struct DrawnText {
    const char* where;
    int colour;
    int background; // used when picture is null
    const Image* picture = nullptr;
    int x = 0, y = 0, characters = 0;
};

TEST_F(DemoPictures, EveryTextReadsOnWhatIsUnderIt) {
    std::vector<DrawnText> texts = {
        {"Load/Practice dialog", 12, 2},
        {"Load/Practice dialog", 14, 2},
        {"title: loading", 15, 0},
        {"briefing: TARGET:", 12, -1, &map, 0, 184, 7},
        {"briefing: stronghold name", 4, -1, &map, 0, 192, 39},
        {"high scores: column heads", 14, -1, &scores, 50, 76, 5},
        {"high scores: column heads", 14, -1, &scores, 96, 76, 5},
        {"high scores: column heads", 14, -1, &scores, 188, 76, 4},
        {"high scores without PICS.DAT: title", 15, 0},
        {"high scores without PICS.DAT: column heads", 14, 0},
    };
    // The options screen, the control redefinition and the stronghold picker write on the black panel.
    // The picker's "M- More files" in colour 2 is left out: colour 2 is also the dialogs' fill, and no
    // colour is both dark enough under the dialogs' red text and bright enough on black.
    for (const int colour : {4, 7, 10, 12, 13, 14, 15, 96})
        texts.push_back({"options panel", colour, 0});
    for (int row = 0; row < 8; ++row) {
        const int y = 88 + 12 * row;
        for (const auto& [colour, x, characters] :
             {std::tuple{224 + 4 * row, 10, 10}, {130 + row, 96, 5}, {96 + row, 146, 16}}) {
            texts.push_back({"high scores: row", colour, -1, &scores, x, y, characters});
            texts.push_back({"high scores without PICS.DAT: row", colour, 0});
        }
    }
    const kortool::Bytes help = kortool::readWholeFile(KOR_DEMO_HELP);
    std::set<int> helpColours;
    for (const auto& record : kortool::parseHelpText(std::string(help.begin(), help.end())))
        if (record.colour != helpFileEnd) helpColours.insert(record.colour);
    for (const int colour : helpColours)
        texts.push_back({"instructions", colour, 0});

    for (const DrawnText& text : texts) {
        std::set<int> under;
        if (text.picture == nullptr) under.insert(text.background);
        for (int y = text.y; text.picture && y < text.y + 8; ++y)
            for (int x = text.x; x < std::min(320, text.x + 8 * text.characters); ++x)
                under.insert(get(*text.picture, x, y));
        for (const int background : under)
            EXPECT_GE(contrast(palette, text.colour, background), 4.5)
                << text.where << ": colour " << text.colour << " on " << background;
    }
}

TEST_F(DemoPictures, StrongholdsMakeValidLevelFiles) {
    ASSERT_GE(strongholds.size(), 6u);
    EXPECT_EQ(strongholds[0].file, "KOR00000.LVL");
    std::set<std::string> files;
    bool longName = false;
    for (const Stronghold& s : strongholds) {
        EXPECT_TRUE(files.insert(s.file).second) << s.file;
        EXPECT_NO_THROW(kortool::makeLevel({s.name, static_cast<uint16_t>(s.x), static_cast<uint16_t>(s.y)}));
        EXPECT_LE(s.y + 5, 183) << s.name << ": the cross would reach the name strip";
        longName = longName || s.name.size() > 15;
    }
    EXPECT_TRUE(longName);
}

TEST(DemoArt, HelpPagesEndWithPromptsAndTheFileWithItsEndRecord) {
    const kortool::Bytes source = kortool::readWholeFile(KOR_DEMO_HELP);
    const auto records = kortool::parseHelpText(std::string(source.begin(), source.end()));
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records.back().colour, helpFileEnd);
    // The last record before the end closes a page, so every line is shown.
    EXPECT_EQ(records[records.size() - 2].colour, helpPageEnd);
    int pages = 0;
    for (const auto& record : records)
        pages += record.colour == helpPageEnd;
    EXPECT_GE(pages, 3);
}

} // namespace
