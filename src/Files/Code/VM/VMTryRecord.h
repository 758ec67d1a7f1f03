// VMTryRecord: one active try block, chained from the call record of the call level that opened it.
#pragma once

#include <climits>
#include <cstdint>

class KVObjectBase;

struct VMTryRecord {
    VMTryRecord* link;         // the enclosing try record of the same call level
    KVObjectBase* self;        // self and other at the hook
    KVObjectBase* other;
    int32_t resumeOffset;      // where the handler resumes on the value stack
    int32_t catchOffset;       // byte offset of the catch block, -1 when none
    int32_t finallyOffset;     // byte offset of the finally block, -1 when none
    int32_t argumentCount;     // the frame's arguments at the hook
    int32_t argumentsOffset;
    int32_t contextDepth;      // collector context depth at the hook - 1
};

static_assert(sizeof(VMTryRecord) == 48, "a try record is a 48-byte block");

// The resume offset of a try whose stack changed below its resume position (see
// Exception_NoteWithRecord): the stack there no longer is the one its handler was checked for.
constexpr int32_t VM_TRY_RESUME_LOST = INT32_MIN;

// Frees a chain of try records (a closing call level takes all of its records with it).
void VMTryRecord_FreeChain(VMTryRecord* head);
