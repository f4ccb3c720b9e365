// The game-port joystick reader.
//
// Writing port 201h starts the four one-shots; each axis bit reads 1 until its one-shot has run out, after
// a time that grows with the stick's position. The reader times the bits against timer channel 0, which
// counts down; it never changes the timer's mode or rate.
#include "input/joystick.h"

#include "platform/hardware.h"

namespace {

constexpr uint16_t gamePort = 0x201;
constexpr uint16_t timerControl = 0x43;
constexpr uint16_t timerChannel0 = 0x40;
constexpr uint16_t ioDelayPort = 0x80; // an unused port: the access gives the bus a moment

void ioDelay() {
    outportb(ioDelayPort, 0);
}

// Latches channel 0 and reads the latched count, low byte first.
uint16_t readTimer() {
    outportb(timerControl, 0x00);
    ioDelay();
    uint8_t low = inportb(timerChannel0);
    ioDelay();
    uint8_t high = inportb(timerChannel0);
    return static_cast<uint16_t>(low | (high << 8));
}

// Measures the axes whose bits are in mask and stores axis i's result at places[i] (null for the axes
// outside the mask), all with interrupts disabled; the caller's interrupt flag is restored afterwards.
void measureAxes(uint8_t mask, uint16_t* const places[4]) {
    bool enabled = interruptsEnabled();
    disableInterrupts();
    uint16_t times[4] = {axisNotConnected, axisNotConnected, axisNotConnected, axisNotConnected};
    uint16_t start = readTimer();
    outportb(gamePort, 0xFF);
    uint8_t previous = inportb(gamePort) & mask;
    for (;;) {
        uint16_t elapsed = static_cast<uint16_t>(start - readTimer());
        if (elapsed > joystickWindow) break;
        uint8_t now = inportb(gamePort) & mask;
        if (now == previous) continue;
        uint8_t changed = now ^ previous;
        for (int axis = 0; axis < 4; ++axis)
            if (changed & (1 << axis)) times[axis] = elapsed;
        previous = now;
    }
    for (int axis = 0; axis < 4; ++axis) {
        if (!(times[axis] & 0x8000)) times[axis] = static_cast<uint16_t>(times[axis] >> 4);
        if (places[axis] != nullptr) *places[axis] = times[axis];
    }
    restoreInterruptFlag(enabled);
}

} // namespace

void readJoystick1Axes(uint16_t* a0, uint16_t* a1) {
    uint16_t* const places[4] = {a0, a1, nullptr, nullptr};
    measureAxes(0x03, places);
}

void readAllJoystickAxes(uint16_t* a0, uint16_t* a1, uint16_t* a2, uint16_t* a3) {
    uint16_t* const places[4] = {a0, a1, a2, a3};
    measureAxes(0x0F, places);
}

uint16_t readJoystickButtons() {
    return static_cast<uint16_t>((~inportb(gamePort) & 0xFF) >> 4);
}

uint16_t isGamePortPresent() {
    return inportb(gamePort) == 0xFF ? 0 : 0xFFFF;
}
