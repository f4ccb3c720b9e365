// START's command line: one to eight arguments of any bytes, separated by NUL in the input.
#include "app/app.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"START"};
    std::string current;
    for (size_t i = 0; i < size && args.size() < 9; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (args.size() < 9) args.push_back(current);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    parseCommandLine(static_cast<int>(args.size()), argv.data());
    return 0;
}
