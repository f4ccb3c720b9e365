// The replay of a session recording on the simulator, in-process (KORSIM_REPLAY through platformRun, as
// START-sim runs it), in a private game folder holding the demo data and a default CONFIG.DAT, put back
// before each input as fuzz_datafile does. The programs in the folder are plain files, so an exec the
// replayed program asks for is refused and the run goes on in this process. Inputs the reader refuses
// are left to fuzz_recording: START-sim ends at once on them (status 2) before the program runs.
#include "app/app.h"
#include "platform/run.h"
#include "recording_input.h"
#include "tools/kortool/kortool.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kortool::Bytes;

struct DemoFile {
    std::string name;
    Bytes bytes;
    struct timespec time;
};
std::string folder, recording;
std::vector<DemoFile> files;

void writeWithTime(const DemoFile& file) {
    const int fd = open(file.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < file.bytes.size();) {
        const ssize_t wrote = write(fd, file.bytes.data() + done, file.bytes.size() - done);
        if (wrote <= 0) std::abort();
        done += static_cast<size_t>(wrote);
    }
    fchmod(fd, 0644);
    const struct timespec times[2] = {file.time, file.time};
    futimens(fd, times);
    close(fd);
}

// Unknown files removed (the replay's CONFIG.DAT writes, files laid down from a recording), every demo
// file whose size, time or mode changed written again.
void reset() {
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        bool known = false;
        for (const DemoFile& file : files)
            known = known || file.name == name;
        if (!known) fs::remove_all(entry.path());
    }
    for (const DemoFile& file : files) {
        struct stat info {};
        if (lstat(file.name.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<size_t>(info.st_size) == file.bytes.size() &&
            info.st_mtim.tv_sec == file.time.tv_sec && (info.st_mode & 0777) == 0644 &&
            file.name != "CONFIG.DAT")
            continue;
        writeWithTime(file);
    }
}

// What START-sim's replay would refuse before the run: damage anywhere, or no program run.
bool readsWhole() {
    RecordReader reader;
    if (!reader.open(recording)) return false;
    RecordEvent event;
    bool run = false;
    while (reader.next(event))
        run = run || event.tag == RecordTag::segment;
    return run && reader.error().empty();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base =
        fs::is_directory("/dev/shm") ? "/dev/shm/kor-fuzz-replay-XXXXXX" : "/tmp/kor-fuzz-replay-XXXXXX";
    std::string pattern = base;
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    recording = folder + ".korrec";
    for (const fs::directory_entry& entry : fs::directory_iterator(KOR_DEMO_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.find("-sim") != std::string::npos) continue;
        struct stat info {};
        stat(entry.path().c_str(), &info);
        files.push_back({name, kortool::readWholeFile(entry.path().string()), info.st_mtim});
    }
    files.push_back({"CONFIG.DAT", kortool::configBytes(kortool::defaultConfig()), {788918400, 0}});
    for (const char* variable : {"KORSIM_SCRIPT", "KORSIM_OUT", "KOR_RECORD", "KOR_RECORD_CONTINUE"})
        unsetenv(variable);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::remove(recording, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::writeRecording(recording, fuzzing::recordingFromInput(data, size));
    if (!readsWhole()) return 0;
    const int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(folder.c_str()) != 0) std::abort();
    reset();
    unsetenv("KORSIM_REPLAY_AT");
    unsetenv("KORSIM_RESUME");
    setenv("KORSIM_REPLAY", recording.c_str(), 1);
    char name[] = "START-sim";
    char* argv[] = {name, nullptr};
    const int status = platformRun(1, argv, frontEndMain);
    // The program's own status, or the replay's: 4 it differs, 2 damaged or cut short.
    (void)status;
    if (fchdir(home) != 0) std::abort();
    close(home);
    return 0;
}
