// Helpers of the launch tests: level files, executables in the game directory, text on the screen.
#pragma once

#include "platform/graphics.h"
#include "platform/host/host.h"
#include "support/test_support.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// A level file: the name at 47 (zero after it), the target at 87/89, every other byte 0. size may cut it.
inline Bytes levelFileBytes(const std::string& name, uint16_t x, uint16_t y, size_t size = 91) {
    Bytes bytes(91, 0);
    std::memcpy(bytes.data() + 47, name.data(), std::min<size_t>(name.size(), 40));
    bytes[87] = static_cast<uint8_t>(x);
    bytes[88] = static_cast<uint8_t>(x >> 8);
    bytes[89] = static_cast<uint8_t>(y);
    bytes[90] = static_cast<uint8_t>(y >> 8);
    bytes.resize(size);
    return bytes;
}

// A file the exec service accepts as a program (in-process the exec is only recorded).
// A program the layer may start, under name as the host spells its programs (START.EXE on Windows).
inline void writeProgram(const std::string& name) {
    writeText(hostProgramName(name), "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(hostProgramName(name), std::filesystem::perms::owner_all);
}

// The path an exec of the program name hands over to: "./START", or "./START.EXE" on Windows.
inline std::string programPath(const std::string& name) {
    return "./" + hostProgramName(name);
}

inline void patchFile(const std::string& name, size_t offset, const Bytes& bytes) {
    Bytes file = readFile(name);
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(offset));
    writeFile(name, file);
}

inline Bytes textBytes(const std::string& text, size_t size) {
    Bytes bytes(size, 0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), size));
    return bytes;
}

// True when text is drawn at (x, y) in colour, wholly on the screen: every set glyph pixel has the colour
// and no other pixel of its cells has it.
inline bool textIsAt(const Bytes& frame, int x, int y, const std::string& text, uint8_t colour) {
    const int right = x + 8 * static_cast<int>(text.size());
    if (x < 0 || y < 0 || right > 320 || y + 8 > 200) return false;
    return textMismatch(frame, x, y, text, colour, anyOtherColour).empty();
}

inline ::testing::AssertionResult textAt(const Bytes& frame, int x, int y, const std::string& text,
                                         uint8_t colour) {
    if (textIsAt(frame, x, y, text, colour)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "\"" << text << "\" is not at (" << x << ", " << y << ") in colour " << int(colour);
}

// True when no pixel of the 8x8 cell at (x, y) has the colour.
inline bool cellFreeOf(const Bytes& frame, int x, int y, uint8_t colour) {
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            if (frame[static_cast<size_t>((y + row) * 320 + x + column)] == colour) return false;
    return true;
}

// True when text appears anywhere on the screen in colour, at a position on the 8-pixel grid.
inline bool screenShows(const Bytes& frame, const std::string& text, uint8_t colour) {
    for (int y = 0; y + 8 <= 200; y += 8)
        for (int x = 0; x + 8 * static_cast<int>(text.size()) <= 320; x += 8)
            if (textIsAt(frame, x, y, text, colour)) return true;
    return false;
}
