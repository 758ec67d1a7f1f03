// VMCallRecord: the 80-byte record a script call leaves on the value stack below its arguments.
#pragma once

#include <cstddef>
#include <cstdint>

class CCode;
class KVObjectBase;
struct VMThreadedStep;
struct VMTryRecord;

// Every call record starts with this word; anything else means the value stack was overwritten.
constexpr uint32_t VM_CALL_RECORD_MARKER = 0xAABBCCDD;

// No caller record (the entry's own record).
constexpr int32_t VM_CALL_RECORD_NONE = -1;

// What the caller was running when the call opened, restored when it closes. Only what the call
// changes is kept: the caller's code block (its name, source, line table, words and threaded form
// are the code's own), where it goes on, and its self, other, arguments and locals. Positions
// inside the value-stack block are distances from the top of the block, so they survive a growth
// of the block; the caller's local slots lie directly below the caller's own record.
struct VMCallRecord {
    uint32_t marker;
    int32_t returnPc;          // offset of the caller's instruction after the call
    int32_t previous;          // the caller's call record, or VM_CALL_RECORD_NONE
    int32_t arguments;         // the caller's arguments
    int32_t argumentCount;     // the caller's argument count
    uint32_t localsGiven;      // the caller's locals-given flag
    int32_t slotCount;         // the caller's local slots (below its own record)
    uint32_t slotsLive;        // 1: the caller's locals are in those slots; 0: in its locals object
    CCode* code;               // the caller's code; null for a record that opened no byte-code call
    const VMThreadedStep* returnStep;  // the caller's step after the call (threaded loop), else null
    KVObjectBase* self;
    KVObjectBase* other;
    KVObjectBase* locals;      // the caller's locals object
    VMTryRecord* tryChain;     // innermost try record of this call level, or null
};

static_assert(sizeof(VMCallRecord) == 80, "a call record takes 80 bytes of the value stack");

// Reports a record whose marker is wrong and stops the process.
[[noreturn]] void VMCallRecord_MarkerFault(const VMCallRecord* record);

// Stops the process when the record's marker is wrong: the value stack no longer holds what the
// interpreter put there, and going on would restore a corrupt caller. Inline: every return runs it.
inline void VMCallRecord_CheckMarker(const VMCallRecord* record)
{
    if (record == nullptr || record->marker != VM_CALL_RECORD_MARKER) {
        VMCallRecord_MarkerFault(record);
    }
}
