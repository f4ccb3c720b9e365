// What the machine core reports to a session that watches the program: a recorder writing it, or a replay
// substituting its input and comparing its output. One record of function pointers, one per event, named
// for the event and filled by name (designated initialisers); a hook left null means the session is not
// interested in that event. `session` is null while neither runs.
//
// The machine calls the event where it happens, through sessionReport and sessionAnswer below, which hold
// the check for "no session, or not interested" (machineNowUs makes the same one for the clock), and uses
// what an event returns: the clock, the PC time, a directory search's answer and whether a display opens
// may be the recorded ones during a replay.
#pragma once

#include "platform/machine/backend.h"

#include <cstdint>
#include <type_traits>

struct FindRecord;

struct SessionHooks {
    // The clock the program observes (the recorder's while recording); null: the backend's.
    int64_t (*nowUs)();
    // An I/O port was read or written.
    void (*ioAccess)();
    // A wait begins: the frame buffer while a display is open (else null) and the display's frame number.
    void (*waitBegin)(const uint8_t* frame, uint64_t frameNumber);
    // The backend showed the frame buffer (and the DAC as the last dac report left it) during the wait in
    // progress, at shownUs of the backend's clock: at most once per wait and per display frame.
    void (*frameShown)(const uint8_t* frame, int64_t shownUs);
    // A wait ends (kind and deadline as the backend got them), at the backend's real clock.
    void (*waitEnd)(WaitKind kind, int64_t deadlineUs, int64_t realNowUs);
    // A byte reached the keyboard controller.
    void (*keyByte)(uint8_t byte, uint8_t character);
    // The game port was read.
    void (*gamePort)(bool present, const uint32_t axisCounts[4], uint8_t buttons);
    // The program is about to look for the orderly end / it found one.
    void (*quitCheck)();
    void (*quitSeen)();
    // The PC time, a directory search's result and whether a display is available: returns the answer
    // the program gets. Null: the machine's own answer stands.
    uint32_t (*time)(uint32_t seconds);
    int (*find)(int result, FindRecord* record);
    bool (*display)(bool available);
    // What the program shows and writes.
    void (*dac)(int first, int count, const uint8_t* dac);
    // Each with where the backend puts it (backendConsolePlace, backendStdoutPlace).
    void (*console)(int colour, const char* text, TextPlace place);
    void (*consoleClear)(TextPlace place);
    void (*output)(const char* text, TextPlace place);
    void (*fileWritten)(const char* hostName);
    // An exec request (refused or about to replace the process) / the exec did not happen after all.
    void (*exec)(const char* const* argv, bool refused);
    void (*execFailed)();
};

// The session now watching the program, or null.
extern const SessionHooks* session;

// Reports an event to the session: calls the hook when a session runs and the hook is not null, else does
// nothing. For example sessionReport(&SessionHooks::keyByte, byte, character).
template <typename... Params>
void sessionReport(void (*SessionHooks::*hook)(Params...), std::type_identity_t<Params>... args) {
    if (session != nullptr && session->*hook != nullptr) (session->*hook)(args...);
}

// Asks the session about an answer the machine has (own): the session's answer when a session runs and
// the hook is not null, else own.
template <typename Answer, typename... Params>
Answer sessionAnswer(Answer (*SessionHooks::*hook)(Answer, Params...), std::type_identity_t<Answer> own,
                     std::type_identity_t<Params>... args) {
    return session != nullptr && session->*hook != nullptr ? (session->*hook)(own, args...) : own;
}

// The start and the end of a session around the program's body, which platformRun calls: begin may start
// a recording or a replay (and hand the program the recorded arguments), with the backend's clock as the
// body starts (nowUs), and returns the hooks to report to (null when neither runs), which platformRun
// installs as the session; end returns the exit status, after which the session is null again. Set by a
// backend that can record or replay as it starts; null in a build without either (the web page).
struct SessionControl {
    const SessionHooks* (*begin)(int* argc, char*** argv, int64_t nowUs);
    int (*end)(int status);
};
extern const SessionControl* sessionControl;
