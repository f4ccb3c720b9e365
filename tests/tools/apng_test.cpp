// The animated PNG writer on its own: what it must refuse rather than write a wrong picture.
#include "tools/export/apng.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The file of an animation of the given pictures (2x2, one a frame apart), or why it could not be written.
struct Written {
    bool finished;
    std::string error;
};

Written writeAnimation(const std::vector<std::vector<uint32_t>>& pictures) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    ApngWriter writer;
    bool ok = apngBegin(writer, file, 2, 2);
    int64_t atUs = 0;
    for (const auto& picture : pictures) {
        ok = ok && apngAddFrame(writer, picture.data(), atUs);
        atUs += 14268;
    }
    ok = ok && apngFinish(writer, atUs);
    std::fclose(file);
    return {ok, writer.error};
}

TEST(ApngWriter, APictureHoldingTheSeeThroughColourIsRefused) {
    const uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, seeThrough = 0xFF000000u | apngSeeThrough;
    struct Case {
        const char* what;
        std::vector<std::vector<uint32_t>> pictures;
        bool finished;
    } cases[] = {
        {"ordinary pictures", {{black, black, black, black}, {black, white, black, black}}, true},
        {"in the first picture", {{black, seeThrough, black, black}}, false},
        {"in a changed pixel of a later one",
         {{black, black, black, black}, {black, black, seeThrough, black}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Written written = writeAnimation(c.pictures);
        EXPECT_EQ(written.finished, c.finished);
        EXPECT_EQ(written.error.empty(), c.finished) << written.error;
    }
}

} // namespace
