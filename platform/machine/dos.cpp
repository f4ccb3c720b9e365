// DOS and C run-time services over the host's files, directory, memory and processes.
#include "platform/dos.h"

#include "platform/host/host.h"
#include "platform/machine/backend.h"
#include "platform/machine/machine.h"
#include "platform/machine/session.h"
#include "platform/run.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The DOS services' state, in one record so that dosReset puts all of it back at once.
struct DosState {
    // Streams that dosOpen handed out and that are still open. dosClose acts only on streams found
    // here, and dosCloseAll empties the list.
    std::vector<std::FILE*> openStreams;
    // While a session is recorded or replayed: the streams opened for writing, with their names.
    std::vector<std::pair<std::FILE*, std::string>> writeStreams;
    // Keyed by the segment number given to the program. A map leaves its other entries in place on
    // insert and erase, so pointers from dosMemPointer stay valid while other blocks come and go.
    std::map<uint16_t, std::vector<uint8_t>> memoryBlocks;
    // Advances by 0x10 per allocation whatever the block's size, so a segment is only a key into
    // memoryBlocks. Adding paragraphs to it does not reach further into the block.
    uint16_t nextSegment = 0x1000;
    uint32_t randomState = 1;
    DosWorkCounts workCounts{};
    bool memoryAvailable = true;
};

DosState dos;

// Closes a stream; one written while a session is recorded or replayed is reported once it is closed.
void closeStream(std::FILE* stream) {
    auto it = std::find_if(dos.writeStreams.begin(), dos.writeStreams.end(),
                           [&](const auto& entry) { return entry.first == stream; });
    if (it == dos.writeStreams.end()) {
        std::fclose(stream);
        return;
    }
    // Copied before the erase, which destroys the entry holding the string.
    std::string name = it->second;
    dos.writeStreams.erase(it);
    // Closing flushes the stream's buffer, so the file is complete by the time the report names
    // it.
    std::fclose(stream);
    sessionReport(&SessionHooks::fileWritten, name.c_str());
}

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    // True only when both strings ended together: "AB" against "ABC" leaves a null facing 'C' and
    // fails.
    return *a == *b;
}

bool isRegularFile(const char* name, HostEntry* info) {
    return hostEntryAt(name, true, info) && info->kind == HostEntryKind::regular;
}

// upperName is what patterns are matched against and what the program sees; hostName is the
// spelling used to reach the file and to sort.
struct DirectoryEntry {
    std::string upperName;
    std::string hostName;
};

// The regular, non-hidden files of the current directory whose names fit 8.3, in name order. Only the names
// as they stand count: the short aliases Windows makes for long names are not listed, so that a folder
// shows the same files on every host.
std::vector<DirectoryEntry> shortNameFiles() {
    std::vector<DirectoryEntry> entries;
    ++dos.workCounts.directoryPasses;
    for (const HostEntry& entry : hostListFolder(".")) {
        const char* name = entry.name.c_str();
        if (entry.hidden || !dosIsShortName(name)) continue;
        HostEntry info;
        if (!isRegularFile(name, &info)) continue;
        entries.push_back({dosListedName(name), name});
    }
    // The order matters beyond display: FindRecord::position is an index into this list, so each
    // pass over an unchanged folder must give the same sequence.
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        return dosSearchesBefore(a.hostName, b.hostName);
    });
    return entries;
}

// Matches the whole name, ignoring case, by recursing on the rest of both strings. With "*.TXT"
// and "A.TXT" the star first stands for nothing, which fails on '.' against 'A', then takes the
// 'A', and ".TXT" matches the remainder.
bool globMatch(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') {
        for (const char* rest = name;; ++rest) {
            if (globMatch(pattern + 1, rest)) return true;
            // Tested after the attempt, so that the empty remainder is tried too; this is how "A*"
            // matches "A".
            if (*rest == '\0') return false;
        }
    }
    // A '?' needs a character to stand for, so "A?" does not match "A".
    if (*name == '\0') return false;
    if (*pattern == '?' ||
        std::toupper(static_cast<unsigned char>(*pattern)) == std::toupper(static_cast<unsigned char>(*name)))
        return globMatch(pattern + 1, name + 1);
    return false;
}

