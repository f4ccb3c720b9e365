// Parsing of simulator scripts.
#include "platform/sim/script.h"

#include "platform/pc/pc_keyboard.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace {

// The scripts name a key by its PcKeys name or by one of these other spellings.
struct KeyAlias {
    const char* name;
    const PcKey& key;
};

constexpr KeyAlias KeyAliases[] = {
    {"grayhome", pcKey("home")},    {"grayup", pcKey("up")},         {"graypgup", pcKey("pgup")},
    {"grayleft", pcKey("left")},    {"grayright", pcKey("right")},   {"grayend", pcKey("end")},
    {"graydown", pcKey("down")},    {"graypgdn", pcKey("pgdn")},     {"grayins", pcKey("ins")},
    {"graydel", pcKey("del")},      {"escape", pcKey("esc")},        {"return", pcKey("enter")},
    {"shift", pcKey("lshift")},     {"ctrl", pcKey("lctrl")},        {"alt", pcKey("lalt")},
    {"leftshift", pcKey("lshift")}, {"rightshift", pcKey("rshift")}, {"leftctrl", pcKey("lctrl")},
    {"rightctrl", pcKey("rctrl")},  {"leftalt", pcKey("lalt")},      {"rightalt", pcKey("ralt")},
    {"pageup", pcKey("pgup")},      {"pagedown", pcKey("pgdn")},     {"insert", pcKey("ins")},
    {"delete", pcKey("del")},       {"uparrow", pcKey("up")},        {"downarrow", pcKey("down")},
    {"leftarrow", pcKey("left")},   {"rightarrow", pcKey("right")},  {"dash", pcKey("minus")},
    {"grave", pcKey("backquote")},
};

// The key a script names (in lower case), or nullptr.
const PcKey* scriptKey(const std::string& name) {
    if (name.find('\0') != std::string::npos) return nullptr; // no name holds a NUL
    if (const PcKey* key = findPcKey(name.c_str())) return key;
    for (const KeyAlias& alias : KeyAliases)
        if (name == alias.name) return &alias.key;
    return nullptr;
}

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The largest numbers a script may give. They keep every sum of times far inside int64_t and every run
// short: an hour of virtual time for one wait, ten minutes of idling after the script ran out, and no
// more auto-repeated make codes than a held key sends in a minute and a half.
constexpr int64_t maxWaitMs = 3'600'000;
constexpr int64_t maxIdleLimitMs = 600'000;
constexpr int64_t maxRepeatCount = 1000;
constexpr int64_t maxAxisCounts = 65535; // the one-shot of the game port is timed with the 16-bit timer
constexpr int64_t maxStartTime = 0xFFFFFFFF;
// A held key: at most as long as its repeats may last, with the typematic a PC keyboard starts with.
constexpr int64_t maxHoldMs = 90'000;
constexpr int64_t typematicDelayMs = 500;
constexpr int64_t typematicPeriodMs = 92;

// A decimal number from first to last inclusive. Anything else (a sign, a prefix, trailing text, a
// value out of range, too many digits) is refused.
bool parseNumber(const std::string& word, int64_t first, int64_t last, int64_t& value) {
    if (word.empty() || word.size() > 18) return false;
    int64_t number = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < first || number > last) return false;
    value = number;
    return true;
}

// Splits a line into words; a double-quoted word keeps its blanks and understands \e \n \r \b \t \\ \".
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    switch (e) {
                    case 'e':
                        c = 27;
                        break;
                    case 'n':
                    case 'r':
                        c = 13;
                        break;
                    case 'b':
                        c = 8;
                        break;
                    case 't':
                        c = 9;
                        break;
                    default:
                        c = e;
                        break;
                    }
                }
                word += c;
            }
            if (!closed) {
                error = "unterminated quoted text";
                return false;
            }
            words.push_back("\"" + word);
            continue;
        }
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            word += line[i++];
        words.push_back(word);
    }
    return true;
}

void addBytes(SimItem& item, const std::vector<uint8_t>& bytes, uint8_t character = 0) {
    for (size_t i = 0; i < bytes.size(); ++i)
        item.bytes.push_back({bytes[i], static_cast<uint8_t>(i + 1 == bytes.size() ? character : 0)});
}

} // namespace

