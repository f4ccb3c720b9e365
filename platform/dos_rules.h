// The rules of DOS file names, time stamps and the directory search, shared by the platform layer's DOS
// services (platform/dos.cpp) and the data-file tool's CHECK.DAT commands, so that `kortool check` judges
// files exactly as the front-end finds them. Free of any other platform code.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <string>

// An 8.3 name: 1-8 characters, optionally a '.' and 1-3 more, of the characters DOS allows in a file name
// (ASCII letters and digits and !#$%&'()-@^_`{}~). Wildcards, paths, "." and "..", hidden names and long
// names are not.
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
    return base >= 1 && base <= 8 && (extension == -1 || (extension >= 1 && extension <= 3));
}

// A name DOS runs as a program: the extension .EXE, .COM or .BAT, in any letter case.
inline bool dosIsProgramName(const char* name) {
    const char* dot = nullptr;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c == '.') dot = c;
    if (dot == nullptr) return false;
    std::string extension = dot + 1;
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == "EXE" || extension == "COM" || extension == "BAT";
}

// The DOS time and date of a moment given as local time: seconds halved, years before 1980 and after 2107
// clamped to those.
struct DosStamp {
    uint16_t time = 0;
    uint16_t date = 0;
};
constexpr int firstDosYear = 1980;
constexpr int lastDosYear = 2107;
inline DosStamp dosStampOfLocal(const std::tm& local) {
    const int year = std::clamp(local.tm_year + 1900, firstDosYear, lastDosYear);
    DosStamp stamp;
    stamp.time = static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
    stamp.date = static_cast<uint16_t>((year - firstDosYear) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
    return stamp;
}

// The name a host file is listed under: upper case.
inline std::string dosListedName(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The order of the directory search: the regular files with 8.3 names, by their listed (upper-case)
// names; host names that list the same ("a.dat", "A.DAT") in the order of the host names, so the first
// one found is the same on every host.
inline bool dosSearchesBefore(const std::string& hostA, const std::string& hostB) {
    const std::string a = dosListedName(hostA), b = dosListedName(hostB);
    return a != b ? a < b : hostA < hostB;
}
