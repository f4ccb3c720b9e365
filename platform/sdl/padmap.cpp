// The game controller's key map (see padmap.h).
#include "platform/sdl/padmap.h"
#include "platform/sdl/settings_words.h"

// Builds the default map from a game controller's controls to keys and actions, and translates
// maps to and from the lines of the settings file. A control is a plain number, an SDL button or
// one of two trigger numbers, and indexes both arrays of a PadMap: alone, and shifted for while a
// shift button is held. Reading and writing share their names, padControlName for the controls and
// ActionNames for the actions, so a name changed there changes in both directions. The ring has 26
// letters and a space, 28 characters with the terminator.
const char PadLetterRing[28] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ";

namespace {

// The scancode counts only together with PadAction::key; the other actions are stored with
// SDL_SCANCODE_UNKNOWN.
constexpr PadBinding key(SDL_Scancode scancode) {
    return {PadAction::key, scancode};
}

// The controls that every common controller has, in the order the settings file lists them.
constexpr int CommonControls[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    padLeftTrigger,
    padRightTrigger,
};

struct ActionName {
    PadAction action;
    const char* name;
};
// PadAction::key has no entry, since its text is the name of the key itself; parseBinding and
// padBindingText handle it apart from this table.
constexpr ActionName ActionNames[] = {{PadAction::none, "none"},
                                      {PadAction::shift, "shift"},
                                      {PadAction::nextLetter, "next-letter"},
                                      {PadAction::previousLetter, "previous-letter"},
                                      {PadAction::menu, "menu"}};

// Action words are tried before key names, so a word in ActionNames means the action. The binding
// is written only on success; a value that is neither leaves it as it was.
bool parseBinding(const std::string& value, PadBinding* binding) {
    std::string text = settingsWord(value);
    for (const ActionName& entry : ActionNames)
        if (text == entry.name) {
            *binding = {entry.action, SDL_SCANCODE_UNKNOWN};
            return true;
        }
    SDL_Scancode scancode = parseKeyName(value);
    if (scancode == SDL_SCANCODE_UNKNOWN) return false;
    *binding = key(scancode);
    return true;
}

// Searches by the names SDL gives, letter for letter, and returns -1 when none matches, which
// parsePadLine reports as a bad key.
int controlByName(const std::string& name) {
    for (int control = 0; control < padControlCount; ++control)
        if (name == padControlName(control)) return control;
    return -1;
}

} // namespace

