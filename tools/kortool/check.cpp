// CHECK.DAT: the reference lengths, DOS times and dates and checksums of the game's files, which the
// front-end tests on its first run. The records, the checksum pass and the verdicts are the front-end's own
// (integrity/checksums.h), so what this module writes and reports is what the self-test computes.
#include "integrity/checksums.h"
#include "platform/host/host.h"
#include "tools/kortool/kortool.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kortool {

namespace fs = std::filesystem;

namespace {

// Filled by statRegular only when it returns true. Until then size has no defined value, so
// callers read the fields only after success.
struct StatInfo {
    uint32_t size;
    DosStamp stamp;
};

bool statRegular(const fs::path& path, StatInfo* info) {
    struct stat host {};
    // stat follows symbolic links, so a link to a regular file passes here. restampFromCheckFile
    // therefore asks isLink separately.
    if (stat(path.string().c_str(), &host) != 0 || !S_ISREG(host.st_mode)) return false;
    info->size = static_cast<uint32_t>(host.st_size);
    info->stamp = dosStampOf(host.st_mtime);
    return true;
}

// The directory search of the front-end: among the regular files of folder with 8.3 names, the first in
// the order of their upper-case names whose name equals name, case-insensitively. Empty when none is.
fs::path listedPath(const fs::path& folder, const std::string& name, StatInfo* info) {
    const std::string wanted = dosListedName(name);
    std::vector<std::string> matches;
    // With the error_code overload, a folder that cannot be opened gives an empty range instead of
    // an exception, and the search ends as not found.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string host = entry.path().filename().string();
        if (dosIsShortName(host.c_str()) && dosListedName(host) == wanted) matches.push_back(host);
    }
    // A case-sensitive host can hold both a.dat and A.DAT. Sorting makes the choice independent of
    // the order in which the host lists the folder.
    std::sort(matches.begin(), matches.end(), dosSearchesBefore);
    // Matches that are not regular files, such as a folder of that name, are passed over and the
    // next one is tried. info then describes the path returned.
    for (const std::string& host : matches)
        if (statRegular(folder / host, info)) return folder / host;
    return {};
}

bool findListed(const fs::path& folder, const std::string& name, StatInfo* info) {
    return !listedPath(folder, name, info).empty();
}

// The file the front-end opens for name: the exact name if it is a regular file, else any regular file
// whose name equals it case-insensitively.
std::FILE* openListed(const fs::path& folder, const std::string& name) {
    // Must come before the joins below: an absolute name joined with / would replace folder
    // altogether.
    if (!dosIsPlainName(name.c_str())) return nullptr;
    StatInfo info;
    if (statRegular(folder / name, &info)) return std::fopen((folder / name).string().c_str(), "rb");
    std::error_code error;
    // Unlike listedPath, this takes the first match in the host's own directory order, unsorted
    // and without the 8.3 test. The caller owns and closes the stream returned.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string host = entry.path().filename().string();
        if (dosListedName(host) == dosListedName(name) && statRegular(entry.path(), &info))
            return std::fopen(entry.path().string().c_str(), "rb");
    }
    return nullptr;
}

std::string verdictText(EntryVerdict verdict) {
    return std::string(verdictWords(verdict).lead) + verdictWords(verdict).finding;
}

// Unpacks the DOS bit fields: date holds the year from bit 9, the month in bits 5-8 and the day in
// bits 0-4; time holds hours from bit 11, minutes in bits 5-10 and two-second units in bits 0-4.
// Date 0x2A21 gives 21, 1, 1, so 2001-01-01; time 0x6C20 gives 13:33:00. Nothing is range-checked:
// a stored month 0 prints as 00.
std::string stampText(uint16_t time, uint16_t date) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", firstDosYear + (date >> 9),
                  (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

std::string checksumText(const FileChecksums& sums) {
    char text[64];
    std::snprintf(text, sizeof text, "crc %04X  sum %08lX  product %08lX", sums.crc,
                  static_cast<unsigned long>(sums.byteSum), static_cast<unsigned long>(sums.productHash));
    return text;
}

} // namespace

