// Argument access shared by the built-in families: a padded copy of fixed arguments and optional reads.
#pragma once

#include "Files/Code/Script.h"

// The first N arguments, padded with undefined past argc, so a built-in never reads past what it was
// given: a missing argument reaches its reader as undefined and is refused with the reader's message.
// The copies take no references: they live only while the built-in runs on the caller's arguments.
template <int N>
struct Arguments {
    RValue v[N];
    Arguments(int argc, const RValue* args)
    {
        for (int i = 0; i < N; ++i) {
            v[i] = i < argc ? args[i] : RValue_MakeUndefined();
        }
    }
};

// Argument index read as a double when it was given, else the fallback.
inline double Arguments_RealOr(int argc, RValue* args, int index, double fallback)
{
    return index < argc ? KVGetReal(args, index) : fallback;
}
