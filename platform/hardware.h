// The few PC hardware resources the system touches: I/O ports, the interrupt flag, interrupt vectors and
// the Ctrl-Break hook.
//
// Ports: 60h (keyboard controller data), 40h/43h (timer channel 0 count and latch, counting down at
// 1,193,182 Hz), 201h (game port: bits 0-3 the four axis one-shots, bits 4-7 the buttons, 0 = pressed).
// Interrupts are delivered only inside platform calls: when interrupts are enabled again, while a call
// waits (delay, frame wait, key read) and at hardwarePoll. Never while they are disabled.
#pragma once

#include <cstdint>

uint8_t inportb(uint16_t port);
// A byte read from port 60h with this bit set is a key's break code (its make code plus this bit).
constexpr uint8_t keyBreakBit = 0x80;
void outportb(uint16_t port, uint8_t value);

void disableInterrupts();
void enableInterrupts();
// The interrupt-enable flag, as pushf would save it; restoreInterruptFlag puts it back exactly.
bool interruptsEnabled();
void restoreInterruptFlag(bool enabled);

using InterruptHandler = void (*)();
constexpr int keyboardInterrupt = 9;
InterruptHandler getInterruptVector(int number);
void setInterruptVector(int number, InterruptHandler handler);

// Ctrl-Break (interrupt 23h): the handler runs when Ctrl-Break or Ctrl-C is detected; returning 0 ends
// the program.
using BreakHandler = int (*)();
void setCtrlBreakHandler(BreakHandler handler);

// A moment passes: pending interrupts are delivered (if enabled). Code that polls state changed by an
// interrupt handler calls this on every poll; it never spins the host CPU.
void hardwarePoll();

constexpr uint32_t timerHz = 1193182;
