// START: the front-end's program entry.
#include "core/app.h"

#include "platform/run.h"

int main(int argc, char** argv) {
    return platformRun(argc, argv, frontEndMain);
}
