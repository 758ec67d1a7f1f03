// SequencePath: the growable array of the objects being walked.
#include "Files/Sequence/SequencePath.h"

#include "Files/Sequence/CSequence.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Keeps one stack of borrowed object pointers for the whole program, in an array that grows on
// demand and keeps its room when entries are popped. A walk pushes an object on entry and pops it
// on leaving, so the order of the entries names the place reached. Lookups can use the borrowed
// view of the live array, while a copy owns its heap block until it is freed. Hashing and
// comparing go by the pointers, not by what the objects hold.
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
        // The new block is held in a local first: on null the fields still describe the old array,
        // and the path is unchanged.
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
    // A count of -1 would make the next push write before the array.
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
        // Push accepts null, so an entry is tested before its kind is read.
        if (entry != nullptr && entry->kind == OBJECT_KIND_SEQUENCE) {
            return static_cast<CSequence*>(entry);
        }
    }
    return nullptr;
}

void SequencePath_Copy(const SequencePathItems& source, SequencePathItems* destination)
{
    destination->count = 0;
    destination->items = nullptr;
    if (source.count <= 0) {
        return;
    }
    const uint64_t bytes = sizeof(KVObjectBase*) * static_cast<uint64_t>(source.count);
    destination->items = static_cast<KVObjectBase**>(MEMORY_ALLOC(bytes));
    if (destination->items == nullptr) {
        return;
    }
    std::memcpy(destination->items, source.items, bytes);
    // Set last, so a failed allocation leaves an empty path, not a count over null items.
    destination->count = source.count;
}

void SequencePath_CopyCurrent(SequencePathItems* destination)
{
    SequencePath_Copy(SequencePathItems{g_SequencePath.count, g_SequencePath.entries}, destination);
}

bool SequencePath_Contains(const KVObjectBase* object)
{
    for (int32_t i = 0; i < g_SequencePath.count; ++i) {
        if (g_SequencePath.entries[i] == object) {
            return true;
        }
    }
    return false;
}

SequencePathItems SequencePath_Current()
{
    return SequencePathItems{g_SequencePath.count, g_SequencePath.entries};
}

void SequencePath_Free(SequencePathItems* path)
{
    MEMORY_FREE(path->items);
    path->items = nullptr;
    path->count = 0;
}

uint32_t SequencePath_Hash(const SequencePathItems& path)
{
    uint32_t hash = 0;
    for (int32_t i = 0; i < path.count; ++i) {
        const auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(path.items[i]));
        // The rotation depends on the index, so order matters: a low word of 0x80 adds 0x80000001
        // at index 0 but 0x40000000 at index 1.
        const uint32_t s = static_cast<uint32_t>(i + 7) & 31u;
        // Both shifts stay below 32: s is at most 31 and 31 - s at least 0.
        hash ^= (v << (31u - s)) | (v >> s);
    }
    return hash;
}

bool SequencePath_Equal(const SequencePathItems& a, const SequencePathItems& b)
{
    if (a.count != b.count) {
        return false;
    }
    // Two empty paths are equal without memcmp, which must not be given their null items.
    return a.count == 0 || std::memcmp(a.items, b.items, sizeof(KVObjectBase*) * static_cast<uint64_t>(a.count)) == 0;
}
