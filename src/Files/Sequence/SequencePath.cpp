// SequencePath: the growable array of the objects being walked.
#include "Files/Sequence/SequencePath.h"

#include "Files/Sequence/CSequence.h"
#include "Platform/MemoryManager.h"

namespace {

struct Path {
    KVObjectBase** entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

Path g_SequencePath;

}  // namespace

bool SequencePath_Push(KVObjectBase* object)
{
    if (g_SequencePath.count == g_SequencePath.capacity) {
        const int32_t capacity = g_SequencePath.capacity == 0 ? 1 : g_SequencePath.capacity * 2;
        auto* entries = static_cast<KVObjectBase**>(
            MEMORY_REALLOC(g_SequencePath.entries, sizeof(KVObjectBase*) * static_cast<uint64_t>(capacity)));
        if (entries == nullptr) {
            return false;
        }
        g_SequencePath.entries = entries;
        g_SequencePath.capacity = capacity;
    }
    g_SequencePath.entries[g_SequencePath.count++] = object;
    return true;
}

void SequencePath_Pop()
{
    if (g_SequencePath.count > 0) {
        --g_SequencePath.count;
    }
}

int32_t SequencePath_Count()
{
    return g_SequencePath.count;
}

KVObjectBase* SequencePath_At(int32_t depth)
{
    return depth >= 0 && depth < g_SequencePath.count ? g_SequencePath.entries[depth] : nullptr;
}

CSequence* SequencePath_TopSequence()
{
    for (int32_t i = g_SequencePath.count - 1; i >= 0; --i) {
        KVObjectBase* entry = g_SequencePath.entries[i];
        if (entry != nullptr && entry->kind == OBJECT_KIND_SEQUENCE) {
            return static_cast<CSequence*>(entry);
        }
    }
    return nullptr;
}
