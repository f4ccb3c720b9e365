// DOS and C run-time services: files, directory search, memory blocks, program execution, time, random
// numbers, the millisecond delay and standard output.
#pragma once

#include "platform/dos_rules.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// ---- Files -------------------------------------------------------------------------------------------
// Streams are plain stdio streams, so fread, fwrite, fseek, fgetc and friends work on them directly.
// Names are looked up case-insensitively in the current directory, as on DOS. A name holding a path
// separator or naming a directory (".", "..") is refused: every data file lives in the current directory.
// Only regular files are opened, and an open never waits: a FIFO or a device at a name is refused (errno
// EISDIR), never left hanging in open(). A "w" mode creates a missing file new (a link planted at the
// name is not followed: errno EEXIST) and empties an existing regular one.
// Streams opened here are tracked, so dosCloseAll closes exactly the streams the program opened.
std::FILE* dosOpen(const char* name, const char* mode);
void dosClose(std::FILE* stream);
void dosCloseAll();
int dosOpenCount();
// True while stream is one of the streams opened here and not yet closed.
bool dosIsOpen(const std::FILE* stream);
// Reads up to size bytes into buffer and returns how many came. For the reads that take a short file as it
// is (the bytes not read keep what the buffer held: zeros, as the callers prepare it), so that ignoring the
// count there is a choice the reader can see rather than an unchecked fread.
inline size_t dosReadUpTo(void* buffer, size_t size, std::FILE* stream) {
    return std::fread(buffer, 1, size, stream);
}
// Length of the open file in bytes (32-bit).
uint32_t dosFileLength(std::FILE* stream);
// The name of an existing file in the current directory matching name case-insensitively, written into
// found (at least 256 bytes); false when there is none or the name is not a plain file name.
bool dosResolveName(const char* name, char* found, int foundSize);
// True when the current directory holds an entry of that name (case-insensitively) of any kind: a file,
// also one that cannot be opened, a directory or a device. Tells "missing" from "there but unusable".
bool dosExists(const char* name);
// Writes the stream's buffer out and asks the host to put the file's data on the disk. False when either
// step fails (errno tells why): a short write or a full disk is never taken for success.
bool dosCommit(std::FILE* stream);
// Makes size bytes the whole content of the file name (created when missing), so that whatever happens
// the name holds either its old content (or nothing, when it did not exist) or all of the new: the bytes
// go to a hidden temporary file in the same directory (".NAME.<pid>.new", which the directory search never
// lists), are written, flushed and synced, and the temporary file is renamed over name; then the directory
// itself is synced. False on any failure, with errno telling why; the temporary file is then removed. The
// temporary file is only ever a new regular file of this process: whatever else stands at its name (a
// link, a FIFO, a folder, another user's file) is neither opened nor followed, and another name is taken.
// A temporary file left by a killed process of ours (regular, of a process that is gone, or the
// ".NAME.new" of earlier versions) is removed by the next call.
bool dosReplaceFile(const char* name, const void* bytes, uint32_t size);
// The current directory's path (for messages that say where a file is).
void dosCurrentDirectory(char* path, int pathSize);

// ---- Directory search --------------------------------------------------------------------------------
constexpr uint8_t faNormal = 0; // ordinary files only

struct FindRecord {
    char name[13];    // 8.3 name, upper case, zero-terminated
    uint16_t dosTime; // hour * 2048 + minute * 32 + second / 2, local time
    uint16_t dosDate; // (year - 1980) * 512 + month * 32 + day
    uint32_t size;    // bytes
    int32_t position; // where the search goes on (private to the search)
    char pattern[13]; // the pattern of the search (private)
};

// Both return 0 while a file matches. Only regular, non-hidden files whose names fit 8.3 are returned,
// in name order.
int dosFindFirst(const char* pattern, uint8_t attribute, FindRecord* record);
int dosFindNext(FindRecord* record);
// Every file the search above would return for "*", in one pass over the directory.
std::vector<FindRecord> dosListFiles();
// DOS-style match of an 8.3 name against a pattern with '*' and '?', case-insensitive.
bool dosNameMatches(const char* pattern, const char* name);

// ---- Memory blocks -----------------------------------------------------------------------------------
// Allocates paragraphs * 16 bytes; returns -1 on success with the block's segment stored in *segment,
// otherwise the size of the largest block available (in paragraphs).
int dosAllocMem(uint32_t paragraphs, uint16_t* segment);
void dosFreeMem(uint16_t segment);
uint8_t* dosMemPointer(uint16_t segment);

// ---- Program execution -------------------------------------------------------------------------------
// Replaces the program with program (looked up in the current directory only, case-insensitively, no PATH
// search, no shell). args[0] is the program-name position and is not passed on; the list ends at the first
// null or empty argument. The command tail (each argument after one space) may hold at most 126
// characters. Returns -1 when the program could not be started.
int dosExec(const char* program, const char* const* args);

// ---- Time, random numbers, delay ---------------------------------------------------------------------
// Seconds since 1970.
uint32_t dosTime();
void dosSrand(uint16_t seed);
// 0 to 32767 exactly.
int dosRand();
// Waits ms milliseconds; keyboard interrupts are delivered while it waits.
void dosDelay(uint32_t ms);

// ---- Standard output and exit ------------------------------------------------------------------------
// The formats are C99's on every host (MinGW's own printf family on Windows).
#ifdef __MINGW32__
#define KOR_PRINTF_FORMAT(formatIndex, firstArgument)                                                        \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArgument)))
#else
#define KOR_PRINTF_FORMAT(formatIndex, firstArgument)                                                        \
    __attribute__((format(printf, formatIndex, firstArgument)))
#endif
void printOut(const char* format, ...) KOR_PRINTF_FORMAT(1, 2);
// One line of a notice on standard error (not part of what the program shows or prints as its output).
void printNotice(const char* format, ...) KOR_PRINTF_FORMAT(1, 2);
[[noreturn]] void dosExit(int status);
