// The game-port joystick reader: the axes of up to two joysticks, timed against timer channel 0, and the
// four buttons.
#pragma once

#include <cstdint>

// An axis that did not answer within the measuring window.
constexpr uint16_t axisNotConnected = 0xFFFF;
// The measuring window, in timer counts.
constexpr uint16_t joystickWindow = 0x1FF0;

// Axes 0 and 1 (the first joystick): elapsed timer counts / 16 (0..511), or axisNotConnected.
void readJoystick1Axes(uint16_t* a0, uint16_t* a1);
// Axes 0..3 (both joysticks).
void readAllJoystickAxes(uint16_t* a0, uint16_t* a1, uint16_t* a2, uint16_t* a3);
// The four buttons, 1 = pressed, in bits 0..3.
uint16_t readJoystickButtons();
// 0 when port 201h reads FFh (no game port), otherwise FFFFh.
uint16_t isGamePortPresent();
