// Joysticks and game controllers as the PC game port: up to two sticks, each with two axes and two
// buttons. Sticks are opened as SDL reports them (attached ones are reported as added at start).
#include "platform/sdl/gameport.h"
#include "platform/machine/machine.h"
#include "platform/sdl/clock.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps up to two opened SDL sticks in slots and reports them to the machine's game port as four
// axis counts and a button mask. SDL's added and removed events, carried in by the input code,
// fill and empty the slots; gamePortUpdate then reads the current state of both slots and passes
// it on only if it differs from the last report or the caller forces it. A slot is in use exactly
// when its id is not negative. For a game controller the joystick pointer is borrowed from the
// controller handle, so only the controller is closed.
struct GamePortStick {
    SDL_JoystickID id; // -1: none
    SDL_GameController* controller;
    SDL_Joystick* joystick;
};

struct GamePortState {
    GamePortStick sticks[2] = {{-1, nullptr, nullptr}, {-1, nullptr, nullptr}};
    // What the machine's game port was last told.
    bool shownPresent = false;
    uint32_t shownCounts[4] = {};
    uint8_t shownButtons = 0;
    bool started = false;      // SDL's joystick and game-controller subsystem is up
    uint8_t heldBack = 0;      // buttons held since the window's menu: released for the port until let go
    bool holdBackNext = false; // the next update holds back the buttons held then
};

GamePortState port;

// An SDL axis position (-32768 to 32767) as the game port's one-shot time.
uint32_t axisCount(int16_t position) {
    // Shifts the signed range to a fraction from 0 to 1: -32768 gives 0, 32767 gives 1, and a
    // centred 0 gives 32768 / 65535, just over one half.
    return gamePortAxisCount((static_cast<int32_t>(position) + 32768) / 65535.0);
}

void closeStick(GamePortStick* stick) {
    if (stick->controller != nullptr) {
        SDL_GameControllerClose(stick->controller);
    } else if (stick->joystick != nullptr) {
        SDL_JoystickClose(stick->joystick);
    }
    *stick = {-1, nullptr, nullptr};
}

} // namespace

void gamePortStart() {
    // A second call does nothing until gamePortCloseAll clears the flag, so callers need not know
    // whether the sticks are already up.
    if (port.started) return;
    port.started = true;
    // SDL then reports the sticks already attached as added devices.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "kor: no joysticks: %s\n", SDL_GetError());
}

bool gamePortAnyStick() {
    return port.sticks[0].id >= 0 || port.sticks[1].id >= 0;
}

void gamePortUpdate(bool force) {
    uint32_t counts[4] = {};
    uint8_t buttons = 0;
    for (int i = 0; i < 2; ++i) {
        const GamePortStick& stick = port.sticks[i];
        if (stick.id < 0) continue;
        bool first = false;
        bool second = false;
        if (stick.controller != nullptr) {
            counts[2 * i] = axisCount(SDL_GameControllerGetAxis(stick.controller, SDL_CONTROLLER_AXIS_LEFTX));
            counts[2 * i + 1] =
                axisCount(SDL_GameControllerGetAxis(stick.controller, SDL_CONTROLLER_AXIS_LEFTY));
            first = SDL_GameControllerGetButton(stick.controller, SDL_CONTROLLER_BUTTON_A) != 0;
            second = SDL_GameControllerGetButton(stick.controller, SDL_CONTROLLER_BUTTON_B) != 0;
        } else {
            int axes = SDL_JoystickNumAxes(stick.joystick);
            int buttonCount = SDL_JoystickNumButtons(stick.joystick);
            if (axes > 0) counts[2 * i] = axisCount(SDL_JoystickGetAxis(stick.joystick, 0));
            if (axes > 1) counts[2 * i + 1] = axisCount(SDL_JoystickGetAxis(stick.joystick, 1));
            first = buttonCount > 0 && SDL_JoystickGetButton(stick.joystick, 0) != 0;
            second = buttonCount > 1 && SDL_JoystickGetButton(stick.joystick, 1) != 0;
        }
        if (first) buttons |= static_cast<uint8_t>(1 << (2 * i));
        if (second) buttons |= static_cast<uint8_t>(2 << (2 * i));
    }
    if (port.holdBackNext) port.heldBack = buttons;
    port.holdBackNext = false;
    port.heldBack &= buttons;
    buttons &= static_cast<uint8_t>(~port.heldBack);
    bool present = gamePortAnyStick();
    if (!force && present == port.shownPresent && buttons == port.shownButtons &&
        std::memcmp(counts, port.shownCounts, sizeof counts) == 0)
        return;
    port.shownPresent = present;
    port.shownButtons = buttons;
    std::memcpy(port.shownCounts, counts, sizeof counts);
    gamePortSet(present, counts, buttons);
    inputDelivered = true;
}

void gamePortStickAdded(int deviceIndex) {
    // The device index serves only for opening; later events name the stick by its instance id, so
    // that is what the slot keeps.
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    GamePortStick* sticks = port.sticks;
    if (id < 0 || sticks[0].id == id || sticks[1].id == id) return;
    GamePortStick* slot = sticks[0].id < 0 ? &sticks[0] : sticks[1].id < 0 ? &sticks[1] : nullptr;
    if (slot == nullptr) return; // the game port takes two sticks
    if (SDL_IsGameController(deviceIndex)) {
        slot->controller = SDL_GameControllerOpen(deviceIndex);
        if (slot->controller != nullptr) slot->joystick = SDL_GameControllerGetJoystick(slot->controller);
    } else {
        slot->joystick = SDL_JoystickOpen(deviceIndex);
    }
    if (slot->joystick == nullptr) {
        *slot = {-1, nullptr, nullptr};
        return;
    }
    // Set only after the open succeeded, because the id is what marks the slot as taken.
    slot->id = id;
    gamePortUpdate(false);
}

void gamePortStickRemoved(SDL_JoystickID id) {
    // The other stick keeps its slot, and with it its axis entries and button bits.
    for (GamePortStick& stick : port.sticks)
        if (stick.id == id) closeStick(&stick);
    gamePortUpdate(false);
}

void gamePortHoldPressedButtons() {
    port.holdBackNext = true;
}

void gamePortCloseAll() {
    for (GamePortStick& stick : port.sticks)
        closeStick(&stick);
    // With both slots empty, this reports no stick, zero counts and no buttons.
    if (port.shownPresent) gamePortUpdate(true);
    port.started = false; // SDL_Quit follows
}
