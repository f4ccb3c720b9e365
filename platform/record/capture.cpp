// The game folder, written files and exec arguments as the recorder writes them and the replay holds them
// against the recording; how a folder differs from a recorded one (the replay's and the watch mode's report).
#include "platform/record/capture.h"

#include "platform/dos_rules.h"
#include "platform/host/host.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <strings.h>

// Reduces what lies outside the program to plain values that can be stored and later compared. A
// folder becomes a list of entries with name, size, time and hash, and two such lists are matched
// by name into a text report that is empty when they agree. A written file gets an upper-case name
// and a hash, and an exec's arguments lose the folder of the program, so neither depends on how
// the host spells them. The functions keep no state between calls.
std::vector<RecordFileEntry> recordSnapshotFolder(const std::string& folder) {
    std::vector<RecordFileEntry> files;
    for (const HostEntry& entry : hostListFolder(folder)) {
        const char* name = entry.name.c_str();
        if (entry.hidden || !dosIsShortName(name) || dosIsProgramName(name) ||
            files.size() == recordMostItems)
            continue;
        std::string path = folder + "/" + name;
        HostEntry info;
        if (!hostEntryAt(path, true, &info) || info.kind != HostEntryKind::regular || info.executable)
            continue;
        RecordFileEntry file;
        file.name = name;
        file.size = static_cast<uint32_t>(info.size);
        file.modified = static_cast<int64_t>(info.modified);
        std::vector<uint8_t> content;
        if (recordReadFile(path.c_str(), content, SIZE_MAX)) {
            file.hash = recordHash(content.data(), content.size());
            file.size = static_cast<uint32_t>(content.size()); // what was read, should the file change now
        }
        if (content.size() <= recordContentLimit) {
            file.hasContent = true;
            file.content = std::move(content);
        }
        files.push_back(std::move(file));
    }
    // Sorting makes the list independent of the order in which the host lists the folder. The
    // comparison is by byte, so "Z.DAT" comes before "a.dat".
    std::sort(files.begin(), files.end(),
              [](const RecordFileEntry& a, const RecordFileEntry& b) { return a.name < b.name; });
    return files;
}

// The first pass walks recorded for files missing or changed, the second walks here for extra
// ones, so the notes come in that order. Only size and hash decide: a file with another
// modification time but the same bytes gives no line.
std::string recordFolderDifferences(const std::vector<RecordFileEntry>& recorded,
                                    const std::vector<RecordFileEntry>& here,
                                    std::string (*missing)(const RecordFileEntry& file)) {
    std::string notes;
    for (const RecordFileEntry& file : recorded) {
        auto found = std::find_if(here.begin(), here.end(), [&](const RecordFileEntry& h) {
            return strcasecmp(h.name.c_str(), file.name.c_str()) == 0;
        });
        if (found == here.end()) {
            notes += "\n  " + file.name + missing(file);
        } else if (found->size != file.size || found->hash != file.hash) {
            notes += "\n  " + file.name + " differs (" + std::to_string(file.size) + " bytes recorded, " +
                     std::to_string(found->size) + " here)";
        }
    }
    for (const RecordFileEntry& file : here) {
        bool known = std::any_of(recorded.begin(), recorded.end(), [&](const RecordFileEntry& r) {
            return strcasecmp(r.name.c_str(), file.name.c_str()) == 0;
        });
        if (!known) notes += "\n  " + file.name + " was not in the recorded folder";
    }
    return notes;
}

RecordWrittenFile recordWrittenFile(const char* hostName) {
    RecordWrittenFile file;
    recordReadFile(hostName, file.content, SIZE_MAX);
    file.hash = recordHash(file.content.data(), file.content.size());
    file.name = hostName;
    // toupper() is defined only for EOF and unsigned char values, so a char that may be negative
    // is cast first.
    for (char& c : file.name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return file;
}

std::vector<std::string> recordExecArgs(const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; argv[i] != nullptr && args.size() < recordMostItems; ++i)
        args.emplace_back(argv[i]);
    // An argv that starts with its null gives an empty list, which has no first argument to
    // shorten. Otherwise "/games/bin/play" becomes "play", and a name without a slash stays whole.
    if (!args.empty()) {
        size_t slash = args[0].rfind('/');
        if (slash != std::string::npos) args[0] = args[0].substr(slash + 1);
    }
    return args;
}
