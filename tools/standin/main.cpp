// KOR.EXE, the stand-in game: program entry.
#include "tools/standin/standin.h"

#include "platform/run.h"

int main(int argc, char** argv) {
    return platformRun(argc, argv, standinMain);
}
