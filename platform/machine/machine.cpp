// The machine core: video memory and DAC, the BIOS data area, the keyboard controller, the interrupt
// flag and vectors, the timer and the game port, and the clock-driven waits (the BIOS keyboard handler is
// bios_keyboard.cpp). Everything here is plain state and deterministic; the backend supplies time and input.
#include "platform/machine/machine.h"

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/hardware.h"
#include "platform/machine/session.h"
#include "platform/pc/pc_keyboard.h"
#include "platform/run.h"

#include <array>
#include <csignal>
#include <cstring>
#include <deque>

namespace {

// Keeps the layout character beside its scan-code byte through the queue, so the two reach the
// interrupt handler together. A character of 0 means there is none.
struct KeyboardByte {
    uint8_t byte;
    uint8_t character;
};

// The BIOS data area at power-on: all zero but an empty key buffer.
constexpr std::array<uint8_t, 256> freshBiosData() {
    std::array<uint8_t, 256> data{};
    data[bdaKeyBufferHead] = bdaKeyBufferStart;
    data[bdaKeyBufferTail] = bdaKeyBufferStart;
    return data;
}

// The interrupt vectors at power-on: only the BIOS keyboard handler on interrupt 9.
constexpr std::array<InterruptHandler, 256> freshVectors() {
    std::array<InterruptHandler, 256> vectors{};
    vectors[keyboardInterrupt] = biosKeyboardHandler;
    return vectors;
}

// A default-made MachineState is the machine at power-on, so the program starts on one without a reset.
struct MachineState {
    std::array<uint8_t, screenBytes> video{};
    std::array<uint8_t, 768> dac{};
    std::array<uint8_t, 256> biosData = freshBiosData();
    std::array<InterruptHandler, 256> vectors = freshVectors();
    bool interruptFlag = true;
    bool servicingInterrupt = false;
    BreakHandler breakHandler = nullptr;
    bool breakPending = false;
    std::deque<KeyboardByte> keyboardQueue;
    uint8_t port60 = 0;
    uint8_t port60Character = 0;
    // timer channel 0 latch
    uint16_t timerLatch = 0;
    bool timerLatched = false;
    bool timerHighNext = false;
    // game port
    bool gamePresent = false;
    std::array<uint32_t, 4> axisCounts{};
    uint8_t buttonsPressed = 0;
    int64_t oneShotStartTicks = INT64_MIN / 2;
};

MachineState machine;

// Converts whole seconds and the remaining microseconds separately, so the product stays small
// however long the clock has run. At 1,193,182 Hz, 1,500,000 us gives 1,193,182 + 596,591 =
// 1,789,773 ticks.
int64_t nowTicks() {
    int64_t now = machineNowUs();
    return now / 1000000 * timerHz + now % 1000000 * timerHz / 1000000;
}

} // namespace

// ---- BIOS data area ----------------------------------------------------------------------------------

uint16_t peekWord(uint16_t segment, uint16_t offset) {
    // A word needs offset + 1 as well, so 254 is the last valid offset. Reads outside the area
    // give 0 and writes there are dropped.
    if (segment != biosDataSegment || offset > 254) return 0;
    return static_cast<uint16_t>(machine.biosData[offset] | (machine.biosData[offset + 1] << 8));
}
void pokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    if (segment != biosDataSegment || offset > 254) return;
    // Low byte first, as on the PC: 0x1234 is stored as 34h, then 12h.
    machine.biosData[offset] = static_cast<uint8_t>(value);
    machine.biosData[offset + 1] = static_cast<uint8_t>(value >> 8);
}
uint8_t peekByte(uint16_t segment, uint16_t offset) {
    return segment == biosDataSegment && offset < 256 ? machine.biosData[offset] : 0;
}
void pokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    if (segment == biosDataSegment && offset < 256) machine.biosData[offset] = value;
}

// ---- Keyboard controller and interrupts ---------------------------------------------------------------

void keyboardControllerPush(uint8_t byte, uint8_t character) {
    sessionReport(&SessionHooks::keyByte, byte, character);
    machine.keyboardQueue.push_back({byte, character});
}
bool pushPcKey(const KeyBytes& bytes, uint8_t character) {
    for (int i = 0; i < bytes.count; ++i)
        keyboardControllerPush(bytes.bytes[i], i == bytes.count - 1 ? character : 0);
    return bytes.count > 0;
}
uint8_t keyboardControllerCharacter() {
    return machine.port60Character;
}
void machineRaiseBreak() {
    machine.breakPending = true;
}
int keyboardControllerPending() {
    return static_cast<int>(machine.keyboardQueue.size());
}

