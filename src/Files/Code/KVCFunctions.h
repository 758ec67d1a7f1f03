// The event shape of natively compiled game functions and the rows through which the game hands them over.
#pragma once

#include "Files/Code/Builtin/BuiltinFunction.h"

#include <cstdint>

// Object events: results go into instance state. Scripts, global scripts and script functions take
// the CompiledFunction shape.
using KVCEventFunction = void (*)(CInstance* self, CInstance* other);

// A name the compiled game refers to, with the runtime id the loader binds to it.
struct KVCNameRef {
    const char* name;
    int32_t id;
};

// One row of the compiled game's script table, indexed by code index.
struct KVCScriptEntry {
    const char* name;
    void* function;  // a CompiledFunction or a KVCEventFunction, told apart by the name
    KVCNameRef* idRecord;  // receives the script's function id, or null
};
