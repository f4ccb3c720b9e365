// The rules of DOS file names, time stamps and the directory search, shared by the platform layer's DOS
// services (platform/machine/dos.cpp) and the data-file tool's CHECK.DAT commands, so that `kortool check` judges
// files exactly as the front-end finds them. Free of any other platform code.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

// A name DOS and Windows take for a device, whatever its extension and letter case: CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, CONIN$ and CONOUT$ ("NUL.DAT" opens the null device, not a file).
constexpr bool dosIsDeviceName(const char* name) {
    char base[9] = {};
    int length = 0;
    for (const char* c = name; *c != '\0' && *c != '.'; ++c) {
        if (length == 8) return false;
        base[length++] = *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
    }
    auto is = [&](const char* device) {
        int i = 0;
        while (device[i] != '\0' && device[i] == base[i])
            ++i;
        return device[i] == '\0' && base[i] == '\0';
    };
    if (is("CON") || is("PRN") || is("AUX") || is("NUL") || is("CONIN$") || is("CONOUT$")) return true;
    return length == 4 &&
           ((base[0] == 'C' && base[1] == 'O' && base[2] == 'M') ||
            (base[0] == 'L' && base[1] == 'P' && base[2] == 'T')) &&
           base[3] >= '1' && base[3] <= '9';
}

// An 8.3 name: 1-8 characters, optionally a '.' and 1-3 more, of the characters DOS allows in a file name
// (ASCII letters and digits and !#$%&'()-@^_`{}~), and not a device's name. Wildcards, paths, "." and "..",
// hidden names, long names and device names are not.
constexpr bool dosIsShortName(const char* name) {
    constexpr char allowed[] = "!#$%&'()-@^_`{}~";
    int base = 0, extension = -1;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '.') {
            if (extension >= 0 || base == 0) return false;
            extension = 0;
            continue;
        }
        bool ok = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
        for (const char* a = allowed; !ok && *a != '\0'; ++a)
            ok = *c == *a;
        if (!ok) return false;
        if (extension >= 0)
            ++extension;
        else
            ++base;
    }
    return base >= 1 && base <= 8 && (extension == -1 || (extension >= 1 && extension <= 3)) &&
           !dosIsDeviceName(name);
}

// The largest data file the programs and tools read, checksum or pack, 64 MiB: far beyond any data file of
// the game (its largest, the pictures, is a few hundred kilobytes), so a larger file at a data file's name
// is none of the game's and is left out rather than read.
constexpr uint64_t dosLargestDataFile = uint64_t{64} << 20;

// DOS time stamps. DOS keeps no time zone, so this layer fixes one for every backend and tool: a file's DOS
// time and date are the UTC clock time of its last write. A time then means the same on every machine:
// an archive or a copy that keeps a file's moment (tar, zip, cp -a) keeps its DOS time too, in whatever
// time zone it is unpacked, and so CHECK.DAT keeps matching it.
struct DosStamp {
    uint16_t time = 0; // hour * 2048 + minute * 32 + second / 2
    uint16_t date = 0; // (year - 1980) * 512 + month * 32 + day
    friend bool operator==(const DosStamp&, const DosStamp&) = default;
};
constexpr int firstDosYear = 1980;
constexpr int lastDosYear = 2107;

// The DOS time and date of a moment (seconds since 1970): its UTC clock time, seconds halved, years before
// 1980 and after 2107 clamped to those.
inline DosStamp dosStampOf(std::time_t moment) {
    std::tm utc{};
#ifdef _WIN32
    const bool known = gmtime_s(&utc, &moment) == 0;
#else
    const bool known = gmtime_r(&moment, &utc) != nullptr;
#endif
    if (!known) utc.tm_year = moment < 0 ? 0 : 9999; // beyond any calendar
    const int year = std::clamp(utc.tm_year + 1900, firstDosYear, lastDosYear);
    DosStamp stamp;
    stamp.time = static_cast<uint16_t>(utc.tm_hour * 2048 + utc.tm_min * 32 + utc.tm_sec / 2);
    stamp.date = static_cast<uint16_t>((year - firstDosYear) * 512 + (utc.tm_mon + 1) * 32 + utc.tm_mday);
    return stamp;
}

// The moment a UTC calendar time names (timegm), -1 when none does; the fields out of range are carried
// over as timegm does (31 April is 1 May).
inline std::time_t dosUtcMoment(std::tm* utc) {
#ifdef _WIN32
    return _mkgmtime(utc);
#else
    return timegm(utc);
#endif
}

// The first moment whose DOS time and date are stamp (its even second, UTC). False when no moment has
// them: a field out of range (month 13, day 0, hour 24, minute 60, second 60 or more, 30 February).
inline bool dosMomentOf(DosStamp stamp, std::time_t* moment) {
    std::tm utc{};
    utc.tm_year = firstDosYear + (stamp.date >> 9) - 1900;
    utc.tm_mon = ((stamp.date >> 5) & 15) - 1;
    utc.tm_mday = stamp.date & 31;
    utc.tm_hour = stamp.time >> 11;
    utc.tm_min = (stamp.time >> 5) & 63;
    utc.tm_sec = (stamp.time & 31) * 2;
    const std::time_t found = dosUtcMoment(&utc);
    if (found == static_cast<std::time_t>(-1) || dosStampOf(found) != stamp) return false;
    *moment = found;
    return true;
}

// The name a host file is listed under: upper case.
inline std::string dosListedName(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// A name DOS runs as a program: the extension .EXE, .COM or .BAT, in any letter case.
inline bool dosIsProgramName(const char* name) {
    const char* dot = nullptr;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c == '.') dot = c;
    if (dot == nullptr) return false;
    const std::string extension = dosListedName(dot + 1);
    return extension == "EXE" || extension == "COM" || extension == "BAT";
}

// A name the DOS services take as a file of the current folder: not empty, not "." or "..", at most 255
// bytes, and without a folder separator or drive colon (so it can name nothing outside the folder).
inline bool dosIsPlainName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strlen(name) <= 255 && std::strpbrk(name, "/\\:") == nullptr;
}

// The order of the directory search: the regular files with 8.3 names, by their listed (upper-case)
// names; host names that list the same ("a.dat", "A.DAT") in the order of the host names, so the first
// one found is the same on every host.
inline bool dosSearchesBefore(const std::string& hostA, const std::string& hostB) {
    const std::string a = dosListedName(hostA), b = dosListedName(hostB);
    return a != b ? a < b : hostA < hostB;
}
