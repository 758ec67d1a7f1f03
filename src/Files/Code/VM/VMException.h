// Script exceptions as the interpreter loops see them: the unwinding state.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"
#include "Files/Code/VM/VMTryRecord.h"

struct VMFrame;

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

// Raises the catchable reference error of variable access (an unresolvable target, nothing to
// delete) with the message text. Like VM_Error it may return or unwind; callers are correct either way.
void JS_ThrowReferenceError(const char* message);
