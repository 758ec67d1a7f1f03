// DLL_NativeCall: calling a native function whose signature is chosen at run time (mixed real and text arguments, or many reals).
#pragma once

#include <cstdint>

// One native call's arguments and result: reals[i] or texts[i] by the signature's kinds.
struct NativeCallFrame {
    const double* reals = nullptr;
    const char* const* texts = nullptr;
    double realResult = 0.0;
    const char* textResult = nullptr;
};

// Calls address with the frame's arguments as C parameters in order (double for a real, const char*
// for a text) and stores its result (realResult or textResult by the signature).
using NativeCaller = void (*)(void* address, NativeCallFrame* frame);

// The caller of one signature, chosen once when a function is bound: count arguments whose kinds
// isString gives (1 a text), with a text result or a real one. Up to 4 mixed arguments, or 5 to 16
// reals; null for any other shape.
NativeCaller NativeCall_Select(int32_t count, const int32_t* isString, bool stringResult);
