// Program entry through the backend, and the orderly end.
#include "platform/run.h"

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/record.h"

#include <csignal>

namespace {
// volatile sig_atomic_t is the type the language lets a signal handler set.
volatile std::sig_atomic_t orderlyEnd = 0;
}

bool orderlyEndRequested() {
    return orderlyEnd != 0;
}
void requestOrderlyEnd() {
    orderlyEnd = 1;
}
void clearOrderlyEnd() {
    orderlyEnd = 0;
}

int runProgramBody(int argc, char** argv, ProgramBody body) {
    int status = 0;
    try {
        body(argc, argv);
    } catch (const ProgramExit& exit) {
        status = exit.status;
    } catch (const OrderlyEnd&) {
        status = orderlyEndStatus;
    }
    // Both early exits arrive here like a normal return, so graphics and files are closed each
    // time. Other exceptions pass through without this cleanup.
    closegraph();
    dosCloseAll();
    return status;
}

int platformRun(int argc, char** argv, ProgramBody body) {
    backendStart(argc, argv);
    // Takes the arguments by address because it may replace them; body must therefore start
    // afterwards.
    recordBegin(&argc, &argv);
    int status = runProgramBody(argc, argv, body);
    // Runs after the body's cleanup and before the backend stops.
    status = recordEnd(status);
    backendStop(status);
    return status;
}

void noteActivity(const char* label) {
    backendNoteActivity(label);
}
