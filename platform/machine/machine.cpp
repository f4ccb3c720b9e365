// The machine core: video memory and DAC, the BIOS data area and keyboard handler, the keyboard
// controller, the interrupt flag and vectors, the timer and the game port, and the clock-driven waits.
// Everything here is plain state and deterministic; the backend supplies time and input.
#include "platform/machine/machine.h"

#include "platform/bios.h"
#include "platform/common/pc_keyboard.h"
#include "platform/display.h"
#include "platform/hardware.h"
#include "platform/machine/session.h"
#include "platform/run.h"

#include <array>
#include <csignal>
#include <cstring>
#include <deque>

namespace {

struct KeyboardByte {
    uint8_t byte;
    uint8_t character;
};

struct MachineState {
    std::array<uint8_t, screenBytes> video{};
    std::array<uint8_t, 768> dac{};
    std::array<uint8_t, 256> biosData{};
    std::array<InterruptHandler, 256> vectors{};
    bool interruptFlag = true;
    bool servicingInterrupt = false;
    BreakHandler breakHandler = nullptr;
    bool breakPending = false;
    std::deque<KeyboardByte> keyboardQueue;
    uint8_t port60 = 0;
    uint8_t port60Character = 0;
    // BIOS keyboard handler state
    bool biosExtended = false;
    int biosPauseBytes = 0;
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

int64_t nowTicks() {
    int64_t now = machineNowUs();
    return now / 1000000 * timerHz + now % 1000000 * timerHz / 1000000;
}

void initBiosData() {
    machine.biosData.fill(0);
    machine.biosData[bdaKeyBufferHead] = bdaKeyBufferStart;
    machine.biosData[bdaKeyBufferTail] = bdaKeyBufferStart;
    machine.vectors.fill(nullptr);
    machine.vectors[keyboardInterrupt] = biosKeyboardHandler;
}

struct StaticInit {
    StaticInit() { initBiosData(); }
} staticInit;

// ---- BIOS keyboard translation (US layout) -----------------------------------------------------------

constexpr uint8_t shiftRight = 0x01, shiftLeft = 0x02, shiftCtrl = 0x04, shiftAlt = 0x08;
constexpr uint8_t lockScroll = 0x10, lockNum = 0x20, lockCaps = 0x40, lockInsert = 0x80;

void biosPutKey(uint16_t word) {
    uint16_t tail = peekWord(biosDataSegment, bdaKeyBufferTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= bdaKeyBufferEnd) next = bdaKeyBufferStart;
    if (next == peekWord(biosDataSegment, bdaKeyBufferHead)) return; // buffer full: the key is lost
    pokeWord(biosDataSegment, tail, word);
    pokeWord(biosDataSegment, bdaKeyBufferTail, next);
}

bool isLetterScan(uint8_t scan) {
    return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
}

// Ctrl with a key of the cursor block (Home to Del, keypad or gray): the scan codes the BIOS gives; 0 where
// the combination exists only for the enhanced keyboard functions.
constexpr uint8_t ctrlCursorScans[13] = {0x77, 0, 0x84, 0, 0x73, 0, 0x74, 0, 0x75, 0, 0x76, 0, 0};

// The key word for a make code as the BIOS read (interrupt 16h, function 0) returns it, or 0 when the key
// puts nothing there: either no character at all, or a keystroke only the enhanced functions report (F11,
// F12, Alt with the cursor keys, ...).
uint16_t translateMake(uint8_t scan, bool extended, uint8_t layoutCharacter) {
    uint8_t flags = machine.biosData[bdaShiftFlags];
    bool shift = flags & (shiftLeft | shiftRight);
    bool ctrl = flags & shiftCtrl;
    bool alt = flags & shiftAlt;
    auto word = [](int code, int character) {
        return static_cast<uint16_t>((code << 8) | (character & 0xFF));
    };
    bool cursorKey = scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4C && scan != 0x4E;
    auto cursor = [&]() -> uint16_t {
        if (alt) return 0;
        if (ctrl) {
            uint8_t code = ctrlCursorScans[scan - 0x47];
            return code != 0 ? word(code, 0) : 0;
        }
        return word(scan, 0);
    };

    if (extended) {
        if (scan == 0x1C) return alt ? 0 : word(0x1C, ctrl ? 10 : 13); // keypad Enter
        if (scan == 0x35) return alt || ctrl ? 0 : word(0x35, '/');    // keypad '/'
        if (cursorKey) return cursor();                                // gray cursor block
        return 0;
    }
    if (scan >= 0x3B && scan <= 0x44) { // F1-F10
        int offset = scan - 0x3B;
        if (alt) return word(0x68 + offset, 0);
        if (ctrl) return word(0x5E + offset, 0);
        if (shift) return word(0x54 + offset, 0);
        return word(scan, 0);
    }
    if (scan >= 0x47 && scan <= 0x53) { // keypad
        if (alt) return 0;              // Alt with keypad digits composes a character code
        if (scan == 0x4A || scan == 0x4E) return ctrl ? 0 : word(scan, usKeypadCharacter(scan));
        bool digits = ((flags & lockNum) != 0) != shift;
        if (digits && !ctrl) return word(scan, usKeypadCharacter(scan));
        return scan == 0x4C ? word(scan, 0) : cursor();
    }
    if (scan >= 0x3A) return 0; // lock keys, F11, F12 and the rest
    if (alt) {
        if (isLetterScan(scan)) return word(scan, 0);
        if (scan >= 0x02 && scan <= 0x0D) return word(scan + 0x76, 0); // Alt+1..0, -, =: 78h-83h
        if (scan == 0x39) return word(scan, ' ');
        return 0;
    }
    if (ctrl) {
        if (isLetterScan(scan)) return word(scan, usLayoutCharacter(scan, false) - 'a' + 1);
        switch (scan) {
        case 0x01:
            return word(scan, 27); // Esc
        case 0x03:
            return word(scan, 0); // Ctrl+2: NUL
        case 0x07:
            return word(scan, 0x1E); // Ctrl+6
        case 0x0C:
            return word(scan, 0x1F); // Ctrl+-
        case 0x0E:
            return word(scan, 127); // Backspace
        case 0x1A:
            return word(scan, 0x1B); // Ctrl+[
        case 0x1B:
            return word(scan, 0x1D); // Ctrl+]
        case 0x1C:
            return word(scan, 10); // Enter
        case 0x2B:
            return word(scan, 0x1C); // Ctrl+backslash
        case 0x39:
            return word(scan, ' ');
        default:
            return 0;
        }
    }
    if (scan == 0x0F && shift) return word(scan, 0); // Shift+Tab
    if (layoutCharacter != 0) return word(scan, layoutCharacter);
    bool upper = shift;
    if (isLetterScan(scan) && (flags & lockCaps)) upper = !upper;
    uint8_t character = usLayoutCharacter(scan, upper);
    if (character == 0) return 0;
    return word(scan, character);
}

} // namespace

// ---- BIOS data area ----------------------------------------------------------------------------------

uint16_t peekWord(uint16_t segment, uint16_t offset) {
    if (segment != biosDataSegment || offset > 254) return 0;
    return static_cast<uint16_t>(machine.biosData[offset] | (machine.biosData[offset + 1] << 8));
}
void pokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    if (segment != biosDataSegment || offset > 254) return;
    machine.biosData[offset] = static_cast<uint8_t>(value);
    machine.biosData[offset + 1] = static_cast<uint8_t>(value >> 8);
}
uint8_t peekByte(uint16_t segment, uint16_t offset) {
    return segment == biosDataSegment && offset < 256 ? machine.biosData[offset] : 0;
}
void pokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    if (segment == biosDataSegment && offset < 256) machine.biosData[offset] = value;
}

