// BIOS services: the keyboard read and peek (interrupt 16h), the BIOS data area and the video mode.
#pragma once

#include <cstdint>

// Waits for a key; returns the scan code in the high byte and the character in the low byte (0 if none).
uint16_t biosReadKey();
// Waits for a key like biosReadKey and returns only its character (0 for a key without one), the byte the
// screens compare.
uint8_t biosReadCharacter();
// The characters of the keys the screens compare by name.
constexpr uint8_t charBackspace = 8;
constexpr uint8_t charEnter = 13;
constexpr uint8_t charEsc = 27;
// Non-zero while a key waits in the buffer (it stays queued).
int biosPeekKey();
// Sets a video mode (interrupt 10h, AH = 0); only 13h, 320x200 with 256 colours, is supported.
void biosSetVideoMode(uint8_t mode);

// BIOS data area at segment 0040h: the keyboard buffer lives at 001Eh-003Dh (16 words), with its head and
// tail pointers (offsets within the segment) at 001Ah and 001Ch, and the shift flags at 0017h.
constexpr uint16_t biosDataSegment = 0x0040;
constexpr uint16_t bdaShiftFlags = 0x17;
constexpr uint16_t bdaKeyBufferHead = 0x1A;
constexpr uint16_t bdaKeyBufferTail = 0x1C;
constexpr uint16_t bdaKeyBufferStart = 0x1E;
constexpr uint16_t bdaKeyBufferEnd = 0x3E;

// Word and byte access to the BIOS data area (segment 0040h only).
uint16_t peekWord(uint16_t segment, uint16_t offset);
void pokeWord(uint16_t segment, uint16_t offset, uint16_t value);
uint8_t peekByte(uint16_t segment, uint16_t offset);
void pokeByte(uint16_t segment, uint16_t offset, uint8_t value);

// The BIOS keyboard interrupt handler: reads the byte at port 60h, keeps the shift states and puts key
// words into the buffer. It is the handler in vector 9 at start-up.
void biosKeyboardHandler();
