// The game controller's key map: its pad- lines in the window settings file, and that the defaults type
// every key the front-end's screens read (checked through the machine's own BIOS translation).
#include "platform/bios.h"
#include "platform/machine/machine.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/padmap.h"
#include "platform/sdl/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PadLineCase {
    const char* text;
    size_t warnings;
    int control;
    bool shifted;
    PadBinding expected;
};

const PadLineCase padLineCases[] = {
    {"pad-a = space\n", 0, SDL_CONTROLLER_BUTTON_A, false, {PadAction::key, SDL_SCANCODE_SPACE}},
    {"PAD-X = Next-Letter\n",
     0,
     SDL_CONTROLLER_BUTTON_X,
     false,
     {PadAction::nextLetter, SDL_SCANCODE_UNKNOWN}},
    {"pad-shift+dpup = F1\n", 0, SDL_CONTROLLER_BUTTON_DPAD_UP, true, {PadAction::key, SDL_SCANCODE_F1}},
    {"pad-righttrigger = keypad 9\n", 0, padRightTrigger, false, {PadAction::key, SDL_SCANCODE_KP_9}},
    {"pad-misc1 = enter\n", 0, SDL_CONTROLLER_BUTTON_MISC1, false, {PadAction::key, SDL_SCANCODE_RETURN}},
    {"pad-start = none\n", 0, SDL_CONTROLLER_BUTTON_START, false, {PadAction::none, SDL_SCANCODE_UNKNOWN}},
    {"pad-start = Menu\n", 0, SDL_CONTROLLER_BUTTON_START, false, {PadAction::menu, SDL_SCANCODE_UNKNOWN}},
    {"pad-guide = none\n", 0, SDL_CONTROLLER_BUTTON_GUIDE, false, {PadAction::none, SDL_SCANCODE_UNKNOWN}},
    // A bad value warns once and keeps the default; an unknown control is an unknown setting.
    {"pad-b = nokey\n", 1, SDL_CONTROLLER_BUTTON_B, false, {PadAction::key, SDL_SCANCODE_ESCAPE}},
    {"pad-shift+a = \n", 1, SDL_CONTROLLER_BUTTON_A, true, {PadAction::key, SDL_SCANCODE_5}},
    {"pad-trigger = a\npad-shift+ = a\n",
     2,
     SDL_CONTROLLER_BUTTON_A,
     false,
     {PadAction::key, SDL_SCANCODE_RETURN}},
};

TEST(PadMap, SettingsLinesSetOneControlOrWarnOnce) {
    for (const PadLineCase& c : padLineCases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> warnings;
        WindowSettings settings = parseWindowSettings(c.text, &warnings);
        EXPECT_EQ(warnings.size(), c.warnings);
        const PadBinding& binding =
            c.shifted ? settings.pad.shifted[c.control] : settings.pad.alone[c.control];
        EXPECT_EQ(binding.action, c.expected.action);
        EXPECT_EQ(binding.key, c.expected.key);
        // What is written reads back the same.
        std::vector<std::string> again;
        std::string written = formatWindowSettings(settings);
        EXPECT_EQ(formatWindowSettings(parseWindowSettings(written, &again)), written);
        EXPECT_TRUE(again.empty());
    }
    std::vector<std::string> warnings;
    parseWindowSettings("pad-b = nokey\n", &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("using escape"), std::string::npos) << warnings[0];
}

// The character the BIOS gives for a key pressed alone.
int biosCharacter(SDL_Scancode key) {
    for (bool pressed : {true, false}) {
        KeyBytes bytes = scancodeKeyBytes(key, pressed);
        for (int i = 0; i < bytes.count; ++i)
            keyboardControllerPush(bytes.bytes[i]);
    }
    machineDeliverInterrupts();
    if (peekWord(biosDataSegment, bdaKeyBufferHead) == peekWord(biosDataSegment, bdaKeyBufferTail)) return -1;
    return biosReadKey() & 0xFF;
}

TEST(PadMap, TheDefaultsTypeEveryKeyTheScreensRead) {
    // The main menu's letters, yes, the options' and dialogs' digits, + and -, Enter, Esc and Backspace.
    const std::string needed = std::string("slphicy0123456789+-") + "\r\x1b\b";
    PadMap map = defaultPadMap();
    bool shiftControl = false;
    bool dial = false;
    std::string typed;
    for (int control = 0; control < padControlCount; ++control) {
        for (const PadBinding* binding : {&map.alone[control], &map.shifted[control]}) {
            if (binding->action == PadAction::key) typed += static_cast<char>(biosCharacter(binding->key));
            dial = dial || binding->action == PadAction::nextLetter;
        }
        shiftControl = shiftControl || map.alone[control].action == PadAction::shift;
    }
    for (char c : needed)
        EXPECT_NE(typed.find(c), std::string::npos) << "no control types " << static_cast<int>(c);
    EXPECT_TRUE(shiftControl) << "the shifted keys need a shift control";
    // A controller alone reaches the window's menu: by its guide button.
    EXPECT_EQ(map.alone[SDL_CONTROLLER_BUTTON_GUIDE].action, PadAction::menu);
    // The letter dial starts at A: the accept question's answer, and every letter of a name.
    EXPECT_TRUE(dial);
    EXPECT_EQ(PadLetterRing[0], 'A');
}

} // namespace