void biosKeyboardHandler() {
    uint8_t byte = inportb(0x60);
    uint8_t layoutCharacter = machine.port60Character;
    uint8_t& flags = machine.biosData[bdaShiftFlags];
    if (machine.biosPauseBytes > 0) { // the rest of the Pause key's E1 sequence
        --machine.biosPauseBytes;
        return;
    }
    if (byte == 0xE1) {
        machine.biosPauseBytes = 5;
        return;
    }
    if (byte == 0xE0) {
        machine.biosExtended = true;
        return;
    }
    bool extended = machine.biosExtended;
    machine.biosExtended = false;
    bool release = byte & 0x80;
    uint8_t scan = byte & 0x7F;
    if (extended && scan == 0x2A) return; // fake shifts around the gray keys and PrintScreen

    switch (scan) {
    case 0x2A:
        flags = release ? flags & ~shiftLeft : flags | shiftLeft;
        return;
    case 0x36:
        if (extended) break;
        flags = release ? flags & ~shiftRight : flags | shiftRight;
        return;
    case 0x1D:
        flags = release ? flags & ~shiftCtrl : flags | shiftCtrl;
        return;
    case 0x38:
        flags = release ? flags & ~shiftAlt : flags | shiftAlt;
        return;
    case 0x3A:
        if (!release) flags ^= lockCaps;
        return;
    case 0x45:
        if (!release) flags ^= lockNum;
        return;
    case 0x46:
        if (!release) {
            if (extended || (flags & shiftCtrl))
                machine.breakPending = true; // Ctrl-Break
            else
                flags ^= lockScroll;
        }
        return;
    case 0x52:
        if (!release && !extended) flags ^= lockInsert;
        break;
    default:
        break;
    }
    if (release) return;
    if (extended && scan == 0x37) return; // PrintScreen
    uint16_t word = translateMake(scan, extended, layoutCharacter);
    if (word != 0) biosPutKey(word);
}

