// The whole front-end on the simulator with one data file (KOR_FUZZ_FILE) as the input. A private game
// folder holds the demo data and a default CONFIG.DAT; before each input the folder is put back as it was
// (files the last run made removed, CONFIG.DAT and the fuzzed file rewritten, every file with its demo
// time, since the self-test compares times) and fixed scripts visit every screen that reads the file.
#include "app/app.h"
#include "platform/sim/sim.h"
#include "tools/kortool/kortool.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kortool::Bytes;

struct Run {
    std::vector<std::string> args;
    const char* script;
};
struct Target {
    const char* file;
    bool firstRun; // no CONFIG.DAT: the self-test and the creation of CONFIG.DAT
    std::vector<Run> runs;
};

// What each file is read by: the screens are reached with the keys of the main menu (S, P, H, C, I, L, Q).
const Target targets[] = {
    {"PICS.DAT",
     false,
     // The title is decoded whole before it scrolls; a key 1 ms in ends it at its first pause.
     {{{}, "wait 1\nkey Space\nkey h\nkey Space\nkey s\nkey Space\n"},
      {{"~SC=1500~3"}, "type \"AB\"\nkey Enter\nkey Space\nkey q\n"}}},
    {"MISC.DAT",
     false,
     {{{"skip"},
       "key c\nkey 1\ntype \"+\"\nkey 3\nkey Esc\nkey Esc\nkey c\nkey 2\nkey Esc\nkey Esc\nkey q\n"}}},
    {"HELP.DAT",
     false,
     {{{"skip"},
       "key i\nkey Space\nkey Space\nkey Space\nkey Space\nkey Space\nkey Space\nkey Space\nkey Space\n"
       "key Space\nkey Space\nkey Space\nkey Space\nkey q\nkey i\nkey Esc\nkey q\n"}}},
    {"CONFIG.DAT",
     false,
     {{{"~SC=5000~3"},
       "type \"ZED\"\nkey Enter\nkey Space\nkey h\nkey Space\nkey c\nkey 1\nkey 2\nkey 4\nkey 6\n"
       "key 3\nkey Esc\nkey Esc\nkey p\nkey Esc\nkey l\nkey 0\nkey s\nkey Space\n"},
      {{"skip"},
       "key p\nkey 0\nkey Esc\nkey l\nkey 1\nkey l\nkey 9\nkey c\nkey 3\nkey Esc\nkey Esc\nkey q\n"}}},
    {"KOR00000.LVL",
     false,
     {{{"skip"}, "key c\nkey 5\nkey 0\nkey Esc\nkey s\nkey Space\n"},
      {{"skip"}, "key c\nkey 5\nkey m\nkey m\nkey q\nkey Esc\nkey p\nkey Esc\nkey q\n"}}},
    {"CHECK.DAT", true, {{{"skip"}, "key Space\nkey y\nkey y\nkey y\nkey q\n"}}},
    {"PALETTE.VGA",
     false,
     {{{"skip"}, "key h\nkey Space\nkey c\nkey Esc\nkey i\nkey Space\nkey Space\nkey Space\nkey q\n"}}},
};

const Target& target() {
    for (const Target& candidate : targets)
        if (std::strcmp(candidate.file, KOR_FUZZ_FILE) == 0) return candidate;
    std::abort();
}

struct DemoFile {
    std::string name;
    Bytes bytes;
    struct timespec time;
};

struct GameFolder {
    std::string path;
    std::vector<DemoFile> files;
    ~GameFolder() {
        if (!path.empty()) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
};
GameFolder folder;

void writeWithTime(const std::string& name, const uint8_t* data, size_t size, const struct timespec& time) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) std::abort();
        done += static_cast<size_t>(wrote);
    }
    const struct timespec times[2] = {time, time};
    futimens(fd, times);
    close(fd);
}

void setUp() {
    const char* base = fs::is_directory("/dev/shm") ? "/dev/shm/kor-fuzz-XXXXXX" : "/tmp/kor-fuzz-XXXXXX";
    std::string pattern = base;
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder.path = pattern;
    for (const fs::directory_entry& entry : fs::directory_iterator(KOR_DEMO_DIR)) {
        const std::string name = entry.path().filename().string();
        // The simulator builds are not needed in-process; START and KOR.EXE stay, CHECK.DAT lists them.
        if (!entry.is_regular_file() || name.find("-sim") != std::string::npos) continue;
        struct stat info {};
        stat(entry.path().c_str(), &info);
        folder.files.push_back({name, kortool::readWholeFile(entry.path().string()), info.st_mtim});
    }
    if (!target().firstRun) {
        const Bytes config = kortool::configBytes(kortool::defaultConfig());
        folder.files.push_back({"CONFIG.DAT", config, {788918400, 0}});
    }
}

// Puts the folder back: unknown files removed, CONFIG.DAT and the input rewritten, any other file whose
// size or time changed rewritten too.
void reset(const uint8_t* data, size_t size) {
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        bool known = false;
        for (const DemoFile& file : folder.files)
            known = known || file.name == name;
        if (!known) fs::remove_all(entry.path());
    }
    for (const DemoFile& file : folder.files) {
        if (file.name == target().file) {
            writeWithTime(file.name, data, size, file.time);
            continue;
        }
        struct stat info {};
        if (file.name != "CONFIG.DAT" && stat(file.name.c_str(), &info) == 0 &&
            static_cast<size_t>(info.st_size) == file.bytes.size() && info.st_mtim.tv_sec == file.time.tv_sec)
            continue;
        writeWithTime(file.name, file.bytes.data(), file.bytes.size(), file.time);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUp();
    return 0;
}

// Each input runs in the game folder; the fuzzer's own paths (corpora, artifacts) stay those of the
// directory it was started in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(folder.path.c_str()) != 0) std::abort();
    reset(data, size);
    for (const Run& run : target().runs) {
        simReset();
        // A short idle limit: a screen left polling ends the run after 2 s of virtual time.
        std::string error;
        if (!simLoadScript(std::string("idle-limit 2000\n") + run.script, &error)) std::abort();
        simRun(frontEndMain, run.args);
    }
    if (fchdir(home) != 0) std::abort();
    close(home);
    return 0;
}