bool simKeyBytes(const std::string& name, std::vector<uint8_t>& make, std::vector<uint8_t>& release) {
    std::string key = lower(name);
    make.clear();
    release.clear();
    auto take = [&make, &release](const KeyBytes& down, const KeyBytes& up) {
        make.assign(down.bytes, down.bytes + down.count);
        release.assign(up.bytes, up.bytes + up.count);
        return true;
    };
    if (key == "printscreen") return take(printScreenBytes(true), printScreenBytes(false));
    if (key == "pause") return take(pauseBytes(true), pauseBytes(false));
    const PcKey* found = scriptKey(key);
    return found != nullptr && take(pcKeyBytes(*found, true), pcKeyBytes(*found, false));
}

namespace {

// The wait before the next event: "wait" adds to it, "at" sets it from the start of the run.
struct PendingTime {
    bool timed = false;
    bool absolute = false;
    int64_t us = 0;
};

// One script line while its command parses it.
struct ScriptLine {
    const std::vector<std::string>& words;
    const std::string& command; // words[0] in lower case
    SimSettings& settings;
    PendingTime& pending;
    std::vector<SimItem> made; // the events the line makes
    std::string error;         // why the line is refused

    bool arguments(size_t count) const { return words.size() == count + 1; }
    bool fail(const std::string& message) {
        error = message;
        return false;
    }
};

bool parseWait(ScriptLine& line) {
    int64_t ms = 0;
    if (!line.arguments(1) || !parseNumber(line.words[1], 0, maxWaitMs, ms))
        return line.fail("expected milliseconds, 0-" + std::to_string(maxWaitMs));
    if (line.command == "wait" && line.pending.us + ms * 1000 > maxWaitMs * 1000)
        return line.fail("the waits before one command add up to more than " + std::to_string(maxWaitMs) +
                         " ms");
    if (line.command == "at") {
        line.pending.absolute = true;
        line.pending.us = ms * 1000;
    } else {
        line.pending.us += ms * 1000;
    }
    line.pending.timed = true;
    return true;
}

bool parseNoVga(ScriptLine& line) {
    line.settings.displayAvailable = false;
    return true;
}

bool parseNoMem(ScriptLine& line) {
    line.settings.memoryAvailable = false;
    return true;
}

bool parseTime(ScriptLine& line) {
    int64_t seconds = 0;
    if (!line.arguments(1) || !parseNumber(line.words[1], 0, maxStartTime, seconds))
        return line.fail("expected seconds since 1970, 0-" + std::to_string(maxStartTime));
    line.settings.startTime = static_cast<uint32_t>(seconds);
    return true;
}

bool parseIdleLimit(ScriptLine& line) {
    int64_t ms = 0;
    if (!line.arguments(1) || !parseNumber(line.words[1], 0, maxIdleLimitMs, ms))
        return line.fail("expected milliseconds, 0-" + std::to_string(maxIdleLimitMs));
    line.settings.idleLimitUs = ms * 1000;
    return true;
}

bool parseJoystick(ScriptLine& line) {
    int64_t which = 0, x = 0, y = 0;
    const std::vector<std::string>& words = line.words;
    if (!line.arguments(3) || !parseNumber(words[1], 1, 2, which) ||
        !parseNumber(words[2], 0, maxAxisCounts, x) || !parseNumber(words[3], 0, maxAxisCounts, y))
        return line.fail("expected: joystick 1|2 <x counts> <y counts>, counts 0-" +
                         std::to_string(maxAxisCounts));
    line.settings.gamePortPresent = true;
    line.settings.axisCounts[(which - 1) * 2] = static_cast<uint32_t>(x);
    line.settings.axisCounts[(which - 1) * 2 + 1] = static_cast<uint32_t>(y);
    return true;
}

bool parseGamePort(ScriptLine& line) {
    if (!line.arguments(1) || lower(line.words[1]) != "empty") return line.fail("expected: gameport empty");
    line.settings.gamePortPresent = true;
    return true;
}

// "key", "press", "release" and "repeat" with one key or a chord ("key LShift+S": the keys in order down,
// then up in reverse order).
bool parseKeys(ScriptLine& line) {
    const std::vector<std::string>& words = line.words;
    const std::string& command = line.command;
    if (words.size() < 2) return line.fail("expected a key name");
    int64_t count = 1;
    if (command == "repeat" && words.size() > 3) return line.fail("expected: repeat <key> [count]");
    if (command == "repeat" && words.size() == 3 && !parseNumber(words[2], 1, maxRepeatCount, count))
        return line.fail("expected a count, 1-" + std::to_string(maxRepeatCount));
    if (command != "repeat" && words.size() != 2) return line.fail("expected one key name");
    std::vector<std::string> keys;
    const std::string& all = words[1];
    size_t start = 0;
    for (size_t plus; (plus = all.find('+', start)) != std::string::npos && plus > start; start = plus + 1)
        keys.push_back(all.substr(start, plus - start));
    keys.push_back(all.substr(start));
    SimItem item;
    std::vector<std::vector<uint8_t>> releases;
    for (const std::string& key : keys) {
        std::vector<uint8_t> make, release;
        if (!simKeyBytes(key, make, release)) return line.fail("unknown key '" + key + "'");
        if (command == "repeat") {
            for (int64_t i = 0; i < count; ++i)
                addBytes(item, make);
        } else if (command != "release") {
            addBytes(item, make);
        }
        releases.push_back(release);
    }
    if (command == "release") {
        for (auto it = releases.rbegin(); it != releases.rend(); ++it)
            addBytes(item, *it);
        line.made.push_back(item);
    } else if (command == "key") {
        line.made.push_back(item);
        SimItem up;
        up.followUp = true;
        for (auto it = releases.rbegin(); it != releases.rend(); ++it)
            addBytes(up, *it);
        line.made.push_back(up);
    } else {
        line.made.push_back(item);
    }
    return true;
}

// "hold <key> <ms> [<delay> <period>]": the key pressed, its typematic make codes after delay ms and then
// every period ms while it is held, and its release ms after the press, each at its own time. Without a
// delay and period the keyboard's power-on typematic: 500 ms, then 10.9 a second.
bool parseHold(ScriptLine& line) {
    const std::vector<std::string>& words = line.words;
    int64_t heldMs = 0, delayMs = typematicDelayMs, periodMs = typematicPeriodMs;
    if ((words.size() != 3 && words.size() != 5) || !parseNumber(words[2], 1, maxHoldMs, heldMs) ||
        (words.size() == 5 &&
         (!parseNumber(words[3], 1, maxHoldMs, delayMs) || !parseNumber(words[4], 1, maxHoldMs, periodMs))))
        return line.fail("expected: hold <key> <ms 1-" + std::to_string(maxHoldMs) +
                         "> [<delay ms> <period ms>]");
    std::vector<uint8_t> make, release;
    if (!simKeyBytes(words[1], make, release)) return line.fail("unknown key '" + words[1] + "'");
    int64_t repeats = heldMs > delayMs ? (heldMs - delayMs - 1) / periodMs + 1 : 0;
    if (repeats > maxRepeatCount)
        return line.fail("more than " + std::to_string(maxRepeatCount) + " typematic make codes");
    SimItem press;
    addBytes(press, make);
    line.made.push_back(press);
    // Each item is timed from the one before it.
    int64_t lastMs = 0;
    for (int64_t i = 0; i < repeats; ++i) {
        int64_t atMs = delayMs + i * periodMs;
        SimItem repeat;
        repeat.timed = true;
        repeat.atUs = (atMs - lastMs) * 1000;
        addBytes(repeat, make);
        line.made.push_back(repeat);
        lastMs = atMs;
    }
    SimItem up;
    up.timed = true;
    up.atUs = (heldMs - lastMs) * 1000;
    addBytes(up, release);
    line.made.push_back(up);
    return true;
}

// "char <key> <c>": the key typed on a keyboard whose layout gives character c.
bool parseChar(ScriptLine& line) {
    std::vector<uint8_t> make, release;
    if (!line.arguments(2) || !simKeyBytes(line.words[1], make, release))
        return line.fail("expected: char <key> <c>");
    const std::string& word = line.words[2];
    std::string character = word[0] == '"' ? word.substr(1) : word;
    if (character.size() != 1) return line.fail("expected one character");
    SimItem item, up;
    addBytes(item, make, static_cast<uint8_t>(character[0]));
    up.followUp = true;
    addBytes(up, release);
    line.made.push_back(item);
    line.made.push_back(up);
    return true;
}

// "type "text"": each character typed on the US layout, with Shift where it needs it.
bool parseType(ScriptLine& line) {
    if (!line.arguments(1) || line.words[1][0] != '"') return line.fail("expected quoted text");
    for (char c : line.words[1].substr(1)) {
        uint8_t scan;
        bool shift;
        if (!usLayoutKey(static_cast<uint8_t>(c), &scan, &shift))
            return line.fail(std::string("cannot type '") + c + "'");
        SimItem item, up;
        if (shift) item.bytes.push_back({scanLeftShift, 0});
        item.bytes.push_back({scan, 0});
        up.followUp = true;
        up.bytes.push_back({static_cast<uint8_t>(scan | keyBreakBit), 0});
        if (shift) up.bytes.push_back({static_cast<uint8_t>(scanLeftShift | keyBreakBit), 0});
        line.made.push_back(item);
        line.made.push_back(up);
    }
    return true;
}

bool parseBytes(ScriptLine& line) {
    const std::vector<std::string>& words = line.words;
    if (words.size() < 2) return line.fail("expected hexadecimal bytes");
    SimItem item;
    for (size_t i = 1; i < words.size(); ++i) {
        char* end = nullptr;
        long value = std::strtol(words[i].c_str(), &end, 16);
        if (*end != '\0' || value < 0 || value > 255) return line.fail("bad byte '" + words[i] + "'");
        item.bytes.push_back({static_cast<uint8_t>(value), 0});
    }
    line.made.push_back(item);
    return true;
}

// "snap <name>" and "textsnap <name>".
bool parseSnap(ScriptLine& line) {
    if (!line.arguments(1)) return line.fail("expected a name");
    SimItem item;
    item.kind = line.command == "snap" ? SimItemKind::snap : SimItemKind::textSnap;
    item.name = line.words[1];
    if (item.name.find('/') != std::string::npos || item.name[0] == '.') return line.fail("bad name");
    line.made.push_back(item);
    return true;
}

bool parseQuit(ScriptLine& line) {
    SimItem item;
    item.kind = SimItemKind::quit;
    line.made.push_back(item);
    return true;
}

// The commands of a script (docs/simulator.md lists them in this order). A command that sets up the run
// or a wait makes no event, so the wait before it carries over to the next command that does.
struct ScriptCommand {
    const char* name;
    bool makesEvents;
    bool (*parse)(ScriptLine& line);
};

constexpr ScriptCommand ScriptCommands[] = {
    {"key", true, parseKeys},
    {"press", true, parseKeys},
    {"release", true, parseKeys},
    {"repeat", true, parseKeys},
    {"hold", true, parseHold},
    {"type", true, parseType},
    {"char", true, parseChar},
    {"bytes", true, parseBytes},
    {"snap", true, parseSnap},
    {"textsnap", true, parseSnap},
    {"quit", true, parseQuit},
    {"wait", false, parseWait},
    {"at", false, parseWait},
    {"novga", false, parseNoVga},
    {"nomem", false, parseNoMem},
    {"joystick", false, parseJoystick},
    {"gameport", false, parseGamePort},
    {"time", false, parseTime},
    {"idle-limit", false, parseIdleLimit},
};

} // namespace

