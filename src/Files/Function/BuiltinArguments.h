// BuiltinArguments: the first N arguments of a built-in call, padded with undefined past the count given.
#pragma once

#include "Files/Code/Script.h"

// A built-in never reads past what it was given: a missing argument reaches its reader as undefined
// and is refused with the reader's message. The copies are views (no references are taken).
template <int N>
struct BuiltinArguments {
    RValue v[N];
    BuiltinArguments(int argc, const RValue* args)
    {
        for (int i = 0; i < N; ++i) {
            v[i] = i < argc ? args[i] : RValue_MakeUndefined();
        }
    }
};
