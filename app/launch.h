// The game launch: the target briefing of Start, the Load and Practice dialogs, and the hand-over to
// KOR.EXE with the arguments the game expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// The text a practice launch carries as its second argument, so that the game knows the front-end sent
// it. A build setting shared with the game (the CMake cache variable KOR_LAUNCH_TOKEN).
inline constexpr char LaunchToken[] = KOR_LAUNCH_TOKEN;
static_assert(sizeof(LaunchToken) == 12, "the launch token has 11 characters");

// The three launches of the main menu, each called with the menu fully shown. startGame never returns;
// loadGame and practiceLevel return only when cancelled, with the screen faded to black.
[[noreturn]] void startGame();
void loadGame();
void practiceLevel();

// Closes every file, leaves graphics mode and replaces the front-end with ./KOR.EXE and one to three
// arguments (an empty one ends the list). If the game cannot be started: fatal error.
[[noreturn]] void launchGame(std::initializer_list<const char*> arguments);

// A dialog frame: colour 10 from 8 pixels outside the rectangle, an interior of colour 2 from 4 pixels
// outside it. Leaves the fill style solid black.
void drawFramedBox(int16_t left, int16_t top, int16_t right, int16_t bottom);

// A five-digit entry field at (x, y), drawn in the current colour over the colour found at (x, y). Returns
// the number typed (Enter, or the fifth digit, ends it; an empty field gives 0), or -1 for Esc. A value of
// five digits is returned whole, not reduced to 16 bits, so a caller comparing it with a 16-bit limit
// refuses an entry above 65535 instead of taking a wrapped value.
int32_t readNumber(uint16_t x, uint16_t y);