std::time_t parseDosTime(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char separator = 0;
    int used = 0;
    // The two %n leave in used the end of the last part that was read: 16 for "1996-05-01 12:30",
    // 19 with seconds. Comparing it with the text's length refuses trailing characters, so
    // "1996-05-01 12:30:" fails with 16 against 17. The conversions also accept a minus sign,
    // hence the tests for negative values.
    const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n:%2d%n", &year, &month, &day,
                                   &separator, &hour, &minute, &used, &second, &used);
    if (fields < 6 || (separator != ' ' && separator != 'T') || static_cast<size_t>(used) != text.size() ||
        year < firstDosYear || year > lastDosYear || month < 1 || month > 12 || day < 1 || day > 31 ||
        hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0)
        throw ToolError{"\"" + text + "\" is no time of the form YYYY-MM-DD HH:MM[:SS] in 1980-2107"};
    std::tm utc{};
    // std::tm counts years from 1900 and months from 0.
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // utc goes in by pointer and its day is compared with the typed one afterwards: 1996-02-30
    // carried over to 1 March shows as day 1 instead of 30 and is refused. The range test above
    // lets such dates through.
    const std::time_t moment = dosUtcMoment(&utc);
    if (moment == static_cast<std::time_t>(-1) || utc.tm_mday != day)
        throw ToolError{"\"" + text + "\" is no day of the calendar"};
    return moment;
}

std::string dosStampText(DosStamp stamp) {
    return stampText(stamp.time, stamp.date);
}

void setModificationTime(const std::string& path, std::time_t moment) {
    if (!hostSetModified(path, moment))
        throw ToolError{path + ": cannot set its time: " + std::strerror(errno)};
}

// Judges only the last component of each path and throws at the first bad one. makeCheckFile
// repeats the test for each entry, so this serves to refuse a whole list before other work begins.
void refuseLongNames(const std::vector<std::string>& paths) {
    for (const std::string& file : paths)
        if (!dosIsShortName(dosListedName(fs::path(file).filename().string()).c_str()))
            throw ToolError{file + ": has no 8.3 name, so the front-end could never find it"};
}

// Builds the whole file image in memory: first the entries, in the order of paths, then the table
// behind a blank header, and last the header, which needs the finished table's checksums. Any
// unsuitable file throws, so no partial image is returned.
Bytes makeCheckFile(const std::vector<std::string>& paths) {
    // The header's entryCount has 16 bits; a larger count would be cut by the cast below.
    if (paths.size() > 0xFFFF) throw ToolError{"CHECK.DAT lists at most 65535 files"};
    std::vector<CheckEntry> entries;
    for (const std::string& path : paths) {
        const std::string name = dosListedName(fs::path(path).filename().string());
        if (!dosIsShortName(name.c_str()))
            throw ToolError{path + ": \"" + name + "\" is no 8.3 name, so the front-end could never find it"};
        // Folders are dropped from the names, so one/a.dat and two/A.DAT both become A.DAT and the
        // second is refused.
        for (const CheckEntry& other : entries)
            if (name == other.fileName) throw ToolError{path + ": " + name + " is listed twice"};
        StatInfo info;
        if (!statRegular(path, &info)) throw ToolError{path + ": is no readable file"};
        const Bytes content = readWholeFile(path);
        // The length comes from statRegular and the checksums from a separate read; both must
        // describe the same bytes.
        if (content.size() != info.size) throw ToolError{path + ": changed while it was read"};
        const FileChecksums sums = checksumsOfContent(content.data(), content.size());
        // Zeroed so that the bytes of fileName after the terminator are fixed: they are part of
        // the table and count in its checksums.
        CheckEntry entry{};
        // An 8.3 name has at most 8 + 1 + 3 = 12 characters, so with its terminator it takes up to
        // 13 bytes.
        std::memcpy(entry.fileName, name.c_str(), name.size() + 1);
        entry.fileLength = info.size;
        entry.fileTime = info.stamp.time;
        entry.fileDate = info.stamp.date;
        entry.byteSum = sums.byteSum;
        entry.productHash = sums.productHash;
        entry.crc = sums.crc;
        entries.push_back(entry);
    }
    Bytes file(sizeof(CheckHeader) + entries.size() * sizeof(CheckEntry));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!entries.empty())
        std::memcpy(file.data() + sizeof(CheckHeader), entries.data(), entries.size() * sizeof(CheckEntry));
    // The checksums cover the table alone, because the header that stores them cannot be part of
    // them. The length in the header counts the whole file, header included.
    const FileChecksums sums =
        checksumsOfContent(file.data() + sizeof(CheckHeader), file.size() - sizeof(CheckHeader));
    const CheckHeader header{static_cast<uint16_t>(entries.size()), static_cast<uint32_t>(file.size()),
                             sums.byteSum, sums.productHash, sums.crc};
    std::memcpy(file.data(), &header, sizeof header);
    return file;
}

