// The palette roles: the indices the front-end draws with, which every master palette (PALETTE.VGA) must
// colour as the screens expect (0-15 are the PC text colours of the dialogs). The demo art generator builds
// its palette around the same numbers.
#pragma once

#include <cstdint>

constexpr int starColourFirst = 16; // 16-28: the star background, dim to bright
constexpr int starColourCount = 13;
constexpr int scoreNameColourFirst = 96;    // 96 + row: the names of the high-score table
constexpr int scoreLevelColourFirst = 130;  // 130 + row: the levels
constexpr int scoreNumberColourFirst = 224; // 224 + 4 * row: the scores
constexpr int scoreNumberColourStep = 4;
// The options screen shows a setting that is on (all sounds, the first joystick) in the top name's colour.
constexpr int optionOnColour = scoreNameColourFirst;
constexpr uint8_t targetColour = 255; // the cross on the briefing map, blinked through the DAC
