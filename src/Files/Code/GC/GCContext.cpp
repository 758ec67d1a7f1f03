// The collector's context stack, a growable array that doubles from one entry.
#include "Files/Code/GC/GCContext.h"

#include "Files/Code/GC/GCState.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Platform/MemoryManager.h"

// Callers either pair a push with a pop or use the scope class, which remembers whether its push
// stored an entry and pops only then. Both routes share one internal push, which stores nothing
// while the collector is disabled or when the array cannot grow. Null entries count as entries, so
// the depth can be above zero while the innermost context is null.
KVObjectBase** g_GCContextStack = nullptr;
int32_t g_GCContextDepth = 0;

namespace {

int32_t g_ContextCapacity = 0;

bool Grow()
{
    int32_t capacity = g_ContextCapacity == 0 ? 1 : g_ContextCapacity * 2;
    void* block = MEMORY_REALLOC(g_GCContextStack, sizeof(KVObjectBase*) * static_cast<uint64_t>(capacity));
    if (block == nullptr) {
        return false;
    }
    // Pointer and capacity change only after the null check, so a failed growth leaves both as
    // they were.
    g_GCContextStack = static_cast<KVObjectBase**>(block);
    g_ContextCapacity = capacity;
    return true;
}

bool Push(KVObjectBase* object)
{
    if (!GC_GetState().enabled) {
        return false;
    }
    if (g_GCContextDepth == g_ContextCapacity && !Grow()) {
        return false;
    }
    g_GCContextStack[g_GCContextDepth++] = object;
    return true;
}

}  // namespace

void GC_PushContext(KVObjectBase* object)
{
    Push(object);
}

int32_t GC_PopContext(int32_t count)
{
    // At depth 3, a count of 5 gives 0, a count of 2 gives 1, and a count of -1 leaves 3.
    g_GCContextDepth = count >= g_GCContextDepth ? 0 : g_GCContextDepth - (count > 0 ? count : 0);
    return g_GCContextDepth;
}

int32_t GC_GetContextDepth()
{
    return g_GCContextDepth;
}

KVObjectBase* GC_GetContextOrGlobal()
{
    KVObjectBase* context = GC_GetContext();
    return context != nullptr ? context : g_pGlobalObject;
}

GCContextScope::GCContextScope(KVObjectBase* object) : m_pushed(Push(object)) {}

GCContextScope::~GCContextScope()
{
    // The stored flag decides, not the collector's present state: an entry pushed before the
    // collector was disabled is still popped.
    if (m_pushed) {
        GC_PopContext(1);
    }
}
