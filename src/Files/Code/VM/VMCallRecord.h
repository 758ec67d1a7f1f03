// VMCallRecord: the 120-byte record a script call leaves on the value stack below its arguments.
#pragma once

#include <cstddef>
#include <cstdint>

class CCode;
class KVObjectBase;
class VMBuffer;
struct VMTryRecord;

// Every call record starts with this word; anything else means the value stack was overwritten.
constexpr uint32_t VM_CALL_RECORD_MARKER = 0xAABBCCDD;

// No caller record (the entry's own record).
constexpr int32_t VM_CALL_RECORD_NONE = -1;

// What the caller was running when the call opened, restored when it closes. Positions inside the
// value-stack block are distances from the top of the block, so they survive a growth of the block.
struct VMCallRecord {
    uint32_t marker;
    int32_t returnPc;          // offset of the caller's instruction after the call
    uint32_t spare0;
    int32_t argumentCount;     // the caller's argument count
    int32_t previous;          // the caller's call record, or VM_CALL_RECORD_NONE
    uint32_t localsGiven;      // the caller's locals-given flag
    int32_t arguments;         // the caller's arguments
    uint32_t spare1;
    KVObjectBase* self;
    KVObjectBase* other;
    CCode* code;
    VMBuffer* buffer;          // null for a record that opened no byte-code call
    VMBuffer* lineTable;
    const char* source;
    const char* name;
    VMTryRecord* tryChain;     // innermost try record of this call level, or null
    KVObjectBase* locals;      // the caller's locals object
    uint64_t spare2;
    uint64_t spare3;
};

static_assert(sizeof(VMCallRecord) == 120, "a call record takes 120 bytes of the value stack");
static_assert(offsetof(VMCallRecord, self) == 32 && offsetof(VMCallRecord, tryChain) == 88,
              "call record fields keep their positions");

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