// Feeds queued bytes to the interrupt 9 handler one at a time, in order, until the queue is empty
// or interrupts are off.
void machineDeliverInterrupts() {
    // A handler may enable interrupts, which calls back into here. Without this test the next byte
    // would replace port60 while the handler is still working on the current one.
    if (machine.servicingInterrupt) return;
    while (machine.interruptFlag && !machine.keyboardQueue.empty()) {
        KeyboardByte next = machine.keyboardQueue.front();
        machine.keyboardQueue.pop_front();
        machine.port60 = next.byte;
        machine.port60Character = next.character;
        machine.servicingInterrupt = true;
        // Looked up for each byte, so a vector changed by a handler applies from the next byte.
        // With a null vector the byte is still taken from the queue and shows at port 60h.
        InterruptHandler handler = machine.vectors[keyboardInterrupt];
        if (handler != nullptr) handler();
        machine.servicingInterrupt = false;
        machine.interruptFlag = true; // the return from interrupt restores the flags
        // Only the character is cleared; port 60h goes on showing the last byte.
        machine.port60Character = 0;
    }
}

void disableInterrupts() {
    machine.interruptFlag = false;
}
// Bytes that queued up while interrupts were off are delivered inside this call, so the keyboard
// handler may run before it returns.
void enableInterrupts() {
    machine.interruptFlag = true;
    machineDeliverInterrupts();
}
bool interruptsEnabled() {
    return machine.interruptFlag;
}
void restoreInterruptFlag(bool enabled) {
    // Goes through enableInterrupts rather than setting the flag, so that waiting bytes are
    // delivered.
    if (enabled)
        enableInterrupts();
    else
        disableInterrupts();
}

InterruptHandler getInterruptVector(int number) {
    return number >= 0 && number < 256 ? machine.vectors[static_cast<size_t>(number)] : nullptr;
}
void setInterruptVector(int number, InterruptHandler handler) {
    if (number >= 0 && number < 256) machine.vectors[static_cast<size_t>(number)] = handler;
}
void setCtrlBreakHandler(BreakHandler handler) {
    machine.breakHandler = handler;
}

namespace {
void checkBreakAndQuit() {
    if (machine.breakPending) {
        machine.breakPending = false;
        // A handler that answers 0 ends the program; without a handler DOS ends it too. Either way the
        // program ends through the orderly end, so nothing unsaved is lost.
        if (machine.breakHandler == nullptr || machine.breakHandler() == 0) requestOrderlyEnd();
    }
    sessionReport(&SessionHooks::quitCheck);
    if (orderlyEndRequested()) {
        sessionReport(&SessionHooks::quitSeen);
        throw OrderlyEnd{};
    }
}
} // namespace

int64_t machineNowUs() {
    return session != nullptr && session->nowUs != nullptr ? session->nowUs() : backendNowUs();
}

void machineWait(int64_t deadlineUs, WaitKind kind) {
    checkBreakAndQuit();
    sessionReport(&SessionHooks::waitBegin, displayIsOpen() ? machine.video.data() : nullptr,
                  displayFrameNumber());
    backendWait(deadlineUs, kind);
    sessionReport(&SessionHooks::waitEnd, kind, deadlineUs, backendNowUs());
    machineDeliverInterrupts();
    checkBreakAndQuit();
}

// Lets up to a millisecond pass on each call, so that a program looping on hardware state gives
// the backend its turn and receives its interrupts.
void hardwarePoll() {
    machineDeliverInterrupts();
    int64_t now = machineNowUs();
    machineWait(now + 1000, WaitKind::poll);
}

// ---- Ports ---------------------------------------------------------------------------------------------

uint8_t inportb(uint16_t port) {
    backendIoAccess();
    sessionReport(&SessionHooks::ioAccess);
    switch (port) {
    case 0x60:
        return machine.port60;
    case 0x40: {
        if (!machine.timerLatched) { // an unlatched read sees the running count
            machine.timerLatch = static_cast<uint16_t>(-nowTicks());
        }
        uint8_t value = machine.timerHighNext ? static_cast<uint8_t>(machine.timerLatch >> 8)
                                              : static_cast<uint8_t>(machine.timerLatch);
        if (machine.timerHighNext) machine.timerLatched = false;
        machine.timerHighNext = !machine.timerHighNext;
        return value;
    }
    case 0x201: {
        if (!machine.gamePresent) return 0xFF;
        int64_t elapsed = nowTicks() - machine.oneShotStartTicks;
        uint8_t value = 0;
        for (int axis = 0; axis < 4; ++axis) {
            uint32_t count = machine.axisCounts[static_cast<size_t>(axis)];
            // An axis without a stick never finishes its one-shot.
            if (count == 0 || elapsed < static_cast<int64_t>(count)) value |= static_cast<uint8_t>(1 << axis);
        }
        value |= static_cast<uint8_t>((~machine.buttonsPressed & 0x0F) << 4);
        return value;
    }
    case 0x3DA: {
        // Input status 1: bit 3 while the vertical retrace runs, at the start of each frame.
        double frameUs = 1e6 / frameRateHz;
        double inFrame =
            static_cast<double>(machineNowUs()) - static_cast<double>(displayFrameNumber()) * frameUs;
        return inFrame < retraceUs ? 0x08 : 0x00;
    }
    default:
        return 0xFF;
    }
}

