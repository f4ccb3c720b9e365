// Window events: keys go to the keyboard controller as PC scan codes (with the character the player's
// layout typed), the window's close becomes an orderly end, exposure repaints, sticks go to the game port.
//
// A key already held when the window takes the keyboard (held across the hand-over to the game and back,
// or since the command that started the program) types nothing until it is released and pressed again.
// An X server repeats a held key by itself, and to SDL the first repeat that reaches the new window is a
// fresh press: Enter held at the game's last prompt would end the name entry that follows the hand-over.
// The X server says which keys are down as the window gets the focus (KeymapNotify, sent together with
// the FocusIn, so no later press is mistaken for one); the raw X events reach the desktop (x11.cpp) as
// SDL's window manager events, each just before the SDL event it makes.
//
// While the window's menu is open (menu.h), keys and the mouse go to the menu instead, and no key worked
// in the menu reaches the program afterwards: neither its repeats nor its release.
#include "platform/sdl/input.h"

#include "platform/machine/machine.h"
#include "platform/pc/cp437.h"
#include "platform/sdl/clock.h"
#include "platform/sdl/desktop.h"
#include "platform/sdl/gamepad.h"
#include "platform/sdl/gameport.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/menu.h"
#include "platform/sdl/video.h"

namespace {

struct InputState {
    // Keys whose press the program never saw, or whose release it was already given: their next
    // release is not passed on.
    bool swallowRelease[SDL_NUM_SCANCODES] = {};
    // Keys the program was given the press of and not yet the release.
    bool down[SDL_NUM_SCANCODES] = {};
    // Keys held since before the window took the keyboard: neither their presses, their repeats nor their
    // release reach the program.
    bool heldFromBefore[SDL_NUM_SCANCODES] = {};
    // The raw key press just taken was of a key held as the window got the focus: the SDL key press that
    // follows is theirs.
    bool pressHeldAtFocus = false;
    // Keys pressed while the window's menu is open and not yet released.
    bool heldInMenu[SDL_NUM_SCANCODES] = {};
};

InputState input;

// An event as the batch holds it: for a key press, whether it comes from a key held at the focus.
struct Polled {
    SDL_Event event;
    bool pressHeldAtFocus;
};

// Takes what a polled event says of itself; false for a raw event, which the batch does not keep.
bool takePolled(const SDL_Event& event, Polled* polled) {
    if (event.type == SDL_SYSWMEVENT) {
        input.pressHeldAtFocus = desktopTakeRawEvent(event.syswm.msg);
        return false;
    }
    polled->event = event;
    polled->pressHeldAtFocus = event.type == SDL_KEYDOWN && input.pressHeldAtFocus;
    input.pressHeldAtFocus = false;
    return true;
}

// The modifier keys of a shortcut, left and right, with their scancodes.
struct ModifierKeys {
    uint8_t modifier;
    SDL_Scancode left;
    SDL_Scancode right;
};
constexpr ModifierKeys modifierKeys[] = {
    {shortcutCtrl, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL},
    {shortcutAlt, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT},
    {shortcutShift, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT},
};

bool matches(const Shortcut& shortcut, const SDL_KeyboardEvent& key) {
    if (key.keysym.scancode != shortcut.key) return false;
    uint16_t mod = key.keysym.mod;
    uint8_t held =
        static_cast<uint8_t>(((mod & KMOD_CTRL) ? shortcutCtrl : 0) | ((mod & KMOD_ALT) ? shortcutAlt : 0) |
                             ((mod & KMOD_SHIFT) ? shortcutShift : 0));
    return held == shortcut.modifiers;
}

void pushScancode(SDL_Scancode scancode, bool pressed, uint8_t character);

// A window shortcut took the key: the program gets the release of the shortcut's modifiers it saw
// pressed, so none sticks, and neither the key nor those modifiers' own later releases.
void takeShortcutKey(const Shortcut& shortcut, SDL_Scancode key) {
    input.swallowRelease[key] = true;
    const Uint8* state = SDL_GetKeyboardState(nullptr);
    for (const ModifierKeys& keys : modifierKeys) {
        if ((shortcut.modifiers & keys.modifier) == 0) continue;
        for (SDL_Scancode side : {keys.left, keys.right}) {
            if (state[side] == 0 || input.swallowRelease[side]) continue;
            pushScancode(side, false, 0);
            input.swallowRelease[side] = true;
        }
    }
}

// Alt+Enter (fullscreen), Ctrl+F5 (screenshot) and Ctrl+F1 (the menu) by default; true when the key was
// one of them.
bool takeShortcut(const SDL_KeyboardEvent& key) {
    const WindowSettings& settings = videoSettings();
    const Shortcut* taken = nullptr;
    for (const Shortcut* shortcut : {&settings.fullscreenKey, &settings.screenshotKey, &settings.menuKey})
        if (taken == nullptr && matches(*shortcut, key)) taken = shortcut;
    if (taken == nullptr) return false;
    takeShortcutKey(*taken, key.keysym.scancode);
    if (key.repeat != 0) return true; // held down: once is enough
    if (taken == &settings.fullscreenKey) {
        videoToggleFullscreen();
    } else if (taken == &settings.screenshotKey) {
        videoScreenshot();
    } else {
        inputOpenMenu();
    }
    return true;
}

void pushScancode(SDL_Scancode scancode, bool pressed, uint8_t character) {
    input.down[scancode] = pressed;
    if (pushPcKey(scancodeKeyBytes(scancode, pressed), character)) inputDelivered = true;
}

// Keys whose text (if SDL sends any) is not a character for the BIOS: the BIOS table decides.
bool isControlKey(SDL_Scancode scancode) {
    const PcKey* key = scancodePcKey(scancode);
    return key != nullptr && pcKeyTakesNoText(*key);
}

void handleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        endAsInput();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        videoWindowResized();
        break;
    case SDL_WINDOWEVENT_SHOWN:
        // The first run's questions in the window take a controller's buttons too; in graphics mode the
        // sticks come up after the first frame instead.
        if (windowShows() == Shows::text) gamePortStart();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
        videoRedraw();
        break;
    default:
        break;
    }
}

