// The stronghold picker: the level files of the current directory, four to a page, chosen by number.
#pragma once

// Runs in the options panel and clears it before returning; a pick sets levelFile and resets
// levelReached to 0.
void pickStronghold();
