// kortool: the data-file tool of the front-end.
#include "tools/kortool/commands.h"

int main(int argc, char** argv) {
    return kortool::runKortool(argc, argv);
}