// An event while the window's menu is open: keys, the pointer and the mouse's buttons go to the menu and
// never to the program; true when it was one of those.
bool takenByMenu(const Polled* events, int count, int* i) {
    const SDL_Event& event = events[*i].event;
    switch (event.type) {
    case SDL_KEYDOWN: {
        const SDL_Scancode scancode = event.key.keysym.scancode;
        if (*i + 1 < count && events[*i + 1].event.type == SDL_TEXTINPUT) ++*i; // the text it typed
        input.heldInMenu[scancode] = true;
        // The window's own combinations keep working over the menu; its key closes it.
        const WindowSettings& settings = videoSettings();
        const bool once = event.key.repeat == 0;
        if (matches(settings.menuKey, event.key)) {
            if (once) menuClose();
        } else if (matches(settings.fullscreenKey, event.key)) {
            if (once) videoToggleFullscreen();
        } else if (matches(settings.screenshotKey, event.key)) {
            if (once) videoScreenshot();
        } else {
            menuKeyDown(event.key);
        }
        return true;
    }
    case SDL_KEYUP: {
        // A key let go in the menu was released as far as the program knows already (or never pressed).
        const SDL_Scancode scancode = event.key.keysym.scancode;
        input.heldInMenu[scancode] = false;
        input.swallowRelease[scancode] = false;
        input.heldFromBefore[scancode] = false;
        return true;
    }
    case SDL_TEXTINPUT:
        return true;
    case SDL_MOUSEMOTION:
        menuMouseMoved(event.motion.x, event.motion.y);
        return true;
    case SDL_MOUSEBUTTONDOWN:
        menuMouseButton(event.button.x, event.button.y, event.button.button);
        return true;
    default:
        return false;
    }
}

