// Level files: the stronghold name and the target on the briefing map; every other byte is the game's.
#include "tools/kortool/kortool.h"

#include <algorithm>
#include <cstring>

namespace kortool {

namespace {

constexpr size_t pickerNameLength = 15; // the stronghold picker shows at most this much
// One less than the field, so the longest name still leaves room for its zero byte: 39 characters
// in 40 bytes.
constexpr size_t briefingNameLength = levelNameSize - 1;

// Low byte first: bytes 0x2C 0x01 give 300. A word that does not lie wholly inside bytes reads as
// 0, so readLevel can take short input.
uint16_t wordAt(const Bytes& bytes, size_t offset) {
    if (offset + 2 > bytes.size()) return 0;
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

} // namespace

Bytes makeLevel(const LevelInfo& level, size_t size) {
    // Keeps the fixed-offset writes below inside the buffer; a larger size is accepted, and its
    // extra bytes stay zero.
    if (size < levelFileSize) throw ToolError{"a level file holds at least 91 bytes"};
    if (level.name.empty()) throw ToolError{"the stronghold needs a name"};
    if (level.name.size() > briefingNameLength)
        throw ToolError{"the stronghold name has " + std::to_string(level.name.size()) +
                        " characters; the field holds at most 39"};
    // A std::string can hold a zero byte, but readLevel would end the name there and lose the
    // rest.
    if (level.name.find('\0') != std::string::npos) throw ToolError{"the stronghold name holds a zero byte"};
    if (level.x >= mapWidth || level.y >= mapHeight)
        throw ToolError{"the target must lie on the map: x 0-319, y 0-199"};
    // The zero fill also ends the name, since the memcpy copies only its characters.
    Bytes bytes(size, 0);
    std::memcpy(bytes.data() + levelNameOffset, level.name.data(), level.name.size());
    // Split low byte first to match wordAt: x 300 is stored as 0x2C, 0x01.
    bytes[levelXOffset] = static_cast<uint8_t>(level.x);
    bytes[levelXOffset + 1] = static_cast<uint8_t>(level.x >> 8);
    bytes[levelYOffset] = static_cast<uint8_t>(level.y);
    bytes[levelYOffset + 1] = static_cast<uint8_t>(level.y >> 8);
    return bytes;
}

// Refuses nothing: an unterminated name is cut at 39 characters, and missing bytes give a shorter
// name or a target of 0. Call checkLevel first where bad input must be refused.
LevelInfo readLevel(const Bytes& bytes) {
    LevelInfo level;
    // The briefing reads the 40-byte field and ends it at its 40th byte at the latest.
    for (size_t i = levelNameOffset; i < levelNameOffset + briefingNameLength && i < bytes.size() && bytes[i];
         ++i)
        level.name += static_cast<char>(bytes[i]);
    level.x = wordAt(bytes, levelXOffset);
    level.y = wordAt(bytes, levelYOffset);
    return level;
}

// The messages name no file, as only bytes are known here; onFile can put the path in front.
void checkLevel(const Bytes& bytes) {
    // Has to come first, because the search below runs over the whole name field without looking
    // at the size.
    if (bytes.size() < levelFileSize)
        throw ToolError{"holds " + std::to_string(bytes.size()) +
                        " bytes; a level file holds at least 91 (the name at 47, the target at 87)"};
    const auto field = bytes.begin() + static_cast<long>(levelNameOffset);
    const auto end = std::find(field, field + static_cast<long>(levelNameSize), 0);
    if (end == field + static_cast<long>(levelNameSize))
        throw ToolError{"the stronghold name at byte 47 does not end within its 40 bytes: not a level file"};
    // The bytes are unsigned, so values from 128 up pass as characters.
    for (auto c = field; c != end; ++c)
        if (*c < 32 || *c == 127)
            throw ToolError{"the stronghold name holds the control byte " + std::to_string(*c) + " at byte " +
                            std::to_string(c - bytes.begin()) + ": not a level file"};
    const LevelInfo level = readLevel(bytes);
    if (level.x >= mapWidth || level.y >= mapHeight)
        throw ToolError{"the target x " + std::to_string(level.x) + ", y " + std::to_string(level.y) +
                        " lies off the " + sizeText(mapWidth, mapHeight) + " briefing map: not a level file"};
}

std::string describeLevel(const Bytes& bytes) {
    checkLevel(bytes);
    const LevelInfo level = readLevel(bytes);
    std::string text = "size        " + std::to_string(bytes.size()) + " bytes";
    text += "\nname        \"" + level.name + "\" (" + std::to_string(level.name.size()) + " characters)\n";
    // substr stops at the end of a shorter name; one of 20 characters shows its first 15.
    text += "in picker   \"" + level.name.substr(0, pickerNameLength) + "\"\n";
    text += "target     x " + std::to_string(level.x) + ", y " + std::to_string(level.y);
    return text + "\n";
}

} // namespace kortool
