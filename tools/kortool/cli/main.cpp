// kortool: the data-file tool of the front-end.
#include "platform/common/host.h"
#include "tools/kortool/cli/run.h"

int main(int argc, char** argv) {
    hostStandardStreamsAsBytes();
    return kortool::runKortool(argc, argv);
}
