// Key translations of the SDL backend: SDL scancodes to set-1 bytes, the US layout, code page 437.
#include "platform/sdl/keymap.h"

#include "platform/pc/cp437.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the key's bytes into a vector, so that a whole sequence is compared at once and printed
// when it differs. Just the first count bytes are taken: a key that sends nothing gives an empty
// vector, and the tests below read that as "no such key".
Bytes sent(SDL_Scancode scancode, bool pressed) {
    KeyBytes keyBytes = scancodeKeyBytes(scancode, pressed);
    return Bytes(keyBytes.bytes, keyBytes.bytes + keyBytes.count);
}

// The bytes expected as a key goes down and as it goes up. An empty release beside a filled make
// is a key that is silent as it goes up (Pause); both empty is a scancode without a key (F13).
struct ScancodeCase {
    SDL_Scancode scancode;
    Bytes make;
    Bytes release;
};

// An ordinary key goes up with its last byte plus 80h: A is 1E, then 9E; Up is E0 48, then E0 C8.
// PrintScreen and Pause break that rule, and the whole-table test skips them, so their rows here
// are what pins their bytes.
const ScancodeCase ScancodeCases[] = {
    {SDL_SCANCODE_A, {0x1E}, {0x9E}},
    {SDL_SCANCODE_Q, {0x10}, {0x90}},
    {SDL_SCANCODE_Z, {0x2C}, {0xAC}},
    {SDL_SCANCODE_M, {0x32}, {0xB2}},
    {SDL_SCANCODE_1, {0x02}, {0x82}},
    {SDL_SCANCODE_0, {0x0B}, {0x8B}},
    {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
    {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
    {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
    {SDL_SCANCODE_GRAVE, {0x29}, {0xA9}},
    {SDL_SCANCODE_BACKSLASH, {0x2B}, {0xAB}},
    {SDL_SCANCODE_NONUSHASH, {0x2B}, {0xAB}},
    {SDL_SCANCODE_NONUSBACKSLASH, {0x56}, {0xD6}},
    {SDL_SCANCODE_F1, {0x3B}, {0xBB}},
    {SDL_SCANCODE_F10, {0x44}, {0xC4}},
    {SDL_SCANCODE_F11, {0x57}, {0xD7}},
    {SDL_SCANCODE_F12, {0x58}, {0xD8}},
    {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
    {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
    {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
    {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
    {SDL_SCANCODE_LALT, {0x38}, {0xB8}},
    {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
    {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
    {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
    {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
    {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
    {SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
    {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
    {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
    {SDL_SCANCODE_END, {0xE0, 0x4F}, {0xE0, 0xCF}},
    {SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}},
    {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
    {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},
    {SDL_SCANCODE_KP_5, {0x4C}, {0xCC}},
    {SDL_SCANCODE_KP_0, {0x52}, {0xD2}},
    {SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
    {SDL_SCANCODE_KP_MINUS, {0x4A}, {0xCA}},
    {SDL_SCANCODE_KP_PLUS, {0x4E}, {0xCE}},
    {SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
    {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
    {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x45}, {0xC5}},
    {SDL_SCANCODE_SCROLLLOCK, {0x46}, {0xC6}},
    {SDL_SCANCODE_CAPSLOCK, {0x3A}, {0xBA}},
    {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
    {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
    {SDL_SCANCODE_F13, {}, {}},
    {SDL_SCANCODE_UNKNOWN, {}, {}},
};

TEST(SdlKeymap, ScancodesSendTheirSetOneBytes) {
    for (const ScancodeCase& c : ScancodeCases) {
        // Names the key in a failure, as the loop runs all rows through the same two checks.
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        EXPECT_EQ(sent(c.scancode, true), c.make);
        EXPECT_EQ(sent(c.scancode, false), c.release);
    }
}

// Across the whole table: every ordinary key breaks with its make code plus 80h behind the same prefix,
// and no two keys share a code (except the two positions of the backslash key on US and ISO boards).
TEST(SdlKeymap, WholeTableIsConsistent) {
    // Keyed by the make code as one number (prefix in the high byte): at most two bytes, checked below.
    std::map<int, SDL_Scancode> owners;
    // Counts scancodes, not codes: both backslash positions add one though they share 2B. The
    // total notices a key dropped from the table, which the checks inside the loop would pass over
    // as a key that sends nothing.
    int keys = 0;
    // Runs over the numbers, so values that SDL gives no name are tried as well; they must come
    // out empty or keep the same rules.
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
        auto scancode = static_cast<SDL_Scancode>(i);
        if (scancode == SDL_SCANCODE_PRINTSCREEN || scancode == SDL_SCANCODE_PAUSE) continue;
        Bytes make = sent(scancode, true);
        Bytes release = sent(scancode, false);
        // A key silent on the way down must be silent on the way up too, or the program would see
        // a release without a press.
        if (make.empty()) {
            EXPECT_TRUE(release.empty()) << i;
            continue;
        }
        ++keys;
        SCOPED_TRACE(SDL_GetScancodeName(scancode));
        // Fatal, as the code built below has room for the prefix and one more byte; a longer
        // sequence would be cut and could look like another key's.
        ASSERT_LE(make.size(), 2u);
        if (make.size() == 2) {
            EXPECT_EQ(make[0], 0xE0);
        }
        // A make code lies in 01h to 7Fh. The top bit is thus free to mark the release, and
        // setting it is the same as adding 80h.
        EXPECT_LT(make.back(), 0x80);
        EXPECT_GT(make.back(), 0x00);
        Bytes expected = make;
        expected.back() |= 0x80;
        EXPECT_EQ(release, expected);
        // The prefix keeps keys apart that share their last byte: Up (E0 48) becomes E048h, keypad
        // 8 (48) stays 48h.
        const int code = make.size() == 2 ? make[0] << 8 | make[1] : make[0];
        // When the code is taken, emplace changes nothing and hands back the first owner.
        // Scancodes come in rising order and the US backslash is numbered before the ISO one, so
        // the exception needs testing in that one order.
        auto [owner, fresh] = owners.emplace(code, scancode);
        if (!fresh && !(owner->second == SDL_SCANCODE_BACKSLASH && scancode == SDL_SCANCODE_NONUSHASH))
            ADD_FAILURE() << "shares its code with " << SDL_GetScancodeName(owner->second);
    }
    // The 102 keys of the ISO keyboard less PrintScreen and Pause, the US backslash position, Alt+SysRq
    // and the three Windows keys.
    EXPECT_EQ(keys, 100 + 1 + 1 + 3);
}

TEST(SdlKeymap, AsciiScanCodesFollowTheUsLayout) {
    // Each printable character comes from the same key as its lower-case or unshifted partner.
    const char* pairs[] = {"1!", "2@", "3#", "4$",  "5%", "6^",  "7&", "8*", "9(", "0)", "-_", "=+",
                           "[{", "]}", ";:", "'\"", "`~", "\\|", ",<", ".>", "/?", "aA", "zZ"};
    for (const char* pair : pairs) {
        SCOPED_TRACE(pair);
        // Checked before the comparison, since two characters without a key would both give 0 and
        // pass as equal.
        EXPECT_NE(asciiScanCode(static_cast<uint8_t>(pair[0])), 0);
        EXPECT_EQ(asciiScanCode(static_cast<uint8_t>(pair[0])), asciiScanCode(static_cast<uint8_t>(pair[1])));
    }
    // Ties the characters to the scancode table: the pairs above would also agree if both partners
    // sat on the same wrong key.
    EXPECT_EQ(asciiScanCode('w'), sent(SDL_SCANCODE_W, true)[0]);
    EXPECT_EQ(asciiScanCode('/'), sent(SDL_SCANCODE_SLASH, true)[0]);
    // The codes just outside the printable range 20h to 7Eh have no key and give 0.
    EXPECT_EQ(asciiScanCode(0x7F), 0);
    EXPECT_EQ(asciiScanCode(0x1F), 0);
}

TEST(SdlKeymap, Cp437ConversionsRoundTrip) {
    // The counter is an int because a uint8_t would wrap from FFh to 0 and the loop would not end.
    // Coming back to the same byte also proves that no two bytes of the range share a code point.
    for (int c = 0x20; c <= 0xFF; ++c) {
        uint32_t codePoint = unicodeFromCp437(static_cast<uint8_t>(c));
        ASSERT_NE(codePoint, 0u) << c;
        EXPECT_EQ(cp437FromUnicode(codePoint), c) << std::hex << codePoint;
    }
    // Fixed points, as two tables wrong in the same way would still round-trip: 84h is a umlaut,
    // B3h the vertical box line.
    EXPECT_EQ(unicodeFromCp437(0x84), 0x00E4u);
    EXPECT_EQ(unicodeFromCp437(0xB3), 0x2502u);
    // 0 is the answer for what the code page has no byte for: here a line feed and the euro sign.
    EXPECT_EQ(cp437FromUnicode(0x0A), 0);
    EXPECT_EQ(cp437FromUnicode(0x20AC), 0);
    EXPECT_EQ(cp437FromUtf8("z"), 'z');
    EXPECT_EQ(cp437FromUtf8("\xc3\xb6"), 0x94); // o umlaut
    // The euro sign again, now as three bytes: it decodes to 20ACh and so ends at the same 0.
    EXPECT_EQ(cp437FromUtf8("\xe2\x82\xac"), 0);
    EXPECT_EQ(cp437FromUtf8(""), 0);
}

} // namespace
