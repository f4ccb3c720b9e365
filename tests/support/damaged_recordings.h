// Damaged and foreign copies of one session recording, made the same way for every test that hands them
// to a reader of recordings; each test keeps its own table of what it expects of each copy.
#pragma once

#include "platform/record/format.h"
#include "support/test_support.h"

#include <cstddef>

// A short session to damage: the instructions, the high scores for a while, then the end.
constexpr const char* DamageSessionScript =
    "key h\nkey Esc\nkey s\nat 3000\nkey Space\nwait 2000\nkey Esc\nkey q\n";

enum class Damage {
    empty,          // no bytes at all
    foreign,        // another kind of file (the start of a PNG)
    anotherVersion, // the header names format version 9
    cutInHeader,    // cut one byte before its header ends
    headerOnly,     // the header and nothing after it
    damagedInside,  // twenty bytes of the first run's stream changed (the recording must hold 420)
};

inline const char* damageName(Damage damage) {
    switch (damage) {
    case Damage::empty:
        return "empty";
    case Damage::foreign:
        return "foreign";
    case Damage::anotherVersion:
        return "another version";
    case Damage::cutInHeader:
        return "cut inside its header";
    case Damage::headerOnly:
        return "header only";
    case Damage::damagedInside:
        return "damaged inside";
    }
    return "?";
}

// The copy of recording that damage makes.
inline Bytes damagedRecording(const Bytes& recording, Damage damage) {
    constexpr size_t versionAt = sizeof recordMagic;
    constexpr std::ptrdiff_t headerSize = sizeof recordMagic + sizeof recordFormatVersion;
    Bytes bytes = recording;
    switch (damage) {
    case Damage::empty:
        return {};
    case Damage::foreign:
        return Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0};
    case Damage::anotherVersion:
        bytes[versionAt] = 9;
        break;
    case Damage::cutInHeader:
        return Bytes(recording.begin(), recording.begin() + headerSize - 1);
    case Damage::headerOnly:
        return Bytes(recording.begin(), recording.begin() + headerSize);
    case Damage::damagedInside:
        for (size_t i = 400; i < 420; ++i)
            bytes[i] ^= 0x5A;
        break;
    }
    return bytes;
}
