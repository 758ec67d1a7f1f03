// VMMethodCache: a method call instruction's cache of what the method object it last called opens.
#pragma once

#include <cstdint>

class CCode;
class CScriptRef;
class VMThreadedCode;
struct VMThreadedStep;

// The method object a call.v last opened in the frame without the general call, under which layout
// stamp of the method (its variables: the declared length among them) and which call binding
// generation (its script's code and that code's threaded form), with what the call opens: the code,
// its form, its first step and its local slots. Whatever can change one of those moves the stamp
// or the generation, so an entry matching the method, its stamp and the generation holds what a
// look-up would find now. Only calls the threaded loop opens itself are kept.
struct VMMethodCache {
    const CScriptRef* method = nullptr;
    uint64_t stamp = 0;
    uint32_t generation = 0;
    int32_t slotCount = 0;
    CCode* code = nullptr;
    VMThreadedCode* form = nullptr;
    const VMThreadedStep* entry = nullptr;
};
