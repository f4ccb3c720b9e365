// The host's side of the programs on Windows: the known folders, the environment, files and processes,
// through the wide-character Win32 calls (the programs' names and paths are UTF-8).
#include "platform/host/host.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>

std::wstring hostWide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string hostUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                        nullptr, nullptr);
    return narrow;
}

int hostErrnoOf(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DIRECTORY:
        return EISDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

namespace {

std::string knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) folder = hostUtf8(path);
    CoTaskMemFree(path);
    // The rest of the program joins names with '/', which Windows takes as well.
    for (char& c : folder)
        if (c == '\\') c = '/';
    return folder;
}

// A FILETIME (100 ns steps since 1601, UTC) as seconds and nanoseconds since 1970.
void unixTimeOf(FILETIME time, std::time_t* seconds, long* nanoseconds) {
    constexpr int64_t stepsTo1970 = 116444736000000000LL;
    const int64_t steps =
        static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
        stepsTo1970;
    int64_t whole = steps / 10'000'000;
    int64_t rest = steps % 10'000'000;
    if (rest < 0) {
        rest += 10'000'000;
        --whole;
    }
    *seconds = static_cast<std::time_t>(whole);
    *nanoseconds = static_cast<long>(rest * 100);
}

HostEntry entryOf(const std::string& name, DWORD attributes, FILETIME written, uint64_t size) {
    HostEntry entry;
    entry.name = name;
    entry.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? HostEntryKind::link
                 : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? HostEntryKind::folder
                 : (attributes & FILE_ATTRIBUTE_DEVICE) != 0      ? HostEntryKind::other
                                                                  : HostEntryKind::regular;
    unixTimeOf(written, &entry.modified, &entry.modifiedNs);
    entry.size = size;
    // A Windows folder of the user's holds the user's files; there is no owner to compare as on POSIX.
    entry.ours = true;
    entry.hidden = (!name.empty() && name[0] == '.') ||
                   (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    return entry;
}

// Attribute and time of what a path names, following a link to what it leads to (opening it, as
// CreateFile does with a link).
bool followedEntry(const std::wstring& path, HostEntry* entry, const std::string& name) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (!known) return false;
    DWORD attributes = info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
    if (type != FILE_TYPE_DISK) attributes |= FILE_ATTRIBUTE_DEVICE;
    *entry = entryOf(name, attributes, info.ftLastWriteTime,
                     (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return true;
}

} // namespace

// The XDG variables still win when they name an absolute path, as on POSIX: a test or a portable setup
// can put the program's own folders where it likes.
std::string hostFolder(HostFolder kind) {
    static constexpr const char* variables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                                "XDG_STATE_HOME"};
    const char* value = std::getenv(variables[static_cast<int>(kind)]);
    if (value != nullptr && (value[0] == '/' || value[0] == '\\' ||
                             (std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == ':')))
        return value;
    const std::string folder =
        knownFolder(kind == HostFolder::config ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData);
    return folder.empty() ? "." : folder;
}

std::string hostPicturesFolder() {
    return knownFolder(FOLDERID_Pictures);
}

// The C run-time's copy (getenv) and the process's own (what a started program inherits) both change.
void hostSetVariable(const char* name, const char* value) {
    _wputenv_s(hostWide(name).c_str(), hostWide(value).c_str());
    SetEnvironmentVariableW(hostWide(name).c_str(), hostWide(value).c_str());
}

void hostUnsetVariable(const char* name) {
    // An empty value removes the variable.
    _wputenv_s(hostWide(name).c_str(), L"");
    SetEnvironmentVariableW(hostWide(name).c_str(), nullptr);
}

std::tm hostLocalTime(std::time_t moment) {
    std::tm local{};
    localtime_s(&local, &moment);
    return local;
}

long hostProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

bool hostProcessGone(long pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    // A process that ended but whose handle someone keeps is gone too.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

namespace {

// One argument as the C run-time of the started program splits its command line again: quoted when it
// holds a space, a tab or a quote (or is empty), with backslashes doubled before a quote.
void appendArgument(std::wstring* line, const std::wstring& argument) {
    if (!line->empty()) *line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        *line += argument;
        return;
    }
    *line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line->append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        *line += c;
    }
    line->append(backslashes * 2, L'\\');
    *line += L'"';
}

