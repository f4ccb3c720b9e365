// The recorder of a build that cannot record sessions: the web page, whose toolchain has no zlib for the
// recording format. Recording and replay stay off, so the machine core never calls a hook; the two calls of
// the program entry pass the arguments and the exit status through unchanged.
#include "platform/record/record.h"

bool recordHooksOn = false;
bool recordOwnsClock = false;

void recordBegin(int*, char***) {}
int recordEnd(int status) {
    return status;
}

// Never called while recordHooksOn is false.
int64_t recordNowUs() {
    return backendNowUs();
}
void recordIoAccess() {}
void recordWaitBegin() {}
void recordWaitEnd(WaitKind, int64_t) {}
void recordKeyByte(uint8_t, uint8_t) {}
void recordGamePort(bool, const uint32_t[4], uint8_t) {}
void recordQuitCheck() {}
void recordQuitSeen() {}
uint32_t recordTime(uint32_t seconds) {
    return seconds;
}
int recordFind(int result, FindRecord*) {
    return result;
}
bool recordDisplay(bool available) {
    return available;
}
void recordDac(int, int, const uint8_t*) {}
void recordConsole(int, const char*) {}
void recordConsoleClear() {}
void recordOutput(const char*) {}
void recordFileWritten(const char*) {}
void recordExec(const char* const*, bool) {}
void recordExecFailed() {}
