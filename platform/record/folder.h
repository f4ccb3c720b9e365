// The game folder as a recording sees it: the snapshot each program run records, and how a folder
// differs from a recorded one (the replay's and the watch mode's report).
#pragma once

#include "platform/record/format.h"

#include <string>
#include <vector>

// The data files of folder: regular files with 8.3 names, programs left out (executables and the names DOS
// runs: the real and the simulator builds of the programs differ and nothing reads them), sorted by name,
// with sizes, times, checksums and the contents of files up to recordContentLimit.
std::vector<RecordFileEntry> recordSnapshotFolder(const std::string& folder = ".");

// One line per difference between the recorded folder and the one here, each starting "\n  ": a file that
// differs, one that is not here (with what missing(file) says of it, e.g. " is missing"), one here that was
// not recorded. Empty when they agree. Names are compared in any letter case.
std::string recordFolderDifferences(const std::vector<RecordFileEntry>& recorded,
                                    const std::vector<RecordFileEntry>& here,
                                    std::string (*missing)(const RecordFileEntry& file));
