// Program entry through the backend.
#include "platform/run.h"

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/machine/backend.h"
#include "platform/machine/machine.h"
#include "platform/machine/session.h"

int runProgramBody(int argc, char** argv, ProgramBody body) {
    int status = 0;
    try {
        body(argc, argv);
    } catch (const ProgramExit& exit) {
        status = exit.status;
    } catch (const OrderlyEnd&) {
        status = orderlyEndStatus;
    }
    closegraph();
    dosCloseAll();
    return status;
}

int platformRun(int argc, char** argv, ProgramBody body) {
    int status = 0;
    try {
        backendStart(argc, argv);
        if (sessionControl != nullptr) session = sessionControl->begin(&argc, &argv, backendNowUs());
        status = runProgramBody(argc, argv, body);
    } catch (const ProgramExit& exit) {
        // A backend that refuses to start (the simulator given a script that does not parse) ends the
        // run here, still through backendStop, so its end is recorded like any other.
        status = exit.status;
    }
    if (sessionControl != nullptr) status = sessionControl->end(status);
    session = nullptr;
    backendStop(status);
    return status;
}

std::span<const PlatformOption> platformOptions() {
    return backendOptions();
}

void noteActivity(const char* label) {
    backendNoteActivity(label);
}