// ---- Keyboard controller and interrupts ---------------------------------------------------------------

void keyboardControllerPush(uint8_t byte, uint8_t character) {
    if (session) session->keyByte(byte, character);
    machine.keyboardQueue.push_back({byte, character});
}
int keyboardControllerPending() {
    return static_cast<int>(machine.keyboardQueue.size());
}

void machineDeliverInterrupts() {
    if (machine.servicingInterrupt) return;
    while (machine.interruptFlag && !machine.keyboardQueue.empty()) {
        KeyboardByte next = machine.keyboardQueue.front();
        machine.keyboardQueue.pop_front();
        machine.port60 = next.byte;
        machine.port60Character = next.character;
        machine.servicingInterrupt = true;
        InterruptHandler handler = machine.vectors[keyboardInterrupt];
        if (handler != nullptr) handler();
        machine.servicingInterrupt = false;
        machine.interruptFlag = true; // the return from interrupt restores the flags
        machine.port60Character = 0;
    }
}

void disableInterrupts() {
    machine.interruptFlag = false;
}
void enableInterrupts() {
    machine.interruptFlag = true;
    machineDeliverInterrupts();
}
bool interruptsEnabled() {
    return machine.interruptFlag;
}
void restoreInterruptFlag(bool enabled) {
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
    if (session) session->quitCheck();
    if (orderlyEndRequested()) {
        if (session) session->quitSeen();
        throw OrderlyEnd{};
    }
}
} // namespace

int64_t machineNowUs() {
    return session != nullptr ? session->nowUs() : backendNowUs();
}

void machineWait(int64_t deadlineUs, WaitKind kind) {
    checkBreakAndQuit();
    if (session) session->waitBegin(displayIsOpen() ? machine.video.data() : nullptr, displayFrameNumber());
    backendWait(deadlineUs, kind);
    if (session) session->waitEnd(kind, deadlineUs, backendNowUs());
    machineDeliverInterrupts();
    checkBreakAndQuit();
}

