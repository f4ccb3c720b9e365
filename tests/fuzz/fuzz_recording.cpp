// The session-recording reader on its own, then `kortool replay show` and `replay script` in-process on the
// same file: the reader ends with or without an error, kortool with status 0 or 2 (a damaged recording).
#include "recording_input.h"
#include "tools/kortool/cli/run.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
std::string folder, recording, script;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/kor-fuzz-recording-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    recording = folder + "/r.korrec";
    script = folder + "/s.txt";
    std::atexit([] {
        unlink(recording.c_str());
        unlink(script.c_str());
        rmdir(folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::writeRecording(recording, fuzzing::recordingFromInput(data, size));
    {
        RecordReader reader;
        if (reader.open(recording)) {
            RecordEvent event;
            while (reader.next(event))
                (void)recordEventText(event);
        }
    }
    for (bool show : {true, false}) {
        std::vector<std::string> args = {"kortool", "replay", show ? "show" : "script", recording};
        if (!show) args.insert(args.end(), {"-o", script});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        const int status = kortool::runKortool(static_cast<int>(argv.size()), argv.data());
        if (status != 0 && status != 2) std::abort();
    }
    return 0;
}
