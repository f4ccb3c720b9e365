// Window events: keys go to the keyboard controller as PC scan codes (with the character the player's
// layout typed), the window's close becomes an orderly end, exposure repaints, sticks go to the game port.
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/keymap.h"

namespace {

void pushKey(const KeyBytes& keyBytes, uint8_t character) {
    for (int i = 0; i < keyBytes.count; ++i)
        keyboardControllerPush(keyBytes.bytes[i], i == keyBytes.count - 1 ? character : 0);
    if (keyBytes.count > 0) inputDelivered = true;
}

// Keys whose text (if SDL sends any) is not a character for the BIOS: the BIOS table decides.
bool isControlKey(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_TAB:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
        return true;
    default:
        return false;
    }
}

void handleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        orderlyEnd();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
        videoRedraw();
        break;
    default:
        break;
    }
}

// Handles a batch of events taken together, so that a key press meets the text it typed: SDL sends the
// SDL_TEXTINPUT of a key right after its SDL_KEYDOWN.
void handleEvents(SDL_Event* events, int count) {
    bool sticksMoved = false;
    for (int i = 0; i < count; ++i) {
        const SDL_Event& event = events[i];
        switch (event.type) {
        case SDL_QUIT:
            orderlyEnd();
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN: {
            SDL_Scancode scancode = event.key.keysym.scancode;
            uint8_t character = 0;
            if (i + 1 < count && events[i + 1].type == SDL_TEXTINPUT) {
                if (!isControlKey(scancode)) character = cp437FromUtf8(events[i + 1].text.text);
                ++i;
            }
            pushKey(scancodeKeyBytes(scancode, true), character);
            break;
        }
        case SDL_KEYUP:
            pushKey(scancodeKeyBytes(event.key.keysym.scancode, false), 0);
            break;
        case SDL_JOYDEVICEADDED:
            gamePortStickAdded(event.jdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            gamePortStickRemoved(event.jdevice.which);
            break;
        case SDL_JOYAXISMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        case SDL_JOYHATMOTION:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            sticksMoved = true;
            break;
        default:
            break;
        }
    }
    if (sticksMoved) gamePortUpdate(false);
}

} // namespace

void inputPumpEvents(const SDL_Event* first) {
    constexpr int batchSize = 64;
    SDL_Event events[batchSize];
    int count = 0;
    if (first != nullptr) events[count++] = *first;
    for (;;) {
        while (count < batchSize && SDL_PollEvent(&events[count]) != 0)
            ++count;
        if (count == 0) return;
        // Keep a key press that ends the batch together with the text that follows it.
        int handled = count;
        if (count == batchSize && events[count - 1].type == SDL_KEYDOWN) --handled;
        handleEvents(events, handled);
        int kept = count - handled;
        if (kept > 0) events[0] = events[handled];
        if (count < batchSize) return;
        count = kept;
    }
}