// Handles a batch of events taken together, so that a key press meets the text it typed: SDL sends the
// SDL_TEXTINPUT of a key right after its SDL_KEYDOWN.
void handleEvents(const Polled* events, int count) {
    bool sticksMoved = false;
    for (int i = 0; i < count; ++i) {
        if (menuIsOpen() && takenByMenu(events, count, &i)) continue;
        const SDL_Event& event = events[i].event;
        switch (event.type) {
        case SDL_QUIT:
            endAsInput();
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN: {
            SDL_Scancode scancode = event.key.keysym.scancode;
            // A key the program holds already is only being repeated, whatever the X server said.
            if (events[i].pressHeldAtFocus && !input.down[scancode]) input.heldFromBefore[scancode] = true;
            uint8_t character = 0;
            bool typed = i + 1 < count && events[i + 1].event.type == SDL_TEXTINPUT;
            if (typed && !isControlKey(scancode)) character = cp437FromUtf8(events[i + 1].event.text.text);
            if (typed) ++i;
            if (input.heldFromBefore[scancode]) break;
            if (takeShortcut(event.key)) break;
            input.swallowRelease[scancode] = false;
            padDialEnd();
            pushScancode(scancode, true, character);
            // Shift, Ctrl, Alt and the logo keys alone are no answer to "press a key".
            if (scancode < SDL_SCANCODE_LCTRL || scancode > SDL_SCANCODE_RGUI) ++keyPresses;
            break;
        }
        case SDL_KEYUP: {
            SDL_Scancode scancode = event.key.keysym.scancode;
            if (input.heldFromBefore[scancode]) {
                input.heldFromBefore[scancode] = false;
                break;
            }
            if (input.swallowRelease[scancode]) {
                input.swallowRelease[scancode] = false;
                break;
            }
            pushScancode(scancode, false, 0);
            break;
        }
        case SDL_MOUSEMOTION:
            videoMouseMoved(event.motion.x, event.motion.y);
            break;
        case SDL_JOYDEVICEADDED:
            gamePortStickAdded(event.jdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            padStickRemoved(event.jdevice.which);
            gamePortStickRemoved(event.jdevice.which);
            break;
        case SDL_CONTROLLERAXISMOTION:
            padTrigger(event.caxis.which, event.caxis.axis, event.caxis.value);
            sticksMoved = true;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            padControl(event.cbutton.which, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
            sticksMoved = true;
            break;
        case SDL_JOYAXISMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        case SDL_JOYHATMOTION:
            sticksMoved = true;
            break;
        default:
            break;
        }
    }
    // The game port keeps what the program last saw while the menu is open.
    if (sticksMoved && !menuIsOpen()) gamePortUpdate(false);
}

void pumpEvents(const SDL_Event* first) {
    constexpr int batchSize = 64;
    Polled events[batchSize];
    int count = 0;
    if (first != nullptr && takePolled(*first, &events[count])) ++count;
    for (;;) {
        SDL_Event event;
        while (count < batchSize && SDL_PollEvent(&event) != 0)
            if (takePolled(event, &events[count])) ++count;
        if (count == 0) return;
        // Keep a key press that ends the batch together with the text that follows it.
        int handled = count;
        if (count == batchSize && events[count - 1].event.type == SDL_KEYDOWN) --handled;
        handleEvents(events, handled);
        int kept = count - handled;
        if (kept > 0) events[0] = events[handled];
        if (count < batchSize) return;
        count = kept;
    }
}

} // namespace

void inputPumpEvents(const SDL_Event* first) {
    pumpEvents(first);
    menuRunIfOpen();
}

void inputOpenMenu() {
    if (menuIsOpen() || !windowOpen()) return;
    // A key held on through the menu then types nothing until it is pressed anew, as one held when the
    // window takes the keyboard.
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        if (!input.down[scancode] || input.swallowRelease[scancode]) continue;
        pushScancode(static_cast<SDL_Scancode>(scancode), false, 0);
        input.heldFromBefore[scancode] = true;
    }
    padMenuOpened();
    menuOpen();
}

void inputMenuClosed() {
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        if (!input.heldInMenu[scancode]) continue;
        input.heldInMenu[scancode] = false;
        input.heldFromBefore[scancode] = true;
    }
    gamePortHoldPressedButtons();
    gamePortUpdate(false);
}