bool parseSimScript(const std::string& text, std::vector<SimItem>& items, SimSettings& settings,
                    std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    PendingTime pending;
    auto fail = [&](const std::string& message) {
        if (error) *error = "script line " + std::to_string(number) + ": " + message + ": " + line;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        std::vector<std::string> words;
        std::string splitError;
        if (!splitWords(line, words, splitError)) return fail(splitError);
        if (words.empty()) continue;
        const std::string command = lower(words[0]);
        const ScriptCommand* found = std::find_if(std::begin(ScriptCommands), std::end(ScriptCommands),
                                                  [&](const ScriptCommand& c) { return command == c.name; });
        if (found == std::end(ScriptCommands)) return fail("unknown command '" + words[0] + "'");
        ScriptLine parsed{words, command, settings, pending, {}, {}};
        if (!found->parse(parsed)) return fail(parsed.error);
        if (!found->makesEvents) continue;
        for (size_t i = 0; i < parsed.made.size(); ++i) {
            SimItem& item = parsed.made[i];
            item.line = number;
            item.text = line;
            if (i == 0 && pending.timed) {
                item.timed = true;
                item.absolute = pending.absolute;
                item.atUs = pending.us;
            }
            items.push_back(item);
        }
        pending = PendingTime{};
    }
    return true;
}
