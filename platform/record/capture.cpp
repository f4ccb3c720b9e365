// The game folder, written files and exec arguments as the recorder writes them and the replay holds them
// against the recording.
#include "platform/record/capture.h"

#include "platform/dos_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <dirent.h>
#include <sys/stat.h>

std::vector<RecordFileEntry> recordSnapshotFolder() {
    std::vector<RecordFileEntry> files;
    DIR* directory = opendir(".");
    if (directory == nullptr) return files;
    while (dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (name[0] == '.' || !dosIsShortName(name) || dosIsProgramName(name) ||
            files.size() == recordMostItems)
            continue;
        struct stat info;
        if (stat(name, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0111) != 0) continue;
        RecordFileEntry file;
        file.name = name;
        file.size = static_cast<uint32_t>(info.st_size);
        file.modified = static_cast<int64_t>(info.st_mtime);
        std::vector<uint8_t> content;
        if (recordReadFile(name, content, SIZE_MAX)) {
            file.hash = recordHash(content.data(), content.size());
            file.size = static_cast<uint32_t>(content.size()); // what was read, should the file change now
        }
        if (content.size() <= recordContentLimit) {
            file.hasContent = true;
            file.content = std::move(content);
        }
        files.push_back(std::move(file));
    }
    closedir(directory);
    std::sort(files.begin(), files.end(),
              [](const RecordFileEntry& a, const RecordFileEntry& b) { return a.name < b.name; });
    return files;
}

RecordWrittenFile recordWrittenFile(const char* hostName) {
    RecordWrittenFile file;
    recordReadFile(hostName, file.content, SIZE_MAX);
    file.hash = recordHash(file.content.data(), file.content.size());
    file.name = hostName;
    for (char& c : file.name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return file;
}

std::vector<std::string> recordExecArgs(const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; argv[i] != nullptr && args.size() < recordMostItems; ++i)
        args.emplace_back(argv[i]);
    if (!args.empty()) {
        size_t slash = args[0].rfind('/');
        if (slash != std::string::npos) args[0] = args[0].substr(slash + 1);
    }
    return args;
}
