// The host's side of the programs: the per-user folders they keep files in, and the few file, process and
// environment calls that differ between hosts (POSIX in host.cpp, Win32 in host_win32.cpp); the variables
// that steer the programs are named in env.h. Names and paths are UTF-8 on every host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

// ---- Per-user folders -------------------------------------------------------------------------------------
enum class HostFolder {
    config, // $XDG_CONFIG_HOME, ~/.config: the window settings (Windows: the roaming application data)
    data,   // $XDG_DATA_HOME, ~/.local/share: screenshots (Windows: the local application data)
    cache,  // $XDG_CACHE_HOME, ~/.cache: the X compose cache (Windows: the local application data)
    state,  // $XDG_STATE_HOME, ~/.local/state: recorded sessions (Windows: the local application data)
};

// The folder of kind: its XDG variable when that names an absolute path, else its place under $HOME, else
// (no home) that place under the current folder. On Windows the XDG variable when it names an absolute
// path, else the user's known folder (%APPDATA%, %LOCALAPPDATA%), else the current folder. Nothing is
// created.
std::string hostFolder(HostFolder kind);
// The user's pictures folder on Windows (the Pictures known folder), "" when it has none; "" elsewhere
// (the XDG user-dirs rule is the window settings' own).
std::string hostPicturesFolder();

// ---- The environment and the clock ------------------------------------------------------------------------
// Sets a variable of this process's environment (which the programs it starts inherit), or removes it.
void hostSetVariable(const char* name, const char* value);
void hostUnsetVariable(const char* name);
// The local calendar time of a moment, in the process's time zone.
std::tm hostLocalTime(std::time_t moment);

// ---- Processes -------------------------------------------------------------------------------------------
long hostProcessId();
// True when no process of that number runs (a number in use by another user's process is not gone).
bool hostProcessGone(long pid);
// True when path names a regular file this host can start as a program.
bool hostIsProgram(const std::string& path);
// The file name of the program name: name itself on POSIX; on Windows name.EXE when name has no
// extension.
std::string hostProgramName(const std::string& name);
// Hands the process over to the program at path with the arguments argv (argv[0] first, null-terminated),
// in the same folder with the same environment and standard files. POSIX replaces the process (execv).
// Windows has no such call: the program is started, this process waits for it without holding anything
// the program needs, and ends with its status, so whoever waits on the first program (a console, a
// launcher) sees the chain end when its last program does. Returns only when the program could not be
// started (-1, errno set).
int hostHandOver(const char* path, const char* const* argv);

// ---- End requests --------------------------------------------------------------------------------------
// Calls handler when the host asks the program to end: SIGINT, SIGTERM and SIGHUP on POSIX; on Windows
// Ctrl+C, Ctrl+Break, the console window's close, log-off and shut-down. The handler runs in a signal
// handler or on a thread of its own: it may only set a flag. With restartCalls, a system call that a
// signal interrupts goes on (SA_RESTART); without, it returns early (a sleep ends). On Windows, a close,
// log-off or shut-down gives the program a few seconds to end by itself before the process is ended.
void hostCatchEndRequests(void (*handler)(), bool restartCalls);
// Puts back what the host did with those requests before.
void hostReleaseEndRequests();

// ---- Files -----------------------------------------------------------------------------------------------
enum class HostEntryKind { regular, folder, link, other };
struct HostEntry {
    std::string name;
    HostEntryKind kind = HostEntryKind::other;
    std::time_t modified = 0; // seconds since 1970, UTC
    long modifiedNs = 0;      // and the nanoseconds past them
    uint64_t size = 0;
    bool ours = false;       // owned by this process's user
    bool hidden = false;     // a dot name, or on Windows one marked hidden or system
    bool executable = false; // an execute permission is set (POSIX; Windows goes by the name)
};
// What stands at path: a link itself (followLink false) or what it leads to. False when nothing does.
bool hostEntryAt(const std::string& path, bool followLink, HostEntry* entry);
// Every entry of folder but "." and "..", links not followed, in the host's order; empty (and readable
// false, when given) when it cannot be read.
std::vector<HostEntry> hostListFolder(const std::string& folder, bool* readable = nullptr);
// The current folder's path ("." when it cannot be told).
std::string hostCurrentFolder();
// Makes path and the folders above it (mode 0755 on POSIX); true when it is a folder afterwards.
bool hostMakeFolders(const std::string& path);
bool hostRemoveFile(const std::string& path);

enum class HostCreate {
    newOnly, // a new file where nothing stands (nothing planted at the name is followed or overwritten)
    replace, // created, or emptied when there
    append,  // an existing file, written at its end
};
// Opens path for writing as a C run-time descriptor (write, close; never inherited by programs started
// later), with the permissions mode (less the umask; POSIX only) when created. -1 with errno set when it
// cannot.
int hostOpenForWriting(const std::string& path, HostCreate how, int mode = 0644);
// Opens path for reading as a C run-time descriptor (read, fstat, close; never inherited), never waiting
// on a FIFO. Without followLink a link at path is refused (errno ELOOP). -1 with errno set when it cannot.
int hostOpenForReading(const std::string& path, bool followLink);
// Opens path for a stdio mode ("rb", "rb+", "wb+", "ab") so that only a regular file can come of it: the
// open itself never waits on a FIFO or a device, and whatever is not a regular file once open is closed
// again (errno EISDIR). With create, the file is made new where nothing stands (a link planted at the name
// is never followed); otherwise a "w" mode empties the file only once it is known to be a regular one.
std::FILE* hostOpenRegular(const std::string& path, const char* mode, bool create);
// Gives the file at path, or open as descriptor, the modification time moment (its access time stays).
bool hostSetModified(const std::string& path, std::time_t moment);
bool hostSetModifiedOf(int descriptor, std::time_t moment);
// What was written through descriptor is on the disk.
bool hostSyncDescriptor(int descriptor);
// Puts the file from over the file to (which may exist) in one step, so that a kill at any moment leaves
// either the old file or the new one at to, and makes the change durable; errno set when it fails.
bool hostReplaceFile(const std::string& from, const std::string& to);

#ifdef _WIN32
// UTF-8 and the UTF-16 of the Win32 calls.
std::wstring hostWide(const std::string& text);
std::string hostUtf8(const std::wstring& text);
// errno's value for a Win32 error.
int hostErrnoOf(unsigned long error);
// The command line that hands argv (null-terminated) to a program whose C run-time splits it again into
// the same arguments (quoting spaces, tabs and quotes, doubling backslashes before a quote).
std::wstring hostCommandLine(const char* const* argv);
#endif