// Alone, the buttons take the player through the menus: A confirms, B goes back, Start and Back are the
// main menu's S and C, the stick buttons its L and P, the triggers the options' - and +. The left
// shoulder held gives the digits (the d-pad clockwise from the top 1-4, A B X Y 5-8, Back 9, Start 0) and
// the main menu's H and I; the right shoulder types letters for a name. The guide button opens the
// window's menu, which no PC program sees.
PadMap defaultPadMap() {
    PadMap map;
    PadBinding* alone = map.alone;
    alone[SDL_CONTROLLER_BUTTON_A] = key(SDL_SCANCODE_RETURN);
    alone[SDL_CONTROLLER_BUTTON_B] = key(SDL_SCANCODE_ESCAPE);
    alone[SDL_CONTROLLER_BUTTON_X] = key(SDL_SCANCODE_BACKSPACE);
    alone[SDL_CONTROLLER_BUTTON_Y] = key(SDL_SCANCODE_Y);
    alone[SDL_CONTROLLER_BUTTON_BACK] = key(SDL_SCANCODE_C);
    alone[SDL_CONTROLLER_BUTTON_START] = key(SDL_SCANCODE_S);
    alone[SDL_CONTROLLER_BUTTON_GUIDE] = {PadAction::menu, SDL_SCANCODE_UNKNOWN};
    alone[SDL_CONTROLLER_BUTTON_LEFTSTICK] = key(SDL_SCANCODE_L);
    alone[SDL_CONTROLLER_BUTTON_RIGHTSTICK] = key(SDL_SCANCODE_P);
    alone[SDL_CONTROLLER_BUTTON_LEFTSHOULDER] = {PadAction::shift, SDL_SCANCODE_UNKNOWN};
    // With the left shoulder held the same button steps the other way (previousLetter below), so a
    // letter passed by can be reached again without going round the ring.
    alone[SDL_CONTROLLER_BUTTON_RIGHTSHOULDER] = {PadAction::nextLetter, SDL_SCANCODE_UNKNOWN};
    alone[SDL_CONTROLLER_BUTTON_DPAD_UP] = key(SDL_SCANCODE_UP);
    alone[SDL_CONTROLLER_BUTTON_DPAD_DOWN] = key(SDL_SCANCODE_DOWN);
    alone[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = key(SDL_SCANCODE_LEFT);
    alone[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] = key(SDL_SCANCODE_RIGHT);
    // A binding holds one scancode and no modifier; the keypad has plus as a key of its own, so
    // one press is enough.
    alone[padLeftTrigger] = key(SDL_SCANCODE_KP_MINUS);
    alone[padRightTrigger] = key(SDL_SCANCODE_KP_PLUS);
    PadBinding* shifted = map.shifted;
    shifted[SDL_CONTROLLER_BUTTON_DPAD_UP] = key(SDL_SCANCODE_1);
    shifted[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] = key(SDL_SCANCODE_2);
    shifted[SDL_CONTROLLER_BUTTON_DPAD_DOWN] = key(SDL_SCANCODE_3);
    shifted[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = key(SDL_SCANCODE_4);
    shifted[SDL_CONTROLLER_BUTTON_A] = key(SDL_SCANCODE_5);
    shifted[SDL_CONTROLLER_BUTTON_B] = key(SDL_SCANCODE_6);
    shifted[SDL_CONTROLLER_BUTTON_X] = key(SDL_SCANCODE_7);
    shifted[SDL_CONTROLLER_BUTTON_Y] = key(SDL_SCANCODE_8);
    shifted[SDL_CONTROLLER_BUTTON_BACK] = key(SDL_SCANCODE_9);
    shifted[SDL_CONTROLLER_BUTTON_START] = key(SDL_SCANCODE_0);
    shifted[SDL_CONTROLLER_BUTTON_LEFTSTICK] = key(SDL_SCANCODE_H);
    shifted[SDL_CONTROLLER_BUTTON_RIGHTSTICK] = key(SDL_SCANCODE_I);
    shifted[SDL_CONTROLLER_BUTTON_RIGHTSHOULDER] = {PadAction::previousLetter, SDL_SCANCODE_UNKNOWN};
    return map;
}

std::string padBindingText(const PadBinding& binding) {
    // Tested first because the table does not hold keys: without this line a key binding would
    // come out as "none".
    if (binding.action == PadAction::key) return formatKeyName(binding.key);
    for (const ActionName& entry : ActionNames)
        if (entry.action == binding.action) return entry.name;
    return "none";
}

std::span<const int> padCommonControls() {
    return CommonControls;
}

const char* padControlName(int control) {
    // Triggers are axes in SDL, not buttons, so their two numbers are caught before the code below
    // treats the number as a button.
    if (control == padLeftTrigger) return SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    if (control == padRightTrigger)
        return SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    if (control < 0 || control >= SDL_CONTROLLER_BUTTON_MAX) return "";
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(control));
    // SDL returns null for a button it cannot name. The callers compare the result with a
    // std::string or build one from it, and neither may be done with a null pointer.
    return name != nullptr ? name : "";
}

PadLine parsePadLine(const std::string& key, const std::string& value, PadMap* map,
                     std::string* defaultValue) {
    const std::string prefix = "pad-";
    const std::string shiftPrefix = "pad-shift+";
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    if (key.rfind(prefix, 0) != 0) return PadLine::notPad;
    // A key such as "pad-shift+a" begins with both prefixes, so the longer one decides how much is
    // cut off. It leaves "a" and picks the shifted array, while "pad-a" leaves the same name and
    // picks alone.
    bool shifted = key.rfind(shiftPrefix, 0) == 0;
    int control = controlByName(key.substr(shifted ? shiftPrefix.size() : prefix.size()));
    if (control < 0) return PadLine::badKey;
    PadBinding* binding = shifted ? &map->shifted[control] : &map->alone[control];
    if (!parseBinding(value, binding)) {
        // The default goes out only as text, through defaultValue. The map keeps the binding it
        // had before this line, which is the default only if the caller started from
        // defaultPadMap.
        PadMap defaults = defaultPadMap();
        *defaultValue = padBindingText(shifted ? defaults.shifted[control] : defaults.alone[control]);
        return PadLine::badValue;
    }
    return PadLine::set;
}

std::string formatPadMap(const PadMap& map) {
    std::string text =
        "# pad-BUTTON: what a game controller's button or trigger types: an SDL key name, none, shift "
        "(held,\n"
        "# the other buttons type their pad-shift+BUTTON keys), next-letter or previous-letter (a letter in\n"
        "# place of the one it typed just before), menu (the window's menu); button names as SDL gives them\n"
        "# (a, dpup, leftshoulder)\n";
    // Common controls are written even when bound to nothing: the line with "none" shows that the
    // button can be set, and when read it replaces a binding already in the map.
    for (int control : CommonControls)
        text +=
            std::string("pad-") + padControlName(control) + " = " + padBindingText(map.alone[control]) + "\n";
    // A control outside the common list gets a line only when something is bound to it, so the
    // file is not filled with buttons that few controllers have.
    for (int control = 0; control < padControlCount; ++control) {
        bool common = false;
        for (int listed : CommonControls)
            common = common || listed == control;
        if (!common && map.alone[control].action != PadAction::none)
            text += std::string("pad-") + padControlName(control) + " = " +
                    padBindingText(map.alone[control]) + "\n";
    }
    // These lines carry the longer prefix that parsePadLine looks for, which sends them back into
    // the shifted array.
    for (int control = 0; control < padControlCount; ++control)
        if (map.shifted[control].action != PadAction::none)
            text += std::string("pad-shift+") + padControlName(control) + " = " +
                    padBindingText(map.shifted[control]) + "\n";
    return text;
}
