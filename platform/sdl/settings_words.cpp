// The settings file's words (see settings_words.h).
#include "platform/sdl/settings_words.h"

#include <SDL_keyboard.h>

#include <cctype>

std::string settingsWord(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

SDL_Scancode parseKeyName(const std::string& text) {
    // SDL names the key "Return"; on the keyboard it says Enter.
    return settingsWord(text) == "enter" ? SDL_SCANCODE_RETURN : SDL_GetScancodeFromName(text.c_str());
}

std::string formatKeyName(SDL_Scancode key) {
    return key == SDL_SCANCODE_RETURN ? "enter" : settingsWord(SDL_GetScancodeName(key));
}
