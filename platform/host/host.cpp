// The host's side of the programs on POSIX systems: the XDG folders, the environment, files and processes.
#include "platform/host/host.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

// Answers the calls of host.h with POSIX system calls. The functions are thin and keep nothing
// between calls, except the end-request group, where catching, releasing and the signal handler
// share endRequests. A single lookup and a folder listing both turn their stat result into a
// HostEntry through entryOf, so the two describe a file alike. The three openers mark their
// descriptors close-on-exec, so these do not pass through hostHandOver into the next program.
std::string hostFolder(HostFolder kind) {
    struct Rule {
        const char* variable;
        const char* underHome;
    };
    // Indexed by the value of HostFolder, so the rows must stay in the order of its enumerators:
    // cache is 2 and picks XDG_CACHE_HOME.
    static constexpr Rule rules[] = {
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_STATE_HOME", ".local/state"},
    };
    const Rule& rule = rules[static_cast<int>(kind)];
    const char* value = std::getenv(rule.variable);
    // A relative value is ignored. With HOME unset or empty as well, config becomes "./.config".
    if (value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] != '\0' ? home : ".") + "/" + rule.underHome;
}

std::string hostPicturesFolder() {
    return "";
}

void hostSetVariable(const char* name, const char* value) {
    setenv(name, value, 1);
}

void hostUnsetVariable(const char* name) {
    unsetenv(name);
}

std::tm hostLocalTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

long hostProcessId() {
    return static_cast<long>(getpid());
}

