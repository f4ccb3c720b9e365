// The main menu: the star background with the menu picture, and the wait for a command key.
#pragma once

#include <span>

// A command of the main menu: its key and the screen that handles it.
struct MenuCommand {
    char letter;       // lower case; the upper-case key chooses it too
    void (*handler)(); // nullptr for quit
};

// The one list of the main menu's commands; Esc chooses quit.
extern const std::span<const MenuCommand> MainMenuCommands;
constexpr char quitLetter = 'q';

// Draws the menu on a black palette, fades it in and returns the letter of one of MainMenuCommands with the
// menu still shown.
char mainMenu();
