// Writing debugger packets: little-endian numbers and texts written into an IBuffer, and patching counts.
#pragma once

#include "Files/Debug/DebugPacketReader.h"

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

// A counted list of a request's entries: a u32 placeholder, then up to count entries, each written
// whole by one entry() call. An entry starts only while the request still holds bytes (the fields it
// lacks then read as exhausted values), so a count larger than the request answers what is there.
// The placeholder becomes the number of entries answered.
template <class Entry>
void Debug_WriteAnsweredEntries(IBuffer* reply, const DebugPacketReader& request, uint32_t count, Entry entry)
{
    const uint32_t countAt = Debug_Position(reply);
    Debug_WriteU32(reply, 0);
    uint32_t answered = 0;
    for (; answered < count && !request.Exhausted(); ++answered) {
        entry();
    }
    Debug_PatchU32(reply, countAt, answered);
}