bool hostProcessGone(long pid) {
    // Signal 0 only tests whether the process can be signalled. A refusal (EPERM) means that it
    // exists, so ESRCH alone counts as gone.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool hostIsProgram(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

std::string hostProgramName(const std::string& name) {
    return name;
}

int hostHandOver(const char* path, const char* const* argv) {
    // execv returns only when it fails, with errno set. The cast is there because its prototype
    // lacks the inner const; the strings are not changed.
    execv(path, const_cast<char* const*>(argv));
    return -1;
}

namespace {

constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct EndRequests {
    void (*handler)() = nullptr;
    // saved[i] holds what endSignals[i] did before the catch.
    struct sigaction saved[std::size(endSignals)] = {};
    bool caught = false;
};

EndRequests endRequests;

void onEndSignal(int) {
    if (endRequests.handler != nullptr) endRequests.handler();
}

} // namespace

void hostCatchEndRequests(void (*handler)(), bool restartCalls) {
    endRequests.handler = handler;
    // A later call only swaps the handler. Installing again would save onEndSignal itself as the
    // earlier action, and a release could no longer restore the real one. The first call's
    // restartCalls therefore stays in force until a release.
    if (endRequests.caught) return;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restartCalls ? SA_RESTART : 0;
    for (size_t i = 0; i < std::size(endSignals); ++i)
        sigaction(endSignals[i], &action, &endRequests.saved[i]);
    endRequests.caught = true;
}

void hostReleaseEndRequests() {
    if (!endRequests.caught) return;
    for (size_t i = 0; i < std::size(endSignals); ++i)
        sigaction(endSignals[i], &endRequests.saved[i], nullptr);
    endRequests.caught = false;
}

namespace {

HostEntry entryOf(const std::string& name, const struct stat& info) {
    HostEntry entry;
    entry.name = name;
    // A link shows up here only when the caller did not follow it; stat reports its target
    // instead.
    entry.kind = S_ISREG(info.st_mode)   ? HostEntryKind::regular
                 : S_ISDIR(info.st_mode) ? HostEntryKind::folder
                 : S_ISLNK(info.st_mode) ? HostEntryKind::link
                                         : HostEntryKind::other;
    entry.modified = info.st_mtim.tv_sec;
    entry.modifiedNs = info.st_mtim.tv_nsec;
    entry.size = static_cast<uint64_t>(info.st_size);
    entry.ours = info.st_uid == geteuid();
    entry.hidden = !name.empty() && name[0] == '.';
    // Any one of the owner, group and other bits is enough, so folders usually have this set too.
    entry.executable = (info.st_mode & 0111) != 0;
    return entry;
}

} // namespace

bool hostEntryAt(const std::string& path, bool followLink, HostEntry* entry) {
    struct stat info {};
    if ((followLink ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) return false;
    *entry = entryOf(path, info);
    return true;
}

std::vector<HostEntry> hostListFolder(const std::string& folder, bool* readable) {
    std::vector<HostEntry> entries;
    DIR* directory = opendir(folder.c_str());
    // Lets the caller tell an empty folder from one that could not be opened, as both return no
    // entries.
    if (readable != nullptr) *readable = directory != nullptr;
    if (directory == nullptr) return entries;
    while (dirent* found = readdir(directory)) {
        const char* name = found->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat info {};
        // Looked up relative to the open folder, not by a joined path. An entry that vanished
        // since readdir is left out.
        if (fstatat(dirfd(directory), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back(entryOf(name, info));
    }
    closedir(directory);
    return entries;
}

std::string hostCurrentFolder() {
    char path[4096];
    return getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string(".");
}

bool hostMakeFolders(const std::string& path) {
    // Makes each prefix in turn: "/a/b" gives "/a" at i = 2 and "/a/b" at i = 4. Starting at 1
    // skips the empty prefix before a leading slash. Results of mkdir are ignored because existing
    // folders fail too; the stat below decides.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool hostRemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

int hostOpenForWriting(const std::string& path, HostCreate how, int mode) {
    int flags = O_WRONLY | O_CLOEXEC;
    // Append has no O_CREAT, so a missing file is an error and mode goes unused.
    flags |= how == HostCreate::append    ? O_APPEND
             : how == HostCreate::newOnly ? O_CREAT | O_EXCL | O_NOFOLLOW
                                          : O_CREAT | O_TRUNC;
    return open(path.c_str(), flags, static_cast<mode_t>(mode));
}

int hostOpenForReading(const std::string& path, bool followLink) {
    // O_NONBLOCK: a FIFO put where a file was cannot hold the open.
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

// The open never waits (O_NONBLOCK: a FIFO or a device put in place of a file the program checked cannot
// hold it in open() for ever, out of reach of the orderly end). O_EXCL | O_NOFOLLOW: a link planted at the
// name is never followed.
std::FILE* hostOpenRegular(const std::string& path, const char* mode, bool create) {
    const bool update = std::strchr(mode, '+') != nullptr;
    // "rb+" gives O_RDWR, "ab" gives O_WRONLY with O_APPEND. O_TRUNC is left out on purpose:
    // nothing may be emptied before the type check.
    int flags = update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'a') flags |= O_APPEND;
    if (create) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    int descriptor = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    struct stat info;
    // Checks the open descriptor, not the path, so the file examined is the very one the stream
    // will use.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        errno = EISDIR;
        return nullptr;
    }
    const int status = fcntl(descriptor, F_GETFL);
    // O_NONBLOCK was wanted for the open alone and is dropped before stdio gets the descriptor. A
    // "w" mode empties an existing file here, since fdopen does not truncate.
    if (status == -1 || fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) == -1 ||
        (mode[0] == 'w' && !create && ftruncate(descriptor, 0) != 0)) {
        // Kept because close may overwrite errno.
        const int error = errno;
        close(descriptor);
        errno = error;
        return nullptr;
    }
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    std::FILE* stream = fdopen(descriptor, mode);
    if (stream == nullptr) {
        const int error = errno;
        close(descriptor);
        errno = error;
    }
    return stream;
}

bool hostSetModified(const std::string& path, std::time_t moment) {
    // The first element is the access time, left alone by UTIME_OMIT; the second is the
    // modification time, in whole seconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {moment, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool hostSetModifiedOf(int descriptor, std::time_t moment) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {moment, 0}};
    return futimens(descriptor, times) == 0;
}

bool hostSyncDescriptor(int descriptor) {
    return fsync(descriptor) == 0;
}

bool hostReplaceFile(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) != 0) return false;
    // The rename is on the disk once the folder is; a failure here leaves a whole file in place.
    const size_t slash = to.rfind('/');
    // The folder that holds the new name: "saves/a" gives "saves", "/a" gives "/", and "a" gives
    // ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}
