// The high-score table: the table view of the main menu and the new-score entry run at start-up.
#pragma once

#include <cstdint>

// Shows the in-memory table on the high-score background (or under a "HIGH SCORES" title on a cleared
// screen when PICS.DAT cannot be opened) until a key is pressed.
void showHighScores();

// Inserts score into the table in CONFIG.DAT, moving the lower rows down, shows the table and lets the
// player type a name of up to 15 characters into the new row (Enter or Esc ends it). Does nothing when no
// CONFIG.DAT is open or the score is below all eight rows. Changes only the file; the caller reloads the
// in-memory table afterwards.
void enterHighScore(uint32_t score, uint16_t level);
