// Mods: a game folder's data files packed into a folder of their own, ready to share, with a CHECK.DAT over
// exactly those files. A mod carries no programs: whoever plays it uses the START and KOR.EXE of their own
// installation, which a CHECK.DAT of data files never lists, so the mod's first-run check passes with any
// build of them.
#include "integrity/checksums.h"
#include "platform/dos_rules.h"
#include "platform/host/host.h"
#include "tools/kortool/kortool.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kortool {

namespace fs = std::filesystem;

namespace {

bool startsWith(const Bytes& content, const char* magic, size_t size) {
    return content.size() >= size && std::memcmp(content.data(), magic, size) == 0;
}

// A program rather than data: anything executable, a native or WebAssembly executable by its first bytes,
// a DOS program by its extension, and START, the front-end's own name (the game's, KOR.EXE, is a .EXE).
bool isProgram(const std::string& listedName, const struct stat& info, const Bytes& content) {
    return (info.st_mode & 0111) != 0 ||
           startsWith(content,
                      "\x7f"
                      "ELF",
                      4) ||
           startsWith(content, "\0asm", 4) || dosIsProgramName(listedName.c_str()) || listedName == "START";
}

// Why a file of the folder stays out of the mod; empty when it goes in.
std::string reasonLeftOut(const std::string& listedName, const struct stat& info, const Bytes& content) {
    if (listedName == "CONFIG.DAT") return "the player's own settings and scores";
    if (listedName == "CHECK.DAT") return "made anew for the mod";
    if (isProgram(listedName, info, content)) return "a program: players use the START and KOR.EXE they have";
    return "";
}

void writeNewFile(const fs::path& path, const Bytes& bytes) {
    const int descriptor = hostOpenForWriting(path.string(), HostCreate::newOnly);
    if (descriptor < 0) throw ToolError{path.string() + ": cannot create: " + std::strerror(errno)};
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            close(descriptor);
            throw ToolError{path.string() + ": cannot write: " + std::strerror(error)};
        }
        done += static_cast<size_t>(written);
    }
    if (close(descriptor) != 0) throw ToolError{path.string() + ": cannot write: " + std::strerror(errno)};
}

struct Taken {
    std::string listedName;
    Bytes content;
};

} // namespace

ModPackReport packMod(const std::string& folder, const std::vector<std::string>& names,
                      const std::string& output, std::time_t moment) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw ToolError{folder + ": is not a folder"};
    if (fs::exists(fs::symlink_status(output, error)))
        throw ToolError{output + ": exists already; name a new folder"};

    // The folder's files as the front-end's directory search sees them: regular files with 8.3 names.
    std::vector<std::string> hostNames;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        hostNames.push_back(entry.path().filename().string());
    if (error) throw ToolError{folder + ": cannot list: " + error.message()};
    std::sort(hostNames.begin(), hostNames.end(), dosSearchesBefore);

    ModPackReport report;
    std::vector<Taken> taken;
    auto take = [&](const std::string& host, bool asked) {
        const std::string path = (fs::path(folder) / host).string();
        const std::string listedName = dosListedName(host);
        for (const Taken& other : taken)
            if (other.listedName == listedName) {
                if (asked) throw ToolError{host + ": named twice"};
                report.text += "left out " + host + ": a second file named " + listedName + "\n";
                return;
            }
        const RegularFile file(path, true);
        Bytes content = file.read(path);
        const std::string reason = reasonLeftOut(listedName, file.info, content);
        if (!reason.empty()) {
            if (asked) throw ToolError{host + ": cannot go into a mod: " + reason};
            report.text += "left out " + host + ": " + reason + "\n";
            return;
        }
        report.text += "taken    " + listedName + " (" + std::to_string(content.size()) + " bytes)\n";
        taken.push_back({listedName, std::move(content)});
    };
    if (names.empty()) {
        for (const std::string& host : hostNames) {
            struct stat info {};
            const std::string path = (fs::path(folder) / host).string();
            if (host[0] == '.' || !dosIsShortName(host.c_str()) || stat(path.c_str(), &info) != 0 ||
                !S_ISREG(info.st_mode)) {
                if (host[0] != '.')
                    report.text += "left out " + host + ": not a file the front-end can find\n";
                continue;
            }
            take(host, false);
        }
    } else {
        for (const std::string& name : names) {
            if (!dosIsShortName(name.c_str()))
                throw ToolError{name + ": is no 8.3 name, so the front-end could never find it"};
            auto found = std::find_if(hostNames.begin(), hostNames.end(), [&](const std::string& host) {
                struct stat info {};
                return dosListedName(host) == dosListedName(name) &&
                       stat((fs::path(folder) / host).string().c_str(), &info) == 0 && S_ISREG(info.st_mode);
            });
            if (found == hostNames.end()) throw ToolError{name + ": no such file in " + folder};
            take(*found, true);
        }
    }
    if (taken.empty()) throw ToolError{folder + ": holds no data files for a mod"};
    if (taken.size() > 0xFFFF) throw ToolError{"a mod lists at most 65535 files"};

    // Everything is read; from here on only the new folder is written, and it goes again on a failure.
    if (!fs::create_directory(output, error))
        throw ToolError{output + ": cannot create the folder: " + error.message()};
    try {
        std::vector<std::string> paths;
        for (const Taken& file : taken) {
            const fs::path path = fs::path(output) / file.listedName;
            writeNewFile(path, file.content);
            setModificationTime(path.string(), moment);
            paths.push_back(path.string());
        }
        const fs::path check = fs::path(output) / "CHECK.DAT";
        writeNewFile(check, makeCheckFile(paths));
        setModificationTime(check.string(), moment);
        const CheckReport verified = verifyCheckFile(check.string());
        if (verified.referenceFailed || verified.failed > 0 || verified.unreadable > 0)
            throw ToolError{check.string() + ": the new mod does not pass its own check:\n" + verified.text};
    } catch (...) {
        fs::remove_all(output, error);
        throw;
    }
    report.files = static_cast<int>(taken.size());
    report.text += std::to_string(taken.size()) + " files and their CHECK.DAT in " + output +
                   ", each with the time " + dosStampText(dosStampOf(moment)) + " (UTC)\n";
    return report;
}

} // namespace kortool
