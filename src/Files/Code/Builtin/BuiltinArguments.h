// BuiltinArguments: the first N arguments of a built-in, padded with undefined past what it was given.
#pragma once

#include "Files/Code/Value/RValue.h"

// A built-in reads its fixed arguments from v, so it never reads past argc: a missing argument
// reaches its reader as undefined and is refused with the reader's message. The values are bitwise
// views of the caller's arguments (no references taken).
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
