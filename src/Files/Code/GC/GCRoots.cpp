// Root sources in registration order and the queueing of every root.
#include "Files/Code/GC/GCRoots.h"

#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps source and context pairs in one growing array and calls them to queue what marking starts
// from. Adding and removing both look a pair up through Find, so a pair is held at most once.
// GCRoots_QueueAll walks the array in order, and the callbacks report what they hold through
// GC_MarkRoot and GC_MarkRootValue.
struct RootSourceEntry {
    GCRootSource source;
    void* context;
};

RootSourceEntry* g_Sources = nullptr;
int32_t g_SourceCount = 0;
int32_t g_SourceCapacity = 0;

// A handful of subsystems register sources; start with room for them.
constexpr int32_t kInitialSourceCapacity = 8;

int32_t Find(GCRootSource source, void* context)
{
    for (int32_t i = 0; i < g_SourceCount; ++i) {
        if (g_Sources[i].source == source && g_Sources[i].context == context) {
            return i;
        }
    }
    return -1;
}

}  // namespace

bool GC_AddRootSource(GCRootSource source, void* context)
{
    if (source == nullptr || Find(source, context) >= 0) {
        // Both early outs meet here: a null source gives false, a pair already held gives true.
        return source != nullptr;
    }
    if (g_SourceCount == g_SourceCapacity) {
        int32_t capacity = g_SourceCapacity == 0 ? kInitialSourceCapacity : g_SourceCapacity * 2;
        // The result goes into a local first, so a failure leaves the array and its capacity as
        // they were.
        void* block = MEMORY_REALLOC(g_Sources, sizeof(RootSourceEntry) * static_cast<uint64_t>(capacity));
        if (block == nullptr) {
            return false;
        }
        g_Sources = static_cast<RootSourceEntry*>(block);
        g_SourceCapacity = capacity;
    }
    g_Sources[g_SourceCount++] = RootSourceEntry{source, context};
    return true;
}

void GC_RemoveRootSource(GCRootSource source, void* context)
{
    int32_t index = Find(source, context);
    if (index < 0) {
        return;
    }
    // Closes the gap while keeping registration order: removing index 1 of 4 moves entries 2 and 3
    // to 1 and 2.
    for (int32_t i = index + 1; i < g_SourceCount; ++i) {
        g_Sources[i - 1] = g_Sources[i];
    }
    --g_SourceCount;
}

int32_t GC_GetRootSourceCount()
{
    return g_SourceCount;
}

void GC_MarkRoot(KVObjectBase* object)
{
    GC_QueueMark(object);
}

void GC_MarkRootValue(const RValue* value)
{
    if (value != nullptr) {
        GC_MarkRValue(value);
    }
}

void GCRoots_QueueAll()
{
    GC_QueueMarkForced(g_pGlobalObject);
    GC_QueueMarkForced(GC_GetRootContainer());
    // Sources must not add or remove sources while they run.
    for (int32_t i = 0; i < g_SourceCount; ++i) {
        g_Sources[i].source(g_Sources[i].context);
    }
}
