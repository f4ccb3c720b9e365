// The words of the window settings file that the settings and the game controller's lines share: a word
// in lower case, and a key by its SDL name. Pure: nothing here needs SDL started.
#pragma once

#include <SDL_scancode.h>

#include <string>

// A word of window.conf in lower case: the file takes its words in any case.
std::string settingsWord(std::string text);
// A key by its SDL name in any case, "enter" included; SDL_SCANCODE_UNKNOWN when it names none.
SDL_Scancode parseKeyName(const std::string& text);
// The key's SDL name in lower case, "enter" for the key SDL calls "Return".
std::string formatKeyName(SDL_Scancode key);
