// The signatures of native built-in functions and of natively compiled script functions.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// A built-in: writes its result; self and other are the current instances (self may be any
// collected object for struct methods).
using BuiltinFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Declares or defines the built-in name with the BuiltinFunction signature. Most built-ins read only
// some of their parameters, so none of them is reported unused.
#define BUILTIN_FUNCTION(name)                                                   \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// A natively compiled script function: arguments come as pointers; returns the result value.
using CompiledFunction = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
