// kortool in-process on any file: the first byte picks the command (and for picture unpack the layout and
// the offset), the rest is the file it reads. Every run must end with status 0 or 1 (the command lines are
// well formed, so never 2) and without a sanitizer report. check verify runs in a copy of the demo folder.
#include "tools/kortool/cli/run.h"
#include "tools/kortool/kortool.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kortool::Bytes;

// Runs the command-line tool on fuzzed files inside one temporary folder that lasts as long as the
// process. The initializer fills the folder once; each input is then written there as a file, a
// row of a fixed command table is run on it, and the exit status is checked. Output files are not
// removed between inputs, so a run can meet what an earlier one wrote.
std::string folder;

std::string at(const char* name) {
    return folder + "/" + name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = fs::temp_directory_path().string() + "/kor-fuzz-kortool-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    for (const fs::directory_entry& entry : fs::directory_iterator(KOR_DEMO_DIR)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.find("-sim") == std::string::npos)
            fs::copy_file(entry.path(), folder + "/" + name);
    }
    // The lambda can do without captures because folder has static storage, and the error_code
    // overload keeps a failed removal from throwing during exit.
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three header bytes are consumed whichever command is picked, so a three-byte input gives an
    // empty file.
    if (size < 3) return 0;
    const uint8_t command = data[0] % 15;
    const char* layouts[] = {"full", "tall", "sized", "rows"};
    const std::string layout = layouts[data[1] % 4];
    // Offsets run from 0 to 24735 (255 * 97) in steps of 97.
    const std::string offset = std::to_string(data[2] * 97);
    const Bytes input(data + 3, data + size);
    // Commands 12 and 13 have the same arguments and differ only in this file extension.
    const std::string in = at(command == 8                     ? "CHECK.DAT"
                              : command == 13 || command == 14 ? "in.png"
                                                               : "in.bin");
    const std::string palette = at("PALETTE.VGA");
    // Row order is tied to the numbers above: 15 is the row count, and rows 8, 13 and 14 choose
    // the input's name.
    std::vector<std::vector<std::string>> commands = {
        {"pics", "list", in},
        {"pics", "unpack", in, at("out"), "--palette", palette},
        {"misc", "list", in},
        {"misc", "unpack", in, at("out.png"), "--palette", palette},
        {"help", "unpack", in, at("out.txt")},
        {"level", "show", in},
        {"config", "dump", in},
        {"check", "show", in},
        {"check", "verify", in},
        {"palette", "unpack", in, at("out.txt")},
        {"picture", "unpack", "--layout", layout, in, at("out.png"), "--palette", palette, "--offset",
         offset},
        {"help", "pack", in, at("out.bin")},
        {"palette", "pack", in, at("out.bin")},
        {"palette", "pack", in, at("out.bin")},
        {"picture", "pack", "--layout", layout, in, at("out.bin"), "--palette", palette},
    };
    // Must be read before the next line overwrites the same path.
    const Bytes checkFile = command == 8 ? kortool::readWholeFile(in) : Bytes{};
    kortool::writeWholeFile(in, input);
    std::vector<std::string> args = commands[command];
    std::vector<char*> argv{const_cast<char*>("kortool")};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    const int status = kortool::runKortool(static_cast<int>(argv.size()), argv.data());
    if (command == 8) kortool::writeWholeFile(in, checkFile);
    if (status != 0 && status != 1) std::abort();
    return 0;
}
