// ConstructionScope: the constructor-call permit held at 1 for one call and put back on every way out.
#pragma once

#include <cstdint>

#include "Files/Code/VM/VMState.h"

// The construction counter is 1 while the scope lives (a constructor may run without new), and back
// to its old value afterwards, also when an error unwinds through the call.
class ConstructionScope {
public:
    ConstructionScope() : m_saved(g_VMConstructionsInProgress) { g_VMConstructionsInProgress = 1; }
    ~ConstructionScope() { g_VMConstructionsInProgress = m_saved; }
    ConstructionScope(const ConstructionScope&) = delete;
    ConstructionScope& operator=(const ConstructionScope&) = delete;

private:
    int32_t m_saved;
};
