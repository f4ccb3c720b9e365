// kortool: the data-file tool of the front-end.
#include "tools/kortool/cli/run.h"

int main(int argc, char** argv) {
    return kortool::runKortool(argc, argv);
}
