// DLL_NativeCall: calling a native function whose signature is chosen at run time (mixed real and text arguments, or many reals).
#pragma once

#include <cstdint>

// One native call's arguments and result: reals[i] or texts[i] by isString[i].
struct NativeCallFrame {
    int32_t count = 0;
    const int32_t* isString = nullptr;
    const double* reals = nullptr;
    const char* const* texts = nullptr;
    bool stringResult = false;
    double realResult = 0.0;
    const char* textResult = nullptr;
};

// Calls address with the frame's arguments as C parameters in order (double for a real, const char*
// for a text) and stores its result: up to 4 mixed arguments, or 5 to 16 reals. False (nothing
// called) for any other shape.
bool NativeCall_Invoke(void* address, NativeCallFrame* frame);
