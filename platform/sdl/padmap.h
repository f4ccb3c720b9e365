// The game controller's key map: what each button and trigger of a game controller types, its defaults,
// and the pad- lines of the window settings file that change it (see docs/real-window.md, "Game
// controllers"). Pure: nothing here needs SDL started.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <span>
#include <string>

// The controls: SDL's game-controller buttons by their number, then the two triggers.
constexpr int padLeftTrigger = SDL_CONTROLLER_BUTTON_MAX;
constexpr int padRightTrigger = SDL_CONTROLLER_BUTTON_MAX + 1;
constexpr int padControlCount = SDL_CONTROLLER_BUTTON_MAX + 2;

enum class PadAction : uint8_t {
    none,
    key,            // the key is down while the control is
    shift,          // held, the other controls type their shifted keys
    nextLetter,     // types a letter: the one after the letter it typed just before, in its place
    previousLetter, // the same, backwards
    menu,           // opens the window's menu (and, in it, closes it)
};

struct PadBinding {
    PadAction action = PadAction::none;
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN; // for PadAction::key
};

struct PadMap {
    PadBinding alone[padControlCount];   // the control pressed by itself
    PadBinding shifted[padControlCount]; // pressed while a shift control is held
};

// The letters the letter dial goes through, in order (A to Z, then a space).
extern const char PadLetterRing[28];

PadMap defaultPadMap();

// SDL's name of a control ("a", "dpup", "leftshoulder", "lefttrigger"); "" for a number out of range.
const char* padControlName(int control);
// The controls every common controller has, in the order the settings file lists them.
std::span<const int> padCommonControls();
// What a binding types as the settings file writes it: an SDL key name, "none", "shift", "menu", ...
std::string padBindingText(const PadBinding& binding);

// A line of the settings file: "pad-CONTROL" sets what the control types alone, "pad-shift+CONTROL" what it
// types while a shift control is held. The value is an SDL key name (as in the shortcuts), none, shift,
// next-letter, previous-letter or menu; case does not matter. notPad for a key that is not a pad- line;
// badValue leaves the map as it was and gives the default's value in defaultValue.
enum class PadLine { notPad, set, badKey, badValue };
PadLine parsePadLine(const std::string& key, const std::string& value, PadMap* map,
                     std::string* defaultValue);

// The pad- lines of the settings file, with their comment: every button of a common controller and the
// triggers alone, and the shifted controls that type something.
std::string formatPadMap(const PadMap& map);
