// The options screen: sound mode, game delay, controls, skill level, stronghold and input device, each on
// its own sub-screen in the black panel of the options background; the settings are saved when the screen
// is left.
#pragma once

#include <cstdint>

// The skill names of levels 1..8 (entry 0 is level 1).
extern const char* const SkillNameTable[8];
// What the skill sub-screen shows for a level outside 1..8 (only a damaged CONFIG.DAT holds one).
extern const char* const UnknownSkillName;
// The name shown for a skill level.
const char* skillName(uint16_t level);

// Stars, the black frame of the panel, and the MISC.DAT picture over both (colour 0 transparent).
void drawOptionsBackground();
// Runs the screen until Esc; Settings are written to CONFIG.DAT on the way out.
void optionsScreen();