// Damage to the reference file or to a listed file goes into the report and does not throw; only
// failing to read the reference file itself does. The listed files are looked for in the folder
// that holds it.
CheckReport verifyCheckFile(const std::string& path) {
    const Bytes bytes = readWholeFile(path);
    // A bare "CHECK.DAT" has an empty parent path, which names no folder that could be searched.
    const fs::path folder = fs::path(path).has_parent_path() ? fs::path(path).parent_path() : fs::path(".");
    CheckReport report;

    CheckHeader header{};
    // A file shorter than the header fills only its first fields; the rest stay zero, and
    // judgeReference decides on that.
    if (!bytes.empty()) std::memcpy(&header, bytes.data(), std::min(bytes.size(), sizeof header));
    const size_t tableSize = bytes.size() > sizeof header ? bytes.size() - sizeof header : 0;
    // The table starts tableSize bytes before the end. For a file of 10 bytes tableSize is 0, so
    // the pointer is the end and nothing is read.
    const FileChecksums computed = checksumsOfContent(bytes.data() + bytes.size() - tableSize, tableSize);
    report.text = "Checking reference file ... ";
    const ReferenceVerdict reference = judgeReference(header, computed, static_cast<uint32_t>(bytes.size()));
    report.text += std::string(verdictWords(reference).lead) + verdictWords(reference).finding + "\n";
    report.referenceFailed = reference != ReferenceVerdict::passed;

    // The entries are checked even when the reference failed, so entryCount may be wrong and each
    // entry needs its own bounds test. When that test fails, i is the number of whole entries
    // before it.
    for (unsigned i = 0; i < header.entryCount; ++i) {
        const size_t offset = sizeof header + i * sizeof(CheckEntry);
        if (offset + sizeof(CheckEntry) > bytes.size()) {
            report.text += "Reference file ends early: " + std::to_string(i) + " of " +
                           std::to_string(header.entryCount) + " entries present.\n";
            report.referenceFailed = true;
            break;
        }
        CheckEntry entry;
        // Copied out because an entry's offset in the byte buffer need not suit the alignment of
        // CheckEntry.
        std::memcpy(&entry, bytes.data() + offset, sizeof entry);
        // strnlen stops at the field's end, so a name that fills it without a terminator is not
        // read past.
        const std::string name(entry.fileName, strnlen(entry.fileName, sizeof entry.fileName));

        // Starts as neither found nor read; a name that is not checkable skips both steps below
        // and is judged that way.
        EntryObservation seen{};
        StatInfo info;
        // A name that cannot name a file (a wildcard, a path, a long name) is unreadable, as in the
        // self-test.
        const bool checkable = isCheckableName(name.c_str());
        if (checkable && findListed(folder, name, &info)) {
            seen.found = true;
            seen.size = info.size;
            seen.dosTime = info.stamp.time;
            seen.dosDate = info.stamp.date;
        }
        // Content is looked up apart from size and time, by openListed's own rule, so a file may
        // be found and still not read.
        if (std::FILE* file = checkable ? openListed(folder, name) : nullptr) {
            seen.sums = computeChecksums(file);
            // The error flag must be taken before fclose, after which the stream is gone.
            seen.read = !std::ferror(file);
            std::fclose(file);
        }
        const EntryVerdict verdict = judgeEntry(entry, seen);
        // Two separate counters: whether an unreadable entry also counts as failed is up to
        // isFailure.
        if (isFailure(verdict)) ++report.failed;
        if (verdict == EntryVerdict::unreadable) ++report.unreadable;
        char line[96];
        std::snprintf(line, sizeof line, "Checking %13s ... %s\n", name.c_str(),
                      verdictText(verdict).c_str());
        report.text += line;
    }
    report.text += "Check complete: " + std::to_string(report.failed) + " failed, " +
                   std::to_string(report.unreadable) + " unable to read" +
                   (report.referenceFailed ? ", the reference file is damaged" : "") + ".\n";
    return report;
}

