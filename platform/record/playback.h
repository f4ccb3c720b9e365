// The recording player: the pictures a recorded session showed, in order, with their times, across every
// program run of the session, and a picture drawn as RGB at a chosen size. Shared by the window's watch
// mode and the exporter; it needs neither a window nor a video library.
//
// What is shown is rebuilt from the recording alone. The graphics screen: the pictures the display showed,
// each in the display frame it showed it (a DAC upload without a frame change, a fade, is a picture of its
// own); a recording of the first format holds instead the frame buffer at the first wait of each display
// frame, taken as the window's rule would take it. The text screen: the console text and clears, a
// picture taken where the window takes one, at a wait of the program, at most once per display frame, and
// only when the screen differs from the picture before, its cursor blinking meanwhile; only the text that
// went to the display's own text screen, as the recording says (X, from version 3: the window's text
// screen without a terminal, the simulator's), none that went to a terminal or nowhere, so that a session
// started from the desktop ends with the window's last picture. The text screen is shown while no
// graphics screen is open; the recording does not say when a program closes its
// graphics screen, so the first console output after graphics counts as shown on the text screen that the
// closing left blank (the programs of this system write to the console only with graphics closed).
//
// Times are on one session timeline in microseconds, starting at 0 with the first program run. Each run
// keeps its own recorded clock (the clock at the end of each wait). A run whose clock starts at or after
// the clock the run before it reached (one clock carried on across the exec, as on the simulator) keeps
// the distance between them; a run whose clock starts earlier (a new process with a clock of its own, as
// in the window) is laid to start where the run before it ended.
#pragma once

#include "platform/display.h"
#include "platform/pc/textscreen.h"
#include "platform/record/format.h"

#include <cstdint>
#include <string>
#include <vector>

// A text picture shown as a program ended (the closing lines on the simulator's text screen, or in a
// recording that does not say where text went) would have no time on screen at all: it is held this long
// past the end of the session.
constexpr int64_t playbackLastPictureHoldUs = 2'000'000;

struct PlaybackPicture {
    int segment = 0;                 // the program run: 0 the first
    std::string program;             // its name as recorded (START, KOR.EXE)
    uint64_t frameNumber = 0;        // the display frame of the run's own clock in which it was first shown
    int64_t startUs = 0;             // on the session timeline
    bool graphics = false;           // the graphics screen, or the text screen
    uint8_t frame[screenBytes] = {}; // graphics: palette indices, row y at 320 * y
    uint8_t dac[768] = {};           // graphics: the DAC as shown, 6-bit components
    TextScreen text{};               // text: the cells, their colours and the cursor
    bool cursorShown = false;        // text: the blink phase of the cursor (textCursorOn)
};

struct Playback {
    RecordReader reader;
    std::string path;
    std::string error;
    std::vector<RecordFileEntry> folder; // the game folder as the first program run saw it
    int segments = 0;                    // program runs in the recording
    bool cutShort = false;               // the session did not end in order: it is played up to the cut
    long long pictures = 0;              // the pictures the session gives out, counted as it opens
    bool countOnly = false;              // the opening's pass: pictures are counted, not given out
    int64_t seekUs = -1;  // while >= 0, the cursor's blinks before this time are passed over (playbackSeek)
    int64_t lengthUs = 0; // the end of its timeline (playbackEndUs at the end), the same
    // Where the reading has got to.
    int segment = -1;
    std::string program;
    int64_t clockUs = 0;        // the run's clock
    int64_t segmentStartUs = 0; // the run's clock at its start
    int64_t offsetUs = 0;       // timeline = clock + offset
    bool graphics = false;
    bool screenUp = false;       // the run has shown something: graphics, or text written to the console
    bool displayOpening = false; // the display was opened: graphics from the first upload or frame on
    uint64_t frameChangeNumber = 0;
    bool frameChanged = false; // a changed frame came since the last wait, recorded in frameChangeNumber
    // Where the run's console text and standard output go (X), by RecordedText: the screen unless said.
    RecordedPlace textPlaces[2] = {RecordedPlace::screen, RecordedPlace::screen};
    uint8_t frame[screenBytes] = {};
    uint8_t dac[768] = {};
    TextScreen text{};
    // A text screen stays on show through a wait while its cursor blinks: the blinks still to give out.
    uint64_t blinkFrom = 1; // none while blinkFrom > blinkUntil
    uint64_t blinkUntil = 0;
    // The picture given out last, and whether one has been in this run.
    PlaybackPicture shown;
    PlaybackPicture held; // the picture read ahead of the one given out last
    bool holding = false;
    bool anyShown = false;
    bool shownInRun = false;
    bool ended = false;
    int64_t endUs = 0; // the end of the timeline, once ended
};

// Opens a recording: plays all of it first without drawing, so that a damaged, foreign or other-version
// file is refused with error set to the reader's message (naming the file) before any picture is given
// out, and pictures and lengthUs are known. A session whose timeline would pass recordClockLimitUs (runs
// that add up to more than a clock can hold) is refused as damaged the same way. A recording that was cut
// short opens (cutShort is set) and plays up to the cut. False also when it holds no run.
bool playbackOpen(Playback& playback, const std::string& path, std::string& error);
// The next picture in order; false at the end of the recording (playbackEndUs then holds). Pictures come
// with strictly growing startUs, at most one per display frame of a run (the one the frame ended with);
// each is on show until the next one's start, the last until playbackEndUs.
bool playbackNext(Playback& playback, PlaybackPicture& picture);
// The end of the session timeline, valid once playbackNext has returned false.
int64_t playbackEndUs(const Playback& playback);

// Draws a picture as 0xFFRRGGBB words, width x height, row by row, with nearest-neighbour scaling, as the
// window's aspect scaling draws it: each output pixel takes the source pixel under its position, so that at
// 960x720 the graphics screen's columns are 3 pixels wide and its rows 3 or 4 high, at 1600x1200 5x6
// blocks, and at 320x200 the frame itself. The text screen is drawn in its 9x16 cells (720x400) the same
// way, the cursor as cursorShown says.
void playbackRender(const PlaybackPicture& picture, int width, int height, std::vector<uint32_t>& rgb);
// A graphics picture's palette, the DAC as the VGA scans it out: 256 words 0xFFRRGGBB.
void playbackColours(const PlaybackPicture& picture, uint32_t colours[256]);
// A graphics picture drawn as playbackRender draws it, but as palette indices (playbackColours gives their
// colours): a quarter of the bytes, for writers that convert colours once per palette entry.
void playbackRenderIndices(const PlaybackPicture& picture, int width, int height,
                           std::vector<uint8_t>& indices);
