// DSDebugAccess: the installed access and the default one of a game without data structures.
#include "Files/DS/DSDebugAccess.h"

namespace {

class NoStructures : public DSDebugAccess {
public:
    int32_t SlotCount(DSDebugKind) override { return 0; }
    int32_t Size(DSDebugKind, int32_t, int32_t*, int32_t*) override { return -1; }
    bool Entry(DSDebugKind, int32_t, int32_t, int32_t, DSDebugEntry*) override { return false; }
    bool Store(DSDebugKind, int32_t, int32_t, int32_t, const RValue*) override { return false; }
};

NoStructures g_noStructures;
DSDebugAccess* g_access = &g_noStructures;

}  // namespace

void DS_SetDebugAccess(DSDebugAccess* access)
{
    g_access = access != nullptr ? access : &g_noStructures;
}

DSDebugAccess* DS_GetDebugAccess()
{
    return g_access;
}
