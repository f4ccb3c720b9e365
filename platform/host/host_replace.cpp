// The one writer of a whole small file that a kill at any moment leaves whole: a new hidden temporary file
// of this process beside it, written, synced and renamed over it. Host-neutral: it uses only host.h.
#include "platform/host/host.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Writes all of size bytes to descriptor, going on after a partial write; false on an error or when
// the disk takes no more.
bool writeWhole(int descriptor, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        // One write of at most 1 MiB: the Windows run-time takes an unsigned int count.
        const unsigned int piece = static_cast<unsigned int>(std::min<size_t>(size, 1u << 20));
        const auto written = write(descriptor, bytes, piece);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder == "." ? name : folder + "/" + name;
}

// The temporary files for name: ".NAME.<pid>.new", or ".NAME.<pid>-<n>.new" when something else stands at
// that name. Hidden, so the DOS directory search never lists them, and each of one process, so two
// processes never write into one another's.
std::string temporaryName(const std::string& name, long pid, int attempt) {
    // Built by appending: GCC 12 at -O3 warns of overlapping copies in a chain of string additions.
    std::string temporary = ".";
    temporary += name;
    temporary += '.';
    temporary += std::to_string(pid);
    if (attempt > 0) {
        temporary += '-';
        temporary += std::to_string(attempt);
    }
    temporary += ".new";
    return temporary;
}

// The process whose temporary file entry is, or 0 when entry is none of name's temporaries. The fixed
// ".NAME.new" of earlier versions counts as one of a process long gone (-1).
long temporaryOwner(const std::string& entry, const std::string& name) {
    std::string prefix = ".";
    prefix += name;
    prefix += '.';
    if (entry.size() == prefix.size() + 3 && entry.compare(0, prefix.size(), prefix) == 0 &&
        entry.compare(prefix.size(), 3, "new") == 0)
        return -1;
    if (entry.size() <= prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - 4, 4, ".new") != 0)
        return 0;
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - 4);
    const size_t dash = middle.find('-');
    auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string pid = middle.substr(0, dash);
    if (!digits(pid) || (dash != std::string::npos && !digits(middle.substr(dash + 1)))) return 0;
    return std::stol(pid) > 0 ? std::stol(pid) : 0;
}

// Removes the temporary files for name that a killed process of ours left behind: regular files (never a
// link, a FIFO, a folder or another user's file: those are left where they are, and a new name is taken
// instead) of a process that no longer runs, or of this process's own number, which a process before it
// had.
void removeStaleTemporaries(const std::string& folder, const std::string& name) {
    std::vector<std::string> stale;
    for (const HostEntry& entry : hostListFolder(folder)) {
        const long owner = temporaryOwner(entry.name, name);
        if (owner == 0) continue;
        const bool gone = owner == -1 || owner == hostProcessId() || hostProcessGone(owner);
        if (gone && entry.kind == HostEntryKind::regular && entry.ours) stale.push_back(entry.name);
    }
    for (const std::string& entry : stale)
        hostRemoveFile(inFolder(folder, entry));
}

// Creates a new temporary file for name, only ever a new regular file of this process: nothing that stands
// at the name is opened and no link there is followed. Stores its path.
int createTemporary(const std::string& folder, const std::string& name, std::string* temporary) {
    constexpr int attempts = 16;
    removeStaleTemporaries(folder, name);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        *temporary = inFolder(folder, temporaryName(name, hostProcessId(), attempt));
        int descriptor = hostOpenForWriting(*temporary, HostCreate::newOnly, 0666);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

} // namespace

bool hostWriteWholeFile(const std::string& folder, const std::string& name, const void* bytes, size_t size) {
    std::string temporary;
    int descriptor = createTemporary(folder, name, &temporary);
    if (descriptor < 0) return false;
    bool ok = writeWhole(descriptor, static_cast<const unsigned char*>(bytes), size) &&
              hostSyncDescriptor(descriptor);
    int error = errno;
    if (close(descriptor) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !hostReplaceFile(temporary, inFolder(folder, name))) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        hostRemoveFile(temporary);
        errno = error;
        return false;
    }
    return true;
}