struct EndRequests {
    void (*handler)() = nullptr;
    bool caught = false;
    // While a program handed over to runs, the console's Ctrl+C is its to take: this one only waits.
    volatile bool handedOver = false;
};

EndRequests endRequests;

BOOL WINAPI onConsoleControl(DWORD event) {
    if (endRequests.handedOver) return TRUE;
    if (endRequests.handler != nullptr) endRequests.handler();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Returning would end the process at once: the program gets the time Windows allows (about five
        // seconds) to end in order, which ends this thread with it.
        Sleep(10'000);
    }
    return TRUE;
}

} // namespace

std::string hostProgramName(const std::string& name) {
    const size_t base = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && (base == std::string::npos || dot > base);
    return hasExtension ? name : name + ".EXE";
}

namespace {

// Every program of this system (all link this file) has standard input, output and error carry the bytes
// as written, "\n" as one byte where Windows' C run-time would write "\r\n": the programs print the same
// bytes on every host, and the console shows a line feed alone as a new line.
[[maybe_unused]] const bool standardStreamsAsBytes = [] {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

} // namespace

std::wstring hostCommandLine(const char* const* argv) {
    std::wstring line;
    for (int i = 0; argv[i] != nullptr; ++i)
        appendArgument(&line, hostWide(argv[i]));
    return line;
}

int hostHandOver(const char* path, const char* const* argv) {
    std::wstring line = hostCommandLine(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The standard handles are inherited, the working folder and the environment are this process's.
    std::wstring program = hostWide(path);
    for (wchar_t& c : program)
        if (c == L'/') c = L'\\';
    // From here the console's Ctrl+C is the started program's: this one takes it without ending (a
    // handler released before the hand-over is put back for that).
    endRequests.handedOver = true;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        const int error = hostErrnoOf(GetLastError());
        endRequests.handedOver = false;
        if (!endRequests.caught) SetConsoleCtrlHandler(onConsoleControl, FALSE);
        errno = error;
        return -1;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(status);
}

void hostCatchEndRequests(void (*handler)(), bool /*restartCalls*/) {
    endRequests.handler = handler;
    if (endRequests.caught) return;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    endRequests.caught = true;
}

void hostReleaseEndRequests() {
    if (!endRequests.caught) return;
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    endRequests.caught = false;
}

// Windows starts a program by its extension, as DOS did; what is no program inside fails to start.
bool hostIsProgram(const std::string& path) {
    HostEntry entry;
    if (!hostEntryAt(path, true, &entry) || entry.kind != HostEntryKind::regular) return false;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == "EXE" || extension == "COM";
}

bool hostEntryAt(const std::string& path, bool followLink, HostEntry* entry) {
    const std::wstring wide = hostWide(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        errno = hostErrnoOf(GetLastError());
        return false;
    }
    if (followLink && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return followedEntry(wide, entry, path);
    *entry = entryOf(path, data.dwFileAttributes, data.ftLastWriteTime,
                     (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return true;
}

std::vector<HostEntry> hostListFolder(const std::string& folder, bool* readable) {
    std::vector<HostEntry> entries;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(hostWide(folder + "/*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (readable != nullptr) *readable = search != INVALID_HANDLE_VALUE;
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::string name = hostUtf8(found.cFileName);
        if (name == "." || name == "..") continue;
        entries.push_back(entryOf(name, found.dwFileAttributes, found.ftLastWriteTime,
                                  (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

std::string hostCurrentFolder() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return ".";
    std::wstring path(length, L'\0');
    const DWORD used = GetCurrentDirectoryW(length, path.data());
    if (used == 0 || used >= length) return ".";
    path.resize(used);
    return hostUtf8(path);
}

bool hostMakeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/' || path[i] == '\\')
            CreateDirectoryW(hostWide(path.substr(0, i)).c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(hostWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool hostRemoveFile(const std::string& path) {
    if (DeleteFileW(hostWide(path).c_str())) return true;
    errno = hostErrnoOf(GetLastError());
    return false;
}

namespace {

// A C run-time descriptor over a Win32 handle (which it then owns), -1 with errno set when there is none.
int descriptorOf(HANDLE handle, int flags) {
    if (handle == INVALID_HANDLE_VALUE) {
        errno = hostErrnoOf(GetLastError());
        return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return descriptor;
}

// Other programs may read, write, rename and delete the file while it is open, as on POSIX: a file that
// is replaced while open stays readable through the handle.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

int hostOpenForWriting(const std::string& path, HostCreate how, int /*mode*/) {
    const DWORD disposition = how == HostCreate::append    ? OPEN_EXISTING
                              : how == HostCreate::newOnly ? CREATE_NEW
                                                           : CREATE_ALWAYS;
    // Without FILE_FLAG_OPEN_REPARSE_POINT a link at the name would be followed; CREATE_NEW never opens
    // anything that stands there.
    HANDLE handle = CreateFileW(hostWide(path).c_str(), GENERIC_WRITE, shareAll, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    const int descriptor =
        descriptorOf(handle, how == HostCreate::append ? _O_APPEND | _O_WRONLY : _O_WRONLY);
    if (descriptor >= 0 && how == HostCreate::append) _lseeki64(descriptor, 0, SEEK_END);
    return descriptor;
}

int hostOpenForReading(const std::string& path, bool followLink) {
    // With the right to set its times where the file allows it, as POSIX gives the owner of a file open for
    // reading.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileW(hostWide(path).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, shareAll,
                                nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        handle = CreateFileW(hostWide(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, flags,
                             nullptr);
    if (handle != INVALID_HANDLE_VALUE && !followLink) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(handle, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            CloseHandle(handle);
            errno = ELOOP;
            return -1;
        }
    }
    return descriptorOf(handle, _O_RDONLY);
}

std::FILE* hostOpenRegular(const std::string& path, const char* mode, bool create) {
    const bool update = std::strchr(mode, '+') != nullptr;
    DWORD access = update ? GENERIC_READ | GENERIC_WRITE : mode[0] == 'r' ? GENERIC_READ : GENERIC_WRITE;
    int flags = update ? _O_RDWR : mode[0] == 'r' ? _O_RDONLY : _O_WRONLY;
    if (mode[0] == 'a') flags |= _O_APPEND;
    HANDLE handle = CreateFileW(hostWide(path).c_str(), access, shareAll, nullptr,
                                create ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = hostErrnoOf(GetLastError());
        return nullptr;
    }
    // Only a file on a disk: never a console, a pipe or a device name such as CON or NUL.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        errno = EISDIR;
        return nullptr;
    }
    if (mode[0] == 'w' && !create && !SetEndOfFile(handle)) {
        const int error = hostErrnoOf(GetLastError());
        CloseHandle(handle);
        errno = error;
        return nullptr;
    }
    const int descriptor = descriptorOf(handle, flags);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = _fdopen(descriptor, mode);
    if (stream == nullptr) {
        const int error = errno;
        _close(descriptor);
        errno = error;
    }
    return stream;
}

namespace {

FILETIME fileTimeOf(std::time_t moment) {
    constexpr int64_t stepsTo1970 = 116444736000000000LL;
    const uint64_t steps = static_cast<uint64_t>(static_cast<int64_t>(moment) * 10'000'000 + stepsTo1970);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(steps);
    time.dwHighDateTime = static_cast<DWORD>(steps >> 32);
    return time;
}

bool setWritten(HANDLE handle, std::time_t moment) {
    const FILETIME written = fileTimeOf(moment);
    if (SetFileTime(handle, nullptr, nullptr, &written)) return true;
    errno = hostErrnoOf(GetLastError());
    return false;
}

} // namespace

bool hostSetModified(const std::string& path, std::time_t moment) {
    HANDLE handle = CreateFileW(hostWide(path).c_str(), FILE_WRITE_ATTRIBUTES, shareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = hostErrnoOf(GetLastError());
        return false;
    }
    const bool ok = setWritten(handle, moment);
    CloseHandle(handle);
    return ok;
}

bool hostSetModifiedOf(int descriptor, std::time_t moment) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return setWritten(handle, moment);
}

bool hostSyncDescriptor(int descriptor) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    if (FlushFileBuffers(handle)) return true;
    errno = hostErrnoOf(GetLastError());
    return false;
}

bool hostReplaceFile(const std::string& from, const std::string& to) {
    // The replacement is one step of the file system, and WRITE_THROUGH returns only once it is on the disk.
    if (MoveFileExW(hostWide(from).c_str(), hostWide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = hostErrnoOf(GetLastError());
    return false;
}