namespace {

// The checksums of what descriptor reads from its position to its end, read in blocks; count is how many
// bytes it read. False on a read error.
bool checksumsRead(int descriptor, FileChecksums* sums, uint64_t* count) {
    *sums = initialChecksums();
    *count = 0;
    uint8_t block[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, block, sizeof block);
        // A signal interrupted the read before any data came; trying again loses nothing.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        for (ssize_t i = 0; i < got; ++i)
            addChecksumByte(*sums, block[i]);
        *count += static_cast<uint64_t>(got);
    }
    // One closing 0xFF goes into the sums but not into count, even for an empty file. The listed
    // sums compared in restampOne come from checksumsOfContent, so both must end alike or no file
    // would match.
    addChecksumByte(*sums, 0xFF);
    return true;
}

// A link (a symbolic link, or on Windows any reparse point: a junction, a mount point) stands at path;
// its time is its target's, which may be outside the folder.
bool isLink(const fs::path& path) {
    HostEntry entry;
    return hostEntryAt(path.string(), false, &entry) && entry.kind == HostEntryKind::link;
}

// Restamps one listed file found at path when its content is the listed one; says what it did. The file
// judged is the file restamped: opened once, never through a link, and never one with other names (a hard
// link), whose time would change wherever else it is. Its size is judged before a byte is read.
std::string restampOne(const std::string& path, const CheckEntry& entry, DosStamp listed, std::time_t moment,
                       RestampReport* report) {
    // Declared outside the try so that the file stays open for the steps below; its destructor
    // closes the descriptor on each return and throw.
    std::unique_ptr<RegularFile> file;
    try {
        // false refuses a link, so one put here after the isLink test ends as "cannot be read".
        file = std::make_unique<RegularFile>(path, false);
    } catch (const ToolError&) {
        return "cannot be read: left alone";
    }
    if (file->info.st_nlink > 1)
        return "has other names too (a hard link), whose time would change: left alone";
    if (static_cast<uint64_t>(file->info.st_size) != entry.fileLength)
        return "its content differs from the listing: left alone";
    FileChecksums sums;
    uint64_t count = 0;
    if (!checksumsRead(file->descriptor, &sums, &count)) return "cannot be read: left alone";
    // count is compared again because the file may have grown or shrunk since its size was taken
    // at opening.
    if (count != entry.fileLength || sums != checksumsOf(entry))
        return "its content differs from the listing: left alone";
    // Compared as DOS stamps, which count in steps of two seconds: a difference lost in that
    // rounding causes no rewrite.
    if (dosStampOf(file->info.st_mtime) == listed) return "has its listed time";
    // A failure here throws and ends the whole run; files restamped before it keep their new
    // times.
    if (!hostSetModifiedOf(file->descriptor, moment))
        throw ToolError{path + ": cannot set its time: " + std::strerror(errno)};
    ++report->restamped;
    return "given its listed time " + dosStampText(listed);
}

} // namespace

