// The game folder as a recording sees it: its snapshot and its differences from a recorded one.
#include "platform/record/folder.h"

#include "platform/dos_rules.h"

#include <algorithm>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

// Reads a folder through the POSIX directory calls into a sorted list of its data files, and
// compares two such lists. Each entry passes a name test, then a stat test, and is then read whole
// for its hash. The comparison needs only names, sizes and hashes, so it works on a list from a
// recording as well as on one taken here.
std::vector<RecordFileEntry> recordSnapshotFolder(const std::string& folder) {
    std::vector<RecordFileEntry> files;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return files;
    while (dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        // The leading dot rules out "." and ".." as well as hidden files. The cap counts files
        // accepted so far, in the order readdir gives them, before the sort.
        if (name[0] == '.' || !dosIsShortName(name) || dosIsProgramName(name) ||
            files.size() == recordMostItems)
            continue;
        std::string path = folder + "/" + name;
        struct stat info;
        // stat follows symbolic links, so a link to a regular file counts as one. The mask 0111
        // leaves out a file with an execute bit for owner, group or others.
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0111) != 0) continue;
        RecordFileEntry file;
        file.name = name;
        file.size = static_cast<uint32_t>(info.st_size);
        file.modified = static_cast<int64_t>(info.st_mtime);
        std::vector<uint8_t> content;
        if (recordReadFile(path.c_str(), content, SIZE_MAX)) {
            file.hash = recordHash(content.data(), content.size());
            file.size = static_cast<uint32_t>(content.size()); // what was read, should the file change now
        }
        // A file of exactly recordContentLimit bytes is still kept; a longer one is represented by
        // its size and hash.
        if (content.size() <= recordContentLimit) {
            file.hasContent = true;
            file.content = std::move(content);
        }
        files.push_back(std::move(file));
    }
    closedir(directory);
    // readdir promises no order, so sorting makes two snapshots of the same files list them alike.
    std::sort(files.begin(), files.end(),
              [](const RecordFileEntry& a, const RecordFileEntry& b) { return a.name < b.name; });
    return files;
}

std::string recordFolderDifferences(const std::vector<RecordFileEntry>& recorded,
                                    const std::vector<RecordFileEntry>& here,
                                    std::string (*missing)(const RecordFileEntry& file)) {
    std::string notes;
    for (const RecordFileEntry& file : recorded) {
        auto found = std::find_if(here.begin(), here.end(), [&](const RecordFileEntry& h) {
            return strcasecmp(h.name.c_str(), file.name.c_str()) == 0;
        });
        // The text from missing follows the name directly, so it has to bring its own leading
        // space.
        if (found == here.end()) {
            notes += "\n  " + file.name + missing(file);
        } else if (found->size != file.size || found->hash != file.hash) {
            notes += "\n  " + file.name + " differs (" + std::to_string(file.size) + " bytes recorded, " +
                     std::to_string(found->size) + " here)";
        }
    }
    // Finds the files only this folder has, which the loop over the recorded list never meets.
    for (const RecordFileEntry& file : here) {
        bool known = std::any_of(recorded.begin(), recorded.end(), [&](const RecordFileEntry& r) {
            return strcasecmp(r.name.c_str(), file.name.c_str()) == 0;
        });
        if (!known) notes += "\n  " + file.name + " was not in the recorded folder";
    }
    return notes;
}