// Leaves pattern and position alone; findFrom still needs the pattern and sets the position
// itself.
void fillRecord(FindRecord* record, const DirectoryEntry& entry) {
    HostEntry info;
    hostEntryAt(entry.hostName, true, &info);
    std::snprintf(record->name, sizeof record->name, "%s", entry.upperName.c_str());
    const DosStamp stamp = dosStampOf(info.modified);
    record->dosTime = stamp.time;
    record->dosDate = stamp.date;
    record->size = static_cast<uint32_t>(info.size);
}

// Keeps no list between calls: the folder is read again each time and the search resumes at an
// index. A match at index 2 stores position 3, so the next call starts just after it. Returns 0 on
// a match and -1 when none is left.
int findFrom(FindRecord* record, int32_t start) {
    std::vector<DirectoryEntry> entries = shortNameFiles();
    for (size_t i = static_cast<size_t>(std::max(start, 0)); i < entries.size(); ++i) {
        if (!dosNameMatches(record->pattern, entries[i].upperName.c_str())) continue;
        fillRecord(record, entries[i]);
        record->position = static_cast<int32_t>(i + 1);
        return 0;
    }
    // Parks the position at the end, so searching on in an unchanged folder keeps returning -1.
    record->position = static_cast<int32_t>(entries.size());
    return -1;
}

} // namespace

bool dosNameMatches(const char* pattern, const char* name) {
    return globMatch(pattern, name);
}

// Turns the program's name into the host's spelling. The exact name is tried first, which saves a
// folder pass; only then is the folder searched ignoring case, as the host may tell "Save.dat"
// from "SAVE.DAT". On failure the buffer is not written.
bool dosResolveName(const char* name, char* found, int foundSize) {
    if (!dosIsPlainName(name) || foundSize <= 0) return false;
    HostEntry info;
    if (isRegularFile(name, &info)) {
        std::snprintf(found, static_cast<size_t>(foundSize), "%s", name);
        return true;
    }
    ++dos.workCounts.directoryPasses;
    for (const HostEntry& entry : hostListFolder(".")) {
        if (equalsIgnoringCase(entry.name.c_str(), name) && isRegularFile(entry.name.c_str(), &info)) {
            std::snprintf(found, static_cast<size_t>(foundSize), "%s", entry.name.c_str());
            return true;
        }
    }
    return false;
}

std::FILE* dosOpen(const char* name, const char* mode) {
    ++dos.workCounts.opens;
    if (!dosIsPlainName(name)) {
        errno = ENOENT;
        return nullptr;
    }
    char hostName[256];
    bool exists = dosResolveName(name, hostName, sizeof hostName);
    if (!exists) {
        if (mode[0] == 'r') {
            errno = dosExists(name) ? EISDIR : ENOENT; // only a non-regular entry can be there
            return nullptr;
        }
        std::snprintf(hostName, sizeof hostName, "%s", name);
    }
    std::FILE* stream = hostOpenRegular(hostName, mode, !exists);
    if (stream != nullptr) dos.openStreams.push_back(stream);
    // Modes with 'w', 'a' or '+' can change the file, so "r+b" is noted and "rb" is not. Only
    // noted streams are reported by closeStream.
    if (stream != nullptr && session && std::strpbrk(mode, "wa+") != nullptr)
        dos.writeStreams.emplace_back(stream, hostName);
    return stream;
}

// Unlike dosResolveName this accepts an entry of any kind. dosOpen and dosReplaceFile use the
// difference to report EISDIR for a name that is taken by something other than a regular file.
bool dosExists(const char* name) {
    if (!dosIsPlainName(name)) return false;
    HostEntry info;
    if (hostEntryAt(name, false, &info)) return true;
    ++dos.workCounts.directoryPasses;
    for (const HostEntry& entry : hostListFolder("."))
        if (equalsIgnoringCase(entry.name.c_str(), name)) return true;
    return false;
}

// The order counts: fflush moves the C library's buffer to the host, and only then can syncing the
// descriptor cover those bytes. ferror catches a write that failed earlier.
bool dosCommit(std::FILE* stream) {
    if (stream == nullptr || std::fflush(stream) != 0 || std::ferror(stream)) return false;
    return hostSyncDescriptor(fileno(stream));
}

