// Game controllers as keys: each button and trigger of a game controller types what the pad map of the
// window settings gives it, as a key of the PC keyboard that is down while the button is. The same
// controllers stay the game port's sticks (gameport.cpp); this only adds their keys.
#include "platform/sdl/gamepad.h"
#include "platform/machine/machine.h"
#include "platform/pc/pc_keyboard.h"
#include "platform/sdl/clock.h"
#include "platform/sdl/input.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/menu.h"
#include "platform/sdl/video.h"

namespace {

// A trigger counts as pressed beyond half its travel, and as released again below a quarter.
constexpr int16_t triggerPressed = 16384;
constexpr int16_t triggerReleased = 8192;
constexpr int letterCount = static_cast<int>(sizeof PadLetterRing) - 1;

struct PadStick {
    SDL_JoystickID id = -1;
    int shiftsHeld = 0;                         // shift controls held on this controller
    SDL_Scancode pressed[padControlCount] = {}; // the key each control holds down
    bool down[padControlCount] = {};            // the controls held
};

struct PadState {
    PadStick sticks[4];
    // The letter the dial typed just before, or -1 when something else was typed since.
    int dialLetter = -1;
};

PadState pad;

void push(const KeyBytes& bytes) {
    if (pushPcKey(bytes)) inputDelivered = true;
}

void typeKey(uint8_t make) {
    push(pcKeyBytes(make, false, true));
    push(pcKeyBytes(make, false, false));
}

// The dial: a letter in place of the one it typed just before (Backspace first), or a first letter.
void typeLetter(int step) {
    int letter = 0;
    if (pad.dialLetter >= 0) {
        typeKey(scanBackspace);
        letter = (pad.dialLetter + step + letterCount) % letterCount;
    } else {
        letter = step > 0 ? 0 : letterCount - 2; // A, or Z going backwards
    }
    uint8_t make = 0;
    bool shifted = false;
    usLayoutKey(static_cast<uint8_t>(PadLetterRing[letter]), &make, &shifted);
    if (shifted) push(pcKeyBytes(scanLeftShift, false, true));
    typeKey(make);
    if (shifted) push(pcKeyBytes(scanLeftShift, false, false));
    pad.dialLetter = letter;
    ++keyPresses;
}

PadStick* stickOf(SDL_JoystickID id, bool add) {
    for (PadStick& stick : pad.sticks)
        if (stick.id == id) return &stick;
    if (!add) return nullptr;
    for (PadStick& stick : pad.sticks)
        if (stick.id < 0) {
            stick = PadStick{};
            stick.id = id;
            return &stick;
        }
    return nullptr;
}

void release(PadStick* stick, int control) {
    if (!stick->down[control]) return;
    stick->down[control] = false;
    if (stick->pressed[control] != SDL_SCANCODE_UNKNOWN) {
        push(scancodeKeyBytes(stick->pressed[control], false));
        stick->pressed[control] = SDL_SCANCODE_UNKNOWN;
    }
}

// A control while the menu is open: held and let go as ever (a shift still counts), but it types nothing;
// a press goes to the menu.
void controlInMenu(PadStick* stick, int control, bool pressed) {
    const PadMap& map = videoSettings().pad;
    const bool shift = map.alone[control].action == PadAction::shift;
    if (stick->down[control] == pressed) return;
    stick->down[control] = pressed;
    if (shift) stick->shiftsHeld += pressed ? 1 : -1;
    if (!pressed || shift) return;
    const PadBinding& binding = stick->shiftsHeld > 0 ? map.shifted[control] : map.alone[control];
    menuPadButton(control, binding.action == PadAction::menu);
}

} // namespace

void padControl(SDL_JoystickID id, int control, bool pressed) {
    if (control < 0 || control >= padControlCount) return;
    PadStick* stick = stickOf(id, pressed);
    if (stick == nullptr) return;
    if (menuIsOpen()) {
        controlInMenu(stick, control, pressed);
        return;
    }
    if (!pressed) {
        const PadBinding& alone = videoSettings().pad.alone[control];
        if (alone.action == PadAction::shift && stick->down[control]) --stick->shiftsHeld;
        release(stick, control);
        return;
    }
    if (stick->down[control]) return;
    stick->down[control] = true;
    const PadMap& map = videoSettings().pad;
    // A shift control is one alone; held, every other control takes its shifted binding.
    if (map.alone[control].action == PadAction::shift) {
        ++stick->shiftsHeld;
        return;
    }
    const PadBinding& binding = stick->shiftsHeld > 0 ? map.shifted[control] : map.alone[control];
    switch (binding.action) {
    case PadAction::key: {
        KeyBytes bytes = scancodeKeyBytes(binding.key, true);
        if (bytes.count == 0) return;
        padDialEnd();
        push(bytes);
        stick->pressed[control] = binding.key;
        ++keyPresses;
        return;
    }
    case PadAction::nextLetter:
        typeLetter(1);
        return;
    case PadAction::previousLetter:
        typeLetter(-1);
        return;
    case PadAction::menu:
        inputOpenMenu();
        return;
    case PadAction::none:
    case PadAction::shift:
        return;
    }
}

void padTrigger(SDL_JoystickID id, int axis, int16_t value) {
    int control = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT    ? padLeftTrigger
                  : axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? padRightTrigger
                                                             : -1;
    if (control < 0) return;
    PadStick* stick = stickOf(id, false);
    bool down = stick != nullptr && stick->down[control];
    if (!down && value >= triggerPressed) padControl(id, control, true);
    if (down && value < triggerReleased) padControl(id, control, false);
}

void padStickRemoved(SDL_JoystickID id) {
    PadStick* stick = stickOf(id, false);
    if (stick == nullptr) return;
    for (int control = 0; control < padControlCount; ++control)
        release(stick, control);
    *stick = PadStick{};
}

void padDialEnd() {
    pad.dialLetter = -1;
}

void padMenuOpened() {
    for (PadStick& stick : pad.sticks) {
        if (stick.id < 0) continue;
        for (int control = 0; control < padControlCount; ++control) {
            if (stick.pressed[control] == SDL_SCANCODE_UNKNOWN) continue;
            push(scancodeKeyBytes(stick.pressed[control], false));
            stick.pressed[control] = SDL_SCANCODE_UNKNOWN;
        }
    }
    padDialEnd();
}
