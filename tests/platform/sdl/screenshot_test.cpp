// The window's screenshots as files: the 4:3 shape in the PNG, the 1600x1200 enlargement, names that are
// taken (planted links among them) passed over, and nothing left behind by a failed write.
#include "platform/display.h"
#include "platform/pc/framepng.h"
#include "platform/sdl/screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

Bytes readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The data of the first chunk of that type, or nothing.
bool findChunk(const Bytes& png, const char* type, Bytes* data) {
    for (size_t at = 8; at + 12 <= png.size();) {
        size_t length = static_cast<size_t>(png[at]) << 24 | static_cast<size_t>(png[at + 1]) << 16 |
                        static_cast<size_t>(png[at + 2]) << 8 | png[at + 3];
        if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) ==
            type) {
            data->assign(png.begin() + static_cast<long>(at) + 8,
                         png.begin() + static_cast<long>(at + 8 + length));
            return true;
        }
        at += 12 + length;
    }
    return false;
}

struct Picture {
    int width = 0;
    int height = 0;
    Bytes rgb;
};

Picture readRgb(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return Picture{};
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

// A frame with a pattern in every pixel and a DAC with a colour per index.
struct Frame {
    uint8_t pixels[screenBytes];
    uint8_t dac[768];
    Frame() {
        for (int i = 0; i < screenBytes; ++i)
            pixels[i] = static_cast<uint8_t>((i % screenWidth) * 7 + (i / screenWidth) * 3);
        for (int i = 0; i < 768; ++i)
            dac[i] = static_cast<uint8_t>((i * 5) % 64);
    }
    // The colour the picture shows at (x, y).
    Bytes colour(int x, int y) const {
        const uint8_t* entry = dac + 3 * pixels[y * screenWidth + x];
        return {dacTo8Bit(entry[0]), dacTo8Bit(entry[1]), dacTo8Bit(entry[2])};
    }
};

class Screenshots : public testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("kor-screenshots-" + std::to_string(getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        outside = folder.string() + "-outside";
        fs::remove_all(outside);
        fs::create_directories(outside);
    }
    void TearDown() override {
        fs::remove_all(folder);
        fs::remove_all(outside);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    fs::path folder;
    fs::path outside;
    Frame frame;
};

TEST_F(Screenshots, TheFrameWithItsShapeAndTheEnlargement) {
    SavedScreenshot saved = saveScreenshot(folder.string(), "20260102-030405", frame.pixels, frame.dac, true);
    EXPECT_EQ(saved.error, "");
    EXPECT_EQ(fs::path(saved.path), folder / "korvanthelm-20260102-030405.png") << saved.path;
    EXPECT_EQ(fs::path(saved.largePath), folder / "korvanthelm-20260102-030405-1600x1200.png")
        << saved.largePath;

    // pHYs: 6 pixels per unit across to 5 down, the unit unknown: pixels 5 wide to 6 tall, shown at 4:3.
    Bytes shape;
    ASSERT_TRUE(findChunk(readBytes(saved.path), "pHYs", &shape));
    EXPECT_EQ(shape, (Bytes{0, 0, 0, 6, 0, 0, 0, 5, 0}));
    Picture small = readRgb(saved.path);
    ASSERT_EQ(small.width, 320);
    ASSERT_EQ(small.height, 200);
    for (int y = 0; y < screenHeight; y += 13)
        for (int x = 0; x < screenWidth; x += 7)
            ASSERT_EQ(Bytes(small.rgb.begin() + (y * 320 + x) * 3, small.rgb.begin() + (y * 320 + x) * 3 + 3),
                      frame.colour(x, y))
                << x << "," << y;

    // Every pixel a block of 5 across and 6 down: square pixels at 4:3.
    Picture large = readRgb(saved.largePath);
    ASSERT_EQ(large.width, 1600);
    ASSERT_EQ(large.height, 1200);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            ASSERT_EQ(
                Bytes(large.rgb.begin() + (y * 1600 + x) * 3, large.rgb.begin() + (y * 1600 + x) * 3 + 3),
                frame.colour(x / 5, y / 6))
                << x << "," << y;
}

TEST_F(Screenshots, WithoutTheSettingOnlyTheFrame) {
    SavedScreenshot saved =
        saveScreenshot(folder.string(), "20260102-030405", frame.pixels, frame.dac, false);
    EXPECT_EQ(saved.largePath, "");
    EXPECT_EQ(names(), std::vector<std::string>{"korvanthelm-20260102-030405.png"});
}

// What may already be at a name: it is left as it was, nothing is written through it, and the screenshot
// takes the next free name.
enum class Planted { file, danglingLink, linkToFile, fifo, folder };

struct PlantedCase {
    Planted what;
    const char* name; // in the screenshot folder
    bool upscaled;
};

const PlantedCase plantedCases[] = {
    {Planted::file, "korvanthelm-S.png", false},
    {Planted::danglingLink, "korvanthelm-S.png", false},
    {Planted::linkToFile, "korvanthelm-S.png", false},
    {Planted::fifo, "korvanthelm-S.png", false},
    {Planted::folder, "korvanthelm-S.png", false},
    // Only the enlargement's name is taken: both pictures move on together.
    {Planted::danglingLink, "korvanthelm-S-1600x1200.png", true},
};

// Links, FIFOs and the file size limit are POSIX's.
#ifndef _WIN32
TEST_F(Screenshots, ATakenNameIsPassedOver) {
    for (const PlantedCase& c : plantedCases) {
        fs::remove_all(folder);
        fs::remove_all(outside);
        fs::create_directories(folder);
        fs::create_directories(outside);
        fs::path planted = folder / c.name;
        fs::path target = outside / "target.png";
        switch (c.what) {
        case Planted::file:
            std::ofstream(planted) << "the player's own";
            break;
        case Planted::danglingLink:
            fs::create_symlink(target, planted);
            break;
        case Planted::linkToFile:
            std::ofstream(target) << "the player's own";
            fs::create_symlink(target, planted);
            break;
        case Planted::fifo:
            ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
            break;
        case Planted::folder:
            fs::create_directory(planted);
            break;
        }
        SavedScreenshot saved = saveScreenshot(folder.string(), "S", frame.pixels, frame.dac, c.upscaled);
        std::string label = std::string(c.name) + " case " + std::to_string(static_cast<int>(c.what));
        EXPECT_EQ(saved.error, "") << label;
        EXPECT_EQ(saved.path, (folder / "korvanthelm-S-2.png").string()) << label;
        if (c.upscaled) {
            EXPECT_EQ(saved.largePath, (folder / "korvanthelm-S-2-1600x1200.png").string()) << label;
        }
        // What was planted is as it was; nothing came into being outside.
        if (c.what == Planted::danglingLink) {
            EXPECT_FALSE(fs::exists(target)) << label;
        }
        if (c.what == Planted::linkToFile || c.what == Planted::file) {
            std::ifstream kept(c.what == Planted::file ? planted : target);
            std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, "the player's own") << label;
        }
        EXPECT_TRUE(fs::is_symlink(planted) || fs::exists(planted)) << label;
        // With the enlargement, the first number's frame was made and taken back: no empty file stays.
        if (c.upscaled) {
            EXPECT_FALSE(fs::exists(folder / "korvanthelm-S.png")) << label;
        }
    }
}

// A write that fails part-way (the file size limit here; a full disk in use) leaves no file behind.
TEST_F(Screenshots, AFailedWriteLeavesNoFile) {
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
    struct rlimit tiny = saved;
    tiny.rlim_cur = 500; // the palette alone is larger
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    SavedScreenshot shot = saveScreenshot(folder.string(), "S", frame.pixels, frame.dac, true);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(shot.path, "");
    EXPECT_EQ(shot.largePath, "");
    EXPECT_NE(shot.error.find("korvanthelm-S"), std::string::npos) << shot.error;
    EXPECT_EQ(names(), std::vector<std::string>{});
}

#endif

TEST_F(Screenshots, AFolderThatCannotBeMadeIsReported) {
    std::ofstream(outside / "a-file") << "not a folder";
    SavedScreenshot shot =
        saveScreenshot((outside / "a-file" / "shots").string(), "S", frame.pixels, frame.dac, false);
    EXPECT_EQ(shot.path, "");
    EXPECT_NE(shot.error, "");
}

// The simulator's snaps stay as they were: no pHYs chunk, so they match the golden frames byte for byte.
TEST_F(Screenshots, TheSimulatorsSnapHasNoShapeChunk) {
    fs::create_directories(folder);
    fs::path snap = folder / "snap.png";
    ASSERT_TRUE(saveFramePng(snap.string().c_str(), frame.pixels, frame.dac));
    Bytes shape;
    EXPECT_FALSE(findChunk(readBytes(snap), "pHYs", &shape));
    EXPECT_EQ(readRgb(snap).rgb,
              readRgb(saveScreenshot(folder.string(), "S", frame.pixels, frame.dac, false).path).rgb);
}

} // namespace
