// The terminal key decoder: the bytes a terminal sends for letters, control characters, escape
// sequences and UTF-8 become PC keys.
#include "platform/pc/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A row gives the bytes waiting and whether more may follow: complete set means none will, so an
// unfinished sequence has to be settled now. A used count of 0 asks the caller to keep the bytes
// and wait, and the key fields of such a row are not compared.
struct TerminalCase {
    const char* name;
    std::string bytes;
    bool complete;
    int used;
    uint8_t scanCode;
    bool extended;
    uint8_t character;
};

// A letter and its capital share a scan code and differ in the character. Ctrl+Right drops its
// modifier and gives the same key as Right. An unknown sequence such as "\x1b[99~" is consumed
// whole, all 5 bytes, with scan code and character 0, so its digits do not turn into typed keys. A
// UTF-8 letter has no scan code, only its code page 437 character: C3 A4 becomes 0x84.
const TerminalCase TerminalCases[] = {
    {"letter", "a", false, 1, 0x1E, false, 'a'},
    {"capital", "A", false, 1, 0x1E, false, 'A'},
    {"shifted digit", "!", false, 1, 0x02, false, '!'},
    {"digit", "0", false, 1, 0x0B, false, '0'},
    {"space", " ", false, 1, 0x39, false, ' '},
    {"tilde", "~", false, 1, 0x29, false, '~'},
    {"enter", "\r", false, 1, 0x1C, false, 0},
    {"line feed", "\n", false, 1, 0x1C, false, 0},
    {"tab", "\t", false, 1, 0x0F, false, 0},
    {"delete", "\x7f", false, 1, 0x0E, false, 0},
    {"backspace", "\b", false, 1, 0x0E, false, 0},
    {"ctrl a", "\x01", false, 1, 0x1E, false, 0x01},
    {"ctrl z", "\x1a", false, 1, 0x2C, false, 0x1A},
    {"lone esc waits", "\x1b", false, 0, 0, false, 0},
    {"lone esc", "\x1b", true, 1, 0x01, false, 0},
    {"esc then a key", "\x1bx", false, 1, 0x01, false, 0},
    {"up", "\x1b[A", false, 3, 0x48, true, 0},
    {"down", "\x1b[B", false, 3, 0x50, true, 0},
    {"right", "\x1b[C", false, 3, 0x4D, true, 0},
    {"left", "\x1b[D", false, 3, 0x4B, true, 0},
    {"ctrl right", "\x1b[1;5C", false, 6, 0x4D, true, 0},
    {"application up", "\x1bOA", false, 3, 0x48, true, 0},
    {"home", "\x1b[H", false, 3, 0x47, true, 0},
    {"end tilde", "\x1b[4~", false, 4, 0x4F, true, 0},
    {"insert", "\x1b[2~", false, 4, 0x52, true, 0},
    {"page up", "\x1b[5~", false, 4, 0x49, true, 0},
    {"page down", "\x1b[6~", false, 4, 0x51, true, 0},
    {"f1", "\x1bOP", false, 3, 0x3B, false, 0},
    {"f4", "\x1bOS", false, 3, 0x3E, false, 0},
    {"f5", "\x1b[15~", false, 5, 0x3F, false, 0},
    {"f10", "\x1b[21~", false, 5, 0x44, false, 0},
    {"f12", "\x1b[24~", false, 5, 0x58, false, 0},
    {"linux console f2", "\x1b[[B", false, 4, 0x3C, false, 0},
    {"unfinished csi waits", "\x1b[1;", false, 0, 0, false, 0},
    {"unfinished csi dropped", "\x1b[1;", true, 4, 0, false, 0},
    {"unknown csi", "\x1b[99~", false, 5, 0, false, 0},
    {"sequence followed by a key", "\x1b[Aq", false, 3, 0x48, true, 0},
    {"utf-8 umlaut", "\xc3\xa4", false, 2, 0, false, 0x84},
    {"utf-8 sharp s", "\xc3\x9f", false, 2, 0, false, 0xE1},
    {"utf-8 euro has no pc character", "\xe2\x82\xac", false, 3, 0, false, 0},
    {"unfinished utf-8 waits", "\xc3", false, 0, 0, false, 0},
    {"stray continuation byte", "\x80z", false, 1, 0, false, 0},
};

TEST(TerminalKeys, TerminalBytesBecomeKeys) {
    for (const TerminalCase& c : TerminalCases) {
        SCOPED_TRACE(c.name);
        // No row expects 0xFF, so a scan code or character the decoder forgets to set fails the
        // comparison instead of passing as 0; extended starts true to catch the same slip in rows
        // that expect false.
        TerminalKey key{0xFF, true, 0xFF};
        int used = decodeTerminalKey(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                     static_cast<int>(c.bytes.size()), c.complete, &key);
        // A wrong count ends the whole test here, leaving later rows unchecked.
        ASSERT_EQ(used, c.used);
        if (used == 0) continue;
        EXPECT_EQ(key.scanCode, c.scanCode);
        EXPECT_EQ(key.extended, c.extended);
        EXPECT_EQ(key.character, c.character);
    }
}

} // namespace
