// The main menu: the star background with the menu picture, and the wait for a command key.
#pragma once

// Draws the menu on a black palette, fades it in and returns one of 's', 'p', 'h', 'c', 'i', 'l', 'q'
// with the menu still shown.
char mainMenu();
