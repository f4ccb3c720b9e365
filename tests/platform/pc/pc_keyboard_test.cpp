// The PC keyboard module: the bytes keys send and the US layout both ways.
#include "platform/pc/pc_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Only the first count bytes are copied, so bytes past them take no part in a comparison, and a
// key that sends nothing gives an empty vector.
Bytes bytesOf(const KeyBytes& keyBytes) {
    return Bytes(keyBytes.bytes, keyBytes.bytes + keyBytes.count);
}

// A plain function pointer can hold printScreenBytes and pauseBytes directly or a lambda without
// captures, which is why each lambda spells out its own scan code and extended flag.
struct SentCase {
    const char* name;
    KeyBytes (*send)(bool pressed);
    Bytes make;
    Bytes release;
};

// A release is the make code with bit 7 set: 0x1E | 0x80 = 0x9E. Extended keys put 0xE0 before
// both. Print Screen releases its two codes in reverse, 0x37 before 0x2A, and Pause sends its
// release codes 0x9D and 0xC5 while being pressed, so its release is empty.
const SentCase SentCases[] = {
    {"a", [](bool pressed) { return pcKeyBytes(0x1E, false, pressed); }, {0x1E}, {0x9E}},
    {"gray up", [](bool pressed) { return pcKeyBytes(scanUp, true, pressed); }, {0xE0, 0x48}, {0xE0, 0xC8}},
    {"right ctrl",
     [](bool pressed) { return pcKeyBytes(scanCtrl, true, pressed); },
     {0xE0, 0x1D},
     {0xE0, 0x9D}},
    {"printscreen", printScreenBytes, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
    {"pause", pauseBytes, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
};

TEST(PcKeyboard, KeysSendTheirMakeAndBreakBytes) {
    for (const SentCase& c : SentCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytesOf(c.send(true)), c.make);
        EXPECT_EQ(bytesOf(c.send(false)), c.release);
    }
}

TEST(PcKeyboard, EveryTypedCharacterComesBackFromItsKey) {
    std::string typed = "\x1b\b\t\r";
    for (int c = 0x20; c <= 0x7E; ++c)
        typed += static_cast<char>(c);
    for (char c : typed) {
        SCOPED_TRACE(static_cast<int>(c));
        uint8_t make = 0;
        bool shifted = false;
        ASSERT_TRUE(usLayoutKey(static_cast<uint8_t>(c), &make, &shifted));
        EXPECT_EQ(usLayoutCharacter(make, shifted), static_cast<uint8_t>(c));
        // asciiScanCode gives 0 for '\r', as the layout test below expects, so control characters
        // are checked through usLayoutKey and usLayoutCharacter alone.
        if (c >= 0x20) {
            EXPECT_EQ(asciiScanCode(static_cast<uint8_t>(c)), make);
        }
    }
}

struct LayoutCase {
    char character;
    uint8_t make;
    bool shifted;
};

// Keys whose place a plain search might get wrong: the shifted digits, the punctuation pairs, and '*',
// which the keypad gives too but which is typed with Shift+8.
const LayoutCase LayoutCases[] = {
    {'a', 0x1E, false},      {'A', 0x1E, true},        {'1', 0x02, false},       {'!', 0x02, true},
    {'0', 0x0B, false},      {')', 0x0B, true},        {'*', 0x09, true},        {'`', 0x29, false},
    {'~', 0x29, true},       {'\\', 0x2B, false},      {'|', 0x2B, true},        {'"', 0x28, true},
    {' ', scanSpace, false}, {'\r', scanEnter, false}, {'\x1b', scanEsc, false},
};

TEST(PcKeyboard, UsLayoutPlacesCharactersOnTheirKeys) {
    for (const LayoutCase& c : LayoutCases) {
        SCOPED_TRACE(std::string(1, c.character));
        uint8_t make = 0;
        bool shifted = false;
        ASSERT_TRUE(usLayoutKey(static_cast<uint8_t>(c.character), &make, &shifted));
        EXPECT_EQ(make, c.make);
        EXPECT_EQ(shifted, c.shifted);
    }
    uint8_t make = 0;
    bool shifted = false;
    // NUL, DEL and codes above ASCII have no key; the false result is the only sign of it checked
    // here.
    EXPECT_FALSE(usLayoutKey(0, &make, &shifted));
    EXPECT_FALSE(usLayoutKey(0x7F, &make, &shifted));
    EXPECT_FALSE(usLayoutKey(0x84, &make, &shifted));
    EXPECT_EQ(asciiScanCode('\r'), 0); // a control character is no ASCII key of its own
    EXPECT_EQ(usKeypadCharacter(scanHome), '7');
    EXPECT_EQ(usKeypadCharacter(scanDelete), '.');
    // A character of 0 means the key types nothing.
    EXPECT_EQ(usKeypadCharacter(scanNumLock), 0);
    EXPECT_EQ(usLayoutCharacter(scanLeftShift, false), 0);
    EXPECT_EQ(usLayoutCharacter(scanF1, false), 0);
}

} // namespace
