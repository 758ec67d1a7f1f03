// CInstanceBase: the abstract root of every script-reachable object: variable access by slot id.
#pragma once

#include <cstdint>

struct RValue;

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    // The variable for reading (may walk prototypes or create it); never null.
    virtual RValue* GetVarRef(int32_t slot) = 0;
    // The object's own variable, created when missing.
    virtual RValue* GetOrCreateVarRef(int32_t slot) = 0;
};
