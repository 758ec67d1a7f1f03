// Writing debugger packets: little-endian numbers and texts written into an IBuffer, and patching counts.
#pragma once

#include <cstdint>

class IBuffer;

// Each writer puts one value at the buffer's position and advances it (through IBuffer::Write, so a
// growing buffer grows). Results are IBuffer::Write's: 0 on success.
int Debug_WriteU16(IBuffer* buffer, uint16_t value);
int Debug_WriteU32(IBuffer* buffer, uint32_t value);
int Debug_WriteS32(IBuffer* buffer, int32_t value);
int Debug_WriteF32(IBuffer* buffer, float value);
int Debug_WriteF64(IBuffer* buffer, double value);
int Debug_WriteU64(IBuffer* buffer, uint64_t value);

// A text as the debugger reads it: u32 length counting the terminating zero, then the bytes and the
// zero. A null text is written as "<null>".
int Debug_WriteString(IBuffer* buffer, const char* text);

// The buffer's write position (where a placeholder is about to go).
uint32_t Debug_Position(const IBuffer* buffer);

// Overwrites the u32 at position (a placeholder written earlier) and leaves the position where it was.
void Debug_PatchU32(IBuffer* buffer, uint32_t position, uint32_t value);
