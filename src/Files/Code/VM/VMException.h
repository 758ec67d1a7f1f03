// Script exceptions as the interpreter loops see them: the unwinding state and the try records.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

class KVObjectBase;
struct VMFrame;

// One active try block, chained from the call record of the call level that opened it.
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

// What the loops read after every instruction. While unwinding is set the loop whose frame is the
// target resumes there: the exception value is put at resume - 16 and the saved arguments become
// current again; every other loop stops.
struct VMUnwindState {
    RValue exceptionValue;
    bool inThrow;
    bool unwinding;
    VMFrame* target;
    uint8_t* resume;
    int32_t savedArgumentCount;
    RValue* savedArguments;
    int32_t savedContextDepth;
};

extern VMUnwindState g_VMUnwind;

// Frees a chain of try records (a closing call level takes all of its records with it).
void VMTryRecord_FreeChain(VMTryRecord* head);