bool dosReplaceFile(const char* name, const void* bytes, uint32_t size) {
    if (!dosIsPlainName(name)) {
        errno = EINVAL;
        return false;
    }
    // An existing file keeps its spelling; a new one takes the name as given.
    char hostName[256];
    if (!dosResolveName(name, hostName, sizeof hostName)) {
        if (dosExists(name)) {
            errno = EISDIR;
            return false;
        }
        std::snprintf(hostName, sizeof hostName, "%s", name);
    }
    // The writer looks through the folder once for the temporaries a killed process left.
    ++dos.workCounts.directoryPasses;
    return hostWriteWholeFile(".", hostName, bytes, size);
}

void dosCurrentDirectory(char* path, int pathSize) {
    if (pathSize <= 0) return;
    const std::string current = hostCurrentFolder();
    // A path that does not fit with its terminating null becomes ".", since a cut-off path would
    // name a different folder. Ten characters need a pathSize of at least 11.
    if (current.size() >= static_cast<size_t>(pathSize)) {
        std::snprintf(path, static_cast<size_t>(pathSize), ".");
        return;
    }
    std::snprintf(path, static_cast<size_t>(pathSize), "%s", current.c_str());
}

void dosClose(std::FILE* stream) {
    if (stream == nullptr) return;
    auto it = std::find(dos.openStreams.begin(), dos.openStreams.end(), stream);
    // A stream not in the list, such as one closed before, is ignored, because passing it to
    // fclose again would be undefined.
    if (it == dos.openStreams.end()) return;
    // Removed before closing, as the report in closeStream may throw and the list must not keep a
    // closed stream.
    dos.openStreams.erase(it);
    closeStream(stream);
}

void dosCloseAll() {
    // Closing a written file tells a replay, whose comparison may end the program from inside the close
    // (ProgramExit). The list is taken over first, so a later call closes nothing twice, and every stream
    // is closed before that exception goes on.
    std::vector<std::FILE*> streams;
    streams.swap(dos.openStreams);
    std::exception_ptr ended;
    for (std::FILE* stream : streams) {
        try {
            closeStream(stream);
        } catch (...) {
            // Only the first exception is kept; later ones are dropped so that the loop reaches
            // the remaining streams.
            if (!ended) ended = std::current_exception();
        }
    }
    if (ended) std::rethrow_exception(ended);
}

int dosOpenCount() {
    return static_cast<int>(dos.openStreams.size());
}

bool dosIsOpen(const std::FILE* stream) {
    return stream != nullptr &&
           std::find(dos.openStreams.begin(), dos.openStreams.end(), stream) != dos.openStreams.end();
}

// Asks the host for the size, so bytes still in the stream's own buffer are not counted. A null
// stream and a failed query give 0, just like an empty file.
uint32_t dosFileLength(std::FILE* stream) {
    struct stat info {};
    if (stream == nullptr || fstat(fileno(stream), &info) != 0) return 0;
    return static_cast<uint32_t>(info.st_size);
}

// Starts a search: the record is cleared and takes the pattern, and it carries all the state
// dosFindNext needs. The attribute is ignored.
int dosFindFirst(const char* pattern, uint8_t /*attribute*/, FindRecord* record) {
    std::memset(record, 0, sizeof *record);
    std::snprintf(record->pattern, sizeof record->pattern, "%s", pattern);
    int result = findFrom(record, 0);
    return sessionAnswer(&SessionHooks::find, result, record);
}

int dosFindNext(FindRecord* record) {
    int result = findFrom(record, record->position);
    return sessionAnswer(&SessionHooks::find, result, record);
}

// Collects the whole folder in one pass, where a find loop makes one pass per call. The records
// have no pattern and position 0, and the session is not told.
std::vector<FindRecord> dosListFiles() {
    std::vector<FindRecord> records;
    for (const DirectoryEntry& entry : shortNameFiles()) {
        FindRecord record{};
        fillRecord(&record, entry);
        records.push_back(record);
    }
    return records;
}

DosWorkCounts dosWorkCounts() {
    return dos.workCounts;
}

// ---- Memory blocks -------------------------------------------------------------------------------------

void dosSetMemoryAvailable(bool available) {
    dos.memoryAvailable = available;
}