void outportb(uint16_t port, uint8_t value) {
    backendIoAccess();
    sessionReport(&SessionHooks::ioAccess);
    switch (port) {
    case 0x43:
        if ((value & 0xF0) == 0x00) { // counter latch command for channel 0
            machine.timerLatch = static_cast<uint16_t>(-nowTicks());
            machine.timerLatched = true;
            machine.timerHighNext = false;
        }
        break;
    case 0x201:
        machine.oneShotStartTicks = nowTicks();
        break;
    default:
        break;
    }
}

void gamePortSet(bool present, const uint32_t axisCounts[4], uint8_t buttonsPressed) {
    machine.gamePresent = present;
    for (size_t axis = 0; axis < 4; ++axis)
        machine.axisCounts[axis] = axisCounts ? axisCounts[axis] : 0;
    machine.buttonsPressed = buttonsPressed;
    sessionReport(&SessionHooks::gamePort, present, axisCounts, buttonsPressed);
}

// ---- BIOS keyboard and video services -----------------------------------------------------------------

namespace {
bool keyWaiting() {
    return peekWord(biosDataSegment, bdaKeyBufferHead) != peekWord(biosDataSegment, bdaKeyBufferTail);
}
} // namespace

// Blocks until a key is in the buffer, then removes it. The loop relies on machineWait to deliver
// the keyboard interrupts that bring new keys in.
uint16_t biosReadKey() {
    machineDeliverInterrupts();
    while (!keyWaiting())
        machineWait(waitForever, WaitKind::keyRead);
    uint16_t head = peekWord(biosDataSegment, bdaKeyBufferHead);
    uint16_t word = peekWord(biosDataSegment, head);
    uint16_t next = static_cast<uint16_t>(head + 2);
    // The buffer is a ring whose end is exclusive: from the last word, at end - 2, the head goes
    // back to the start.
    if (next >= bdaKeyBufferEnd) next = bdaKeyBufferStart;
    pokeWord(biosDataSegment, bdaKeyBufferHead, next);
    return word;
}

uint8_t biosReadCharacter() {
    return static_cast<uint8_t>(biosReadKey() & 0xFF);
}

int biosPeekKey() {
    machineDeliverInterrupts();
    // A wait whose deadline is already now gives the backend one chance to supply input. The key,
    // if any, stays in the buffer for biosReadKey.
    if (!keyWaiting()) machineWait(machineNowUs(), WaitKind::peek);
    return keyWaiting() ? 1 : 0;
}

void biosSetVideoMode(uint8_t mode) {
    // Only the frame buffer is cleared; the palette is kept, and other modes are ignored.
    if (mode == 0x13) {
        machine.video.fill(0);
    }
}

// ---- Display -------------------------------------------------------------------------------------------

// The frame buffer has no change flag: a backend that shows it compares it with what it showed last.
uint8_t* videoMemory() {
    return machine.video.data();
}

const uint8_t* machineFrame() {
    return machine.video.data();
}

void machineFrameShown(int64_t nowUs) {
    sessionReport(&SessionHooks::frameShown, machine.video.data(), nowUs);
}

uint64_t displayFrameNumber() {
    return displayFrameAt(machineNowUs());
}

void displayWaitFrame() {
    // Fixed before the loop, so the target does not move as time passes. It is the start of the
    // next frame, even when the current one has only just begun.
    int64_t frameStart = displayFrameStartUs(displayFrameNumber() + 1);
    // Tests the clock again after each wait, since a wait may return before its deadline.
    while (machineNowUs() < frameStart)
        machineWait(frameStart, WaitKind::frame);
}

void displayWriteDac(int first, const uint8_t* rgb, int count) {
    if (first < 0 || count <= 0 || first + count > 256) return;
    for (int i = 0; i < count * 3; ++i)
        machine.dac[static_cast<size_t>(first * 3 + i)] = rgb[i] & 0x3F;
    sessionReport(&SessionHooks::dac, first, count, machine.dac.data());
    backendDacWritten(first, count);
}

const uint8_t* displayDac() {
    return machine.dac.data();
}

void machineReset() {
    machine = MachineState{};
    biosKeyboardReset();
}

// Null when no session is attached, hence the test before each use.
const SessionHooks* session = nullptr;
const SessionControl* sessionControl = nullptr;

// The orderly end is machine state like a pending Ctrl-Break, but a signal handler may raise it, so it is
// a flag of its own rather than a field of MachineState.
namespace {
// volatile sig_atomic_t is the type the language lets a signal handler write.
volatile std::sig_atomic_t orderlyEnd = 0;
bool forLostDisplay = false;
} // namespace

bool orderlyEndRequested() {
    return orderlyEnd != 0;
}
void requestOrderlyEnd() {
    orderlyEnd = 1;
}
void requestOrderlyEndForLostDisplay() {
    // Set before orderlyEnd, and only if no end was requested yet, so the first request decides
    // the reason.
    if (orderlyEnd == 0) forLostDisplay = true;
    orderlyEnd = 1;
}
bool orderlyEndForLostDisplay() {
    return orderlyEnd != 0 && forLostDisplay;
}
void clearOrderlyEnd() {
    orderlyEnd = 0;
    // Cleared along with the request, or a later ordinary end would be reported as a lost display.
    forLostDisplay = false;
}