void hardwarePoll() {
    machineDeliverInterrupts();
    int64_t now = machineNowUs();
    machineWait(now + 1000, WaitKind::poll);
}

// ---- Ports ---------------------------------------------------------------------------------------------

uint8_t inportb(uint16_t port) {
    backendIoAccess();
    if (session) session->ioAccess();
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
        // Input status 1: bit 3 while the vertical retrace runs (the first ~1.4 ms of each frame).
        double frameUs = 1e6 / frameRateHz;
        double inFrame =
            static_cast<double>(machineNowUs()) - static_cast<double>(displayFrameNumber()) * frameUs;
        return inFrame < 1430.0 ? 0x08 : 0x00;
    }
    default:
        return 0xFF;
    }
}

void outportb(uint16_t port, uint8_t value) {
    backendIoAccess();
    if (session) session->ioAccess();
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
    if (session) session->gamePort(present, axisCounts, buttonsPressed);
}

// ---- BIOS keyboard and video services -----------------------------------------------------------------

namespace {
bool keyWaiting() {
    return peekWord(biosDataSegment, bdaKeyBufferHead) != peekWord(biosDataSegment, bdaKeyBufferTail);
}
} // namespace

uint16_t biosReadKey() {
    machineDeliverInterrupts();
    while (!keyWaiting())
        machineWait(waitForever, WaitKind::keyRead);
    uint16_t head = peekWord(biosDataSegment, bdaKeyBufferHead);
    uint16_t word = peekWord(biosDataSegment, head);
    uint16_t next = static_cast<uint16_t>(head + 2);
    if (next >= bdaKeyBufferEnd) next = bdaKeyBufferStart;
    pokeWord(biosDataSegment, bdaKeyBufferHead, next);
    return word;
}

uint8_t biosReadCharacter() {
    return static_cast<uint8_t>(biosReadKey() & 0xFF);
}

int biosPeekKey() {
    machineDeliverInterrupts();
    if (!keyWaiting()) machineWait(machineNowUs(), WaitKind::peek);
    return keyWaiting() ? 1 : 0;
}

void biosSetVideoMode(uint8_t mode) {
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

uint64_t displayFrameAt(int64_t timeUs) {
    return static_cast<uint64_t>(static_cast<double>(timeUs) * frameRateHz / 1e6);
}

int64_t displayFrameStartUs(uint64_t frame) {
    return static_cast<int64_t>(static_cast<double>(frame) * 1e6 / frameRateHz + 0.999999);
}

int64_t displayNextFrameStartUs(int64_t timeUs) {
    uint64_t k = displayFrameAt(timeUs) + 1;
    while (displayFrameStartUs(k) <= timeUs)
        ++k;
    return displayFrameStartUs(k);
}

uint64_t displayFrameNumber() {
    return displayFrameAt(machineNowUs());
}

void displayWaitFrame() {
    int64_t frameStart = displayFrameStartUs(displayFrameNumber() + 1);
    while (machineNowUs() < frameStart)
        machineWait(frameStart, WaitKind::frame);
}

void displayWriteDac(int first, const uint8_t* rgb, int count) {
    if (first < 0 || count <= 0 || first + count > 256) return;
    for (int i = 0; i < count * 3; ++i)
        machine.dac[static_cast<size_t>(first * 3 + i)] = rgb[i] & 0x3F;
    if (session) session->dac(first, count, machine.dac.data());
    backendDacWritten(first, count);
}

const uint8_t* displayDac() {
    return machine.dac.data();
}

void machineReset() {
    MachineState fresh;
    machine = fresh;
    initBiosData();
}

const SessionHooks* session = nullptr;
const SessionControl* sessionControl = nullptr;

// The orderly end is machine state like a pending Ctrl-Break, but a signal handler may raise it, so it is
// a flag of its own rather than a field of MachineState.
namespace {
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
