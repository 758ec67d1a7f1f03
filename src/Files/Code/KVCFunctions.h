// The shapes of natively compiled game functions and the rows through which the game hands them over.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Scripts, global scripts and script functions: the result is written and its pointer returned.
using KVCScriptFunction = RValue* (*)(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);

// Object events: results go into instance state.
using KVCEventFunction = void (*)(CInstance* self, CInstance* other);

// A name the compiled game refers to, with the runtime id the loader binds to it.
struct KVCNameRef {
    const char* name;
    int32_t id;
};

// One row of the compiled game's script table, indexed by code index.
struct KVCScriptEntry {
    const char* name;
    void* function;  // a KVCScriptFunction or a KVCEventFunction, told apart by the name
    KVCNameRef* idRecord;  // receives the script's function id, or null
};
