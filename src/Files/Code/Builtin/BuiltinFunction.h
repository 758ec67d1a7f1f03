// The signatures of native built-in functions and of natively compiled script functions.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// A built-in: writes its result; self and other are the current instances (self may be any
// collected object for struct methods).
using BuiltinFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// A natively compiled script function: arguments come as pointers; returns the result value.
using CompiledFunction = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
