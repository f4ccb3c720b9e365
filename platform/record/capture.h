// What the recorder and the replay both take from the world outside the program: the game folder as the
// program sees it, a file the program wrote, the arguments of an exec. Written once so that what the one
// records is what the other compares.
#pragma once

#include "platform/record/format.h"

#include <cstdint>
#include <string>
#include <vector>

// The regular data files of folder with 8.3 names, sorted by name: programs are left out (the
// executables and the names DOS runs: the real and the simulator builds of the programs differ and
// nothing reads them), as is anything past recordMostItems. Each file is read in blocks to checksum it;
// contents are kept up to recordContentLimit. A file larger than dosLargestDataFile is listed by its size
// alone, unread, with the checksum of no bytes (so a recorded start costs no more for a huge file).
std::vector<RecordFileEntry> recordSnapshotFolder(const std::string& folder = ".");

// One line per difference between the recorded folder and the one here, each starting "\n  ": a file that
// differs, one that is not here (with what missing(file) says of it, e.g. " is missing"), one here that was
// not recorded. Empty when they agree. Names are compared in any letter case.
std::string recordFolderDifferences(const std::vector<RecordFileEntry>& recorded,
                                    const std::vector<RecordFileEntry>& here,
                                    std::string (*missing)(const RecordFileEntry& file));

// A file the program wrote and closed, as read back now in blocks: its name in upper case, its size and
// hash, and its contents up to recordFileWriteLimit (all a recording keeps of them).
struct RecordWrittenFile {
    std::string name;
    uint64_t size = 0;
    std::vector<uint8_t> content;
    uint32_t hash = 0;
};
RecordWrittenFile recordWrittenFile(const char* hostName);

// The arguments of an exec request (null-terminated argv), at most recordMostItems of them; the program's
// own path differs between builds and folders, so only its file name is kept.
std::vector<std::string> recordExecArgs(const char* const* argv);
