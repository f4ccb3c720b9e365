// The title sequence.
#include "screens/title.h"

#include "formats/pics.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"
#include "video/rle.h"
#include "video/vga.h"

namespace {

// The 320x400 title picture: 8000 paragraphs, two halves of one screen each.
constexpr uint32_t titleParagraphs = 8000;
constexpr uint16_t halfBytes = screenBytes;
constexpr int scrollFrames = 100;
constexpr int pauseWaits = 8;
constexpr uint32_t pauseWaitMs = 500;

// The DOS memory block that holds the decoded picture while the title plays; 0 when not held.
uint16_t pictureSegment = 0;

// Frees the picture's memory block; does nothing when none is held.
void releaseTitlePicture() {
    if (pictureSegment == 0) return;
    dosFreeMem(pictureSegment);
    pictureSegment = 0;
}

// Releases the picture's memory block when the title ends in any way: its own end, an orderly end, or the
// fatal exit, whose ProgramExit unwinds through it like any other exception.
struct TitlePictureGuard {
    ~TitlePictureGuard() { releaseTitlePicture(); }
};

// Shows picture rows start..start+199 at the next retrace.
void showView(const uint8_t* picture, int start) {
    waitRetrace();
    copyScreen(picture + screenWidth * start);
}

// One pause of 8 waits of 500 ms. A key is looked for after each wait, so it is noticed at the end of the
// wait that is running; once one was seen the remaining waits are skipped. The key stays in the buffer.
void pause(bool& keySeen) {
    for (int i = 0; i < pauseWaits; ++i) {
        if (keySeen) return;
        dosDelay(pauseWaitMs);
        if (biosPeekKey()) keySeen = true;
    }
}

// 100 frames at 2 rows a frame from start row first; a waiting key stops it before the next frame.
void scroll(const uint8_t* picture, int first, int step, bool& keySeen) {
    if (keySeen) return;
    for (int frame = 0, start = first; frame < scrollFrames; ++frame, start += step) {
        if (biosPeekKey()) {
            keySeen = true;
            return;
        }
        showView(picture, start);
    }
}

// The plan: down to start row 198, up to start row 1 (odd rows on the way up), down again; a pause before
// and after each scroll, the middle ones shared.
enum class TitleStep { pause, down, up };
const TitleStep TitlePlan[] = {TitleStep::pause, TitleStep::down, TitleStep::pause, TitleStep::up,
                               TitleStep::pause, TitleStep::down, TitleStep::pause};

} // namespace

void showTitle() {
    noteActivity("title");
    std::FILE* pictures = dosOpen("PICS.DAT", "rb");
    if (pictures == nullptr) return;
    std::fseek(pictures, static_cast<long>(titlePictureOffset), SEEK_SET);
    uint16_t segment = 0;
    if (dosAllocMem(titleParagraphs, &segment) != -1) {
        dosClose(pictures);
        return;
    }
    TitlePictureGuard guard;
    pictureSegment = segment;
    uint8_t* picture = dosMemPointer(segment);

    setcolor(15);
    cleardevice();
    outtextxy(84, 96, "Loading graphics...");
    fadeIn();
    // The whole picture is decoded before the first frame, so every frame is a plain copy.
    decodeRle(picture, pictures, halfBytes);
    decodeRle(picture + halfBytes, pictures, halfBytes);
    fadeOut();
    showView(picture, 0);
    dosClose(pictures);
    fadeIn();

    bool keySeen = false;
    for (TitleStep step : TitlePlan) {
        if (keySeen) break;
        switch (step) {
        case TitleStep::pause:
            pause(keySeen);
            break;
        case TitleStep::down:
            scroll(picture, 0, 2, keySeen);
            break;
        case TitleStep::up:
            scroll(picture, 199, -2, keySeen);
            break;
        }
    }
    // The key that ended the title is consumed so that it does not reach the main menu.
    if (keySeen) biosReadKey();

    releaseTitlePicture();
    fadeOut();
}

uint16_t titlePictureSegment() {
    return pictureSegment;
}