// Unlike verifyCheckFile, this throws on a damaged reference before it touches a file. Then each
// entry is taken in turn, and a refusal for one leaves the others to go on.
RestampReport restampFromCheckFile(const std::string& path) {
    const Bytes bytes = readWholeFile(path);
    const fs::path folder = fs::path(path).has_parent_path() ? fs::path(path).parent_path() : fs::path(".");
    CheckHeader header{};
    if (!bytes.empty()) std::memcpy(&header, bytes.data(), std::min(bytes.size(), sizeof header));
    const size_t tableSize = bytes.size() > sizeof header ? bytes.size() - sizeof header : 0;
    const FileChecksums computed = checksumsOfContent(bytes.data() + bytes.size() - tableSize, tableSize);
    // The times come from the entries: entries that no longer match their own checksums must give none.
    if (judgeReference(header, computed, static_cast<uint32_t>(bytes.size())) != ReferenceVerdict::passed ||
        sizeof header + size_t{header.entryCount} * sizeof(CheckEntry) > bytes.size())
        throw ToolError{path + ": is damaged: nothing restamped"};

    RestampReport report;
    for (unsigned i = 0; i < header.entryCount; ++i) {
        CheckEntry entry;
        // Within bounds for each i: the test above has shown that entryCount entries fit in the
        // file.
        std::memcpy(&entry, bytes.data() + sizeof header + i * sizeof(CheckEntry), sizeof entry);
        const std::string name(entry.fileName, strnlen(entry.fileName, sizeof entry.fileName));
        const DosStamp listed{entry.fileTime, entry.fileDate};
        std::string outcome;
        StatInfo info;
        const fs::path file = isCheckableName(name.c_str()) ? listedPath(folder, name, &info) : fs::path();
        std::time_t moment = 0;
        if (file.empty()) {
            outcome = "not found: left alone";
        } else if (!dosMomentOf(listed, &moment)) {
            outcome = "its listed time is no time a file can have: left alone";
        } else if (isLink(file)) {
            // listedPath follows links when it tests for a regular file, so a link to one gets
            // this far.
            outcome = "is a link: left alone";
        } else {
            outcome = restampOne(file.string(), entry, listed, moment, &report);
        }
        // The count hangs on the wording: each outcome that refuses a file must contain "left
        // alone" and no other may. "has its listed time" raises neither counter, so the two totals
        // can add up to less than entryCount.
        if (outcome.find("left alone") != std::string::npos) ++report.left;
        char line[160];
        std::snprintf(line, sizeof line, "%13s ... %s\n", name.c_str(), outcome.c_str());
        report.text += line;
    }
    report.text += std::to_string(report.restamped) + " given their listed times, " +
                   std::to_string(report.left) + " left alone.\n";
    return report;
}

// Prints the stored values without recomputing a checksum, so a listing says nothing about damage.
// The errors name no file, since only the bytes are given.
std::string describeCheckFile(const Bytes& bytes) {
    CheckHeader header{};
    if (bytes.size() < sizeof header)
        throw ToolError{"holds " + std::to_string(bytes.size()) +
                        " bytes, too few for the 16-byte header of a CHECK.DAT"};
    std::memcpy(&header, bytes.data(), sizeof header);
    // Bytes beyond the counted entries are accepted; they show in the output as a file size
    // different from the header's length.
    const size_t listed = sizeof header + size_t{header.entryCount} * sizeof(CheckEntry);
    if (listed > bytes.size())
        throw ToolError{"the header counts " + std::to_string(header.entryCount) + " entries, " +
                        std::to_string(listed) + " bytes, but the file holds " +
                        std::to_string(bytes.size()) + ": not a CHECK.DAT, or one cut short"};
    std::string text = "entries     " + std::to_string(header.entryCount) + "\nlength      " +
                       std::to_string(header.fileLength) + " (the file has " + std::to_string(bytes.size()) +
                       ")\ntable       " + checksumText(checksumsOf(header)) + "\n";
    for (unsigned i = 0; i < header.entryCount; ++i) {
        CheckEntry entry;
        std::memcpy(&entry, bytes.data() + sizeof header + i * sizeof(CheckEntry), sizeof entry);
        char line[160];
        // The precision 13 ends the name even when the field has no terminator.
        std::snprintf(line, sizeof line, "%-12.13s %10lu  %s  %s\n", entry.fileName,
                      static_cast<unsigned long>(entry.fileLength),
                      stampText(entry.fileTime, entry.fileDate).c_str(),
                      checksumText(checksumsOf(entry)).c_str());
        text += line;
    }
    return text;
}

} // namespace kortool