// Returns -1 on success. Otherwise the result is the largest size on offer in paragraphs, or 0
// while memory is switched off, and *segment stays untouched. Blocks already handed out do not
// reduce that figure.
int dosAllocMem(uint32_t paragraphs, uint16_t* segment) {
    constexpr uint32_t largestBlock = 0x9000; // about 576 KB of conventional memory
    if (!dos.memoryAvailable || paragraphs > largestBlock || paragraphs == 0)
        return dos.memoryAvailable ? largestBlock : 0;
    uint16_t chosen = dos.nextSegment;
    dos.nextSegment = static_cast<uint16_t>(dos.nextSegment + 0x10);
    // A paragraph is 16 bytes, so 0x100 paragraphs give 4096 zeroed bytes.
    dos.memoryBlocks[chosen].assign(static_cast<size_t>(paragraphs) * 16, 0);
    *segment = chosen;
    return -1;
}

void dosFreeMem(uint16_t segment) {
    dos.memoryBlocks.erase(segment);
}

// Gives null for a segment that was never allocated or has been freed. The pointer is valid until
// dosFreeMem or dosReset drops the block.
uint8_t* dosMemPointer(uint16_t segment) {
    auto it = dos.memoryBlocks.find(segment);
    return it == dos.memoryBlocks.end() ? nullptr : it->second.data();
}

// ---- Program execution ---------------------------------------------------------------------------------

int dosExec(const char* program, const char* const* args) {
    char hostName[256];
    bool startable = dosResolveName(program, hostName, sizeof hostName) && hostIsProgram(hostName);
    // A name without an extension is, on a host whose programs carry one (Windows: START is START.EXE),
    // also looked for with it.
    const std::string withSuffix = hostProgramName(program);
    if (!startable && withSuffix != program)
        startable = dosResolveName(withSuffix.c_str(), hostName, sizeof hostName) && hostIsProgram(hostName);
    // The leading "./" ties the program to the current directory. If nothing can be started, the
    // name as given goes into the path for the refusal to show.
    std::string path = std::string("./") + (startable ? hostName : program);
    // argv holds pointers into path and args, so path must not change from here on. args[0] is
    // skipped, as path takes its place.
    std::vector<const char*> argv{path.c_str()};
    size_t tail = 0;
    for (int i = 1; args[i] != nullptr && args[i][0] != '\0'; ++i) {
        // Each argument counts with the blank before it: "AB" and "C" make 3 + 2 = 5.
        tail += 1 + std::strlen(args[i]);
        argv.push_back(args[i]);
    }
    argv.push_back(nullptr);
    // A DOS command tail holds at most 126 characters before its closing carriage return.
    bool refused = !startable || tail > 126;
    // Reported before the attempt, because a successful exec replaces the process and never comes
    // back here.
    sessionReport(&SessionHooks::exec, argv.data(), refused);
    if (refused) {
        backendExecRefused(argv.data());
        return -1;
    }
    int result = backendExec(path.c_str(), argv.data());
    sessionReport(&SessionHooks::execFailed);
    return result;
}

// ---- Time, random numbers, delay ---------------------------------------------------------------------

uint32_t dosTime() {
    uint32_t seconds = backendTime();
    return sessionAnswer(&SessionHooks::time, seconds);
}
void dosSrand(uint16_t seed) {
    dos.randomState = seed;
}
int dosRand() {
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The result comes from
    // bits 16 to 30: from state 1 the new state is 1103527590 and the value 16838.
    dos.randomState = dos.randomState * 1103515245u + 12345u;
    return static_cast<int>((dos.randomState >> 16) & 0x7FFF);
}

void dosDelay(uint32_t ms) {
    // Widened before multiplying, as a 32-bit product would overflow beyond about 4294 seconds.
    int64_t deadline = machineNowUs() + static_cast<int64_t>(ms) * 1000;
    // Done before the loop so that a delay of 0, which never waits, still lets pending interrupts
    // run.
    machineDeliverInterrupts();
    while (machineNowUs() < deadline)
        machineWait(deadline, WaitKind::time);
}

// ---- Standard output and exit ------------------------------------------------------------------------

void printOut(const char* format, ...) {
    // Longer output is cut to 1023 characters; the session and the backend get the same text.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    sessionReport(&SessionHooks::output, text, backendStdoutPlace());
    backendStdout(text);
}

// Goes straight to standard error with a newline added, past both the session and the backend.
void printNotice(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void dosExit(int status) {
    // Leaves by exception, so the destructors of the calling functions run; code in between must
    // let ProgramExit pass.
    throw ProgramExit{status};
}

void dosReset() {
    // Must come first: replacing the record forgets the stream pointers, and files still open
    // could then no longer be closed.
    dosCloseAll();
    dos = DosState{};
}
