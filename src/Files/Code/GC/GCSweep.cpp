// The sweep: finding garbage word by word in the mark bits, dispose methods, and freeing in two phases.
#include "Files/Code/GC/GCSweep.h"

#include <bit>

#include "Files/Code/GC/GCMarkBits.h"
#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

namespace {

struct ObjectList {
    KVObjectBase** objects = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

ObjectList g_Garbage;
ObjectList g_Disposals;
GCDeferredFreeList g_SweepDeferred{};
GCDisposeCaller g_DisposeCaller = nullptr;

// Lists start at a young pass's usual garbage and double.
constexpr int32_t kListInitialCapacity = 256;
constexpr int32_t kBitsPerWord = 32;
// A spread sweep reads the clock at the end of a word of slots once it has taken this many steps
// since the last reading. A step is a word of slots looked at, an object read (an unmarked object
// of an older generation is read and kept: one cache miss, about a tenth of a microsecond) or an
// object freed (a few tenths of a microsecond more); so a slice passes its deadline by the last
// word's 32 objects after 64 steps, some tens of microseconds at most. Counting only the objects
// freed let a sweep over a hundred thousand old objects run for milliseconds between two readings.
constexpr int32_t kSweepStepsPerClockRead = 64;
constexpr int32_t kStepsPerFree = 2;

bool Append(ObjectList& list, KVObjectBase* object)
{
    if (list.count == list.capacity) {
        int32_t capacity = list.capacity == 0 ? kListInitialCapacity : list.capacity * 2;
        void* block = MEMORY_REALLOC(list.objects, sizeof(KVObjectBase*) * static_cast<uint64_t>(capacity));
        if (block == nullptr) {
            return false;
        }
        list.objects = static_cast<KVObjectBase**>(block);
        list.capacity = capacity;
    }
    list.objects[list.count++] = object;
    return true;
}

// Objects of older generations are not collected; objects marked in this pass, or made while it
// ran, are live.
bool IsLive(const KVObjectBase* object, int32_t generation)
{
    return object->generation > generation || object->markStamp == GC_GetState().collectionCounter ||
           object->creationStamp == GC_GetState().collectionCounter;
}

// The bits of word w that lie inside first..last.
uint32_t RangeMask(int32_t word, int32_t first, int32_t last)
{
    uint32_t mask = ~0u;
    if (word == first / kBitsPerWord) {
        mask &= ~0u << (first % kBitsPerWord);
    }
    if (word == last / kBitsPerWord) {
        mask &= ~0u >> (kBitsPerWord - 1 - last % kBitsPerWord);
    }
    return mask;
}

// Calls visit(object) for every unreachable object in slots first..last, word by word over the
// occupancy and mark bits; stops early when visit returns false.
template <class Visit>
void ForEachGarbage(const GCMarkBits& markBits, int32_t generation, int32_t first, int32_t last, Visit visit)
{
    const GCRegistry& registry = g_GCRegistry;
    first = first < 0 ? 0 : first;
    last = last >= registry.capacity ? registry.capacity - 1 : last;
    for (int32_t word = first / kBitsPerWord; first <= last && word <= last / kBitsPerWord; ++word) {
        uint32_t marks = word < markBits.WordCount() ? markBits.Words()[word] : 0u;
        // A copy: visiting may release slots of this word.
        uint32_t candidates = registry.occupancy[word] & ~marks & RangeMask(word, first, last);
        while (candidates != 0) {
            int32_t slot = word * kBitsPerWord + std::countr_zero(candidates);
            candidates &= candidates - 1;
            KVObjectBase* object = registry.objects[slot];
            if (object != nullptr && !IsLive(object, generation) && !visit(object)) {
                return;
            }
        }
    }
}

int32_t g_FirstGarbageSlot = -1;
bool g_EmptiedHere = false;

void FreeOne(KVObjectBase* object, bool threaded);

// Frees the unreachable objects of one word of slots (the bits of mask); returns the steps taken.
int32_t SweepWord(const GCMarkBits& markBits, int32_t generation, int32_t word, uint32_t mask, bool threaded,
                  int32_t* freed)
{
    const GCRegistry& registry = g_GCRegistry;
    const uint32_t marks = word < markBits.WordCount() ? markBits.Words()[word] : 0u;
    // A copy: freeing releases slots of this word.
    uint32_t candidates = registry.occupancy[word] & ~marks & mask;
    int32_t steps = 1;
    while (candidates != 0) {
        const int32_t slot = word * kBitsPerWord + std::countr_zero(candidates);
        candidates &= candidates - 1;
        KVObjectBase* object = registry.objects[slot];
        ++steps;
        if (object != nullptr && !IsLive(object, generation)) {
            FreeOne(object, threaded);
            ++*freed;
            steps += kStepsPerFree;
        }
    }
    return steps;
}

// Takes the object out of the registry, the generation sets and its weak references on the main
// thread, then queues it for the collector thread or empties it here.
void FreeOne(KVObjectBase* object, bool threaded)
{
    if (g_FirstGarbageSlot < 0 || object->registrySlot < g_FirstGarbageSlot) {
        g_FirstGarbageSlot = object->registrySlot;
    }
    GC_PrepareThreadRecycle(object);
    if (threaded && GCThread_Queue(object)) {
        return;
    }
    GCThread_RecycleObject(object, true, &g_SweepDeferred);
    g_EmptiedHere = true;
}

// What was emptied here is released once every object is empty (slice by slice, GCRelease_Some). The worker is idle during a
// sweep, so its lists may be moved here.
void FinishFreeing()
{
    if (g_EmptiedHere) {
        GC_SpliceRecycleLists();
        GCRelease_TakeOver(&g_SweepDeferred);
        g_EmptiedHere = false;
    }
}

bool g_RunningDisposers = false;

// Empties the queue when the dispose calls end, also when one raises an error.
struct DisposalQueueReset {
    DisposalQueueReset() { g_RunningDisposers = true; }
    ~DisposalQueueReset()
    {
        g_Disposals.count = 0;
        g_RunningDisposers = false;
    }
};

}  // namespace

void GC_SetDisposeCaller(GCDisposeCaller caller)
{
    g_DisposeCaller = caller;
}

bool GCSweep_MayDispose()
{
    return g_DisposeCaller != nullptr && Code_Variable_Find("@@Dispose@@") >= 0;
}

int32_t GCSweep_FindGarbage(const GCMarkBits& markBits, int32_t generation, int32_t first, int32_t last)
{
    g_Garbage.count = 0;
    // Out of memory ends the list: the rest waits for the next pass.
    ForEachGarbage(markBits, generation, first, last, [](KVObjectBase* object) { return Append(g_Garbage, object); });
    return g_Garbage.count;
}

int32_t GCSweep_GarbageCount()
{
    return g_Garbage.count;
}

int32_t GCSweep_FirstGarbageSlot()
{
    return g_FirstGarbageSlot;
}

bool GCSweep_QueueDisposers()
{
    g_Disposals.count = 0;
    int32_t id = g_DisposeCaller != nullptr ? Code_Variable_Find("@@Dispose@@") : -1;
    if (id < 0) {
        return false;
    }
    for (int32_t i = 0; i < g_Garbage.count; ++i) {
        KVObjectBase* object = g_Garbage.objects[i];
        if ((object->flags & KVOBJECT_FLAG_DISPOSED) != 0 || object->FindVar(id) == nullptr ||
            object->GetDisposeMethod() == nullptr) {
            continue;
        }
        Append(g_Disposals, object);
    }
    return g_Disposals.count > 0;
}

void GC_RunDisposers()
{
    // A dispose method that ends up here again must not call the methods of the running queue twice.
    if (g_RunningDisposers) {
        return;
    }
    DisposalQueueReset reset;
    int32_t count = g_Disposals.count;
    for (int32_t i = 0; i < count; ++i) {
        KVObjectBase* object = g_Disposals.objects[i];
        object->flags |= KVOBJECT_FLAG_DISPOSED;
        RValue* method = object->GetDisposeMethod();
        if (method != nullptr && g_DisposeCaller != nullptr) {
            g_DisposeCaller(method, object);
        }
    }
}

int32_t GCSweep_FreeGarbage(bool threaded)
{
    g_FirstGarbageSlot = -1;
    for (int32_t i = g_Garbage.count - 1; i >= 0; --i) {
        FreeOne(g_Garbage.objects[i], threaded);
    }
    FinishFreeing();
    int32_t freed = g_Garbage.count;
    g_Garbage.count = 0;
    return freed;
}

int32_t GCSweep_FreeUnreachable(const GCMarkBits& markBits, int32_t generation, int32_t first, int32_t last,
                                bool threaded)
{
    g_FirstGarbageSlot = -1;
    int32_t freed = 0;
    ForEachGarbage(markBits, generation, first, last, [&](KVObjectBase* object) {
        FreeOne(object, threaded);
        ++freed;
        return true;
    });
    FinishFreeing();
    return freed;
}

void GCSweep_Begin()
{
    g_FirstGarbageSlot = -1;
}

bool GCSweep_Continue(const GCMarkBits& markBits, int32_t generation, int32_t* cursor, int32_t last, bool threaded,
                      int64_t deadline, int32_t* freed)
{
    const int32_t first = *cursor < 0 ? 0 : *cursor;
    last = last >= g_GCRegistry.capacity ? g_GCRegistry.capacity - 1 : last;
    int32_t steps = 0;
    for (int32_t word = first / kBitsPerWord; first <= last && word <= last / kBitsPerWord; ++word) {
        steps += SweepWord(markBits, generation, word, RangeMask(word, first, last), threaded, freed);
        if (steps >= kSweepStepsPerClockRead) {
            steps = 0;
            const int32_t next = (word + 1) * kBitsPerWord;
            if (next <= last && GCPacing_Now() > deadline) {
                *cursor = next;
                return false;
            }
        }
    }
    *cursor = last + 1;
    return true;
}

void GCSweep_Finish()
{
    FinishFreeing();
}

void GCSweep_Clear()
{
    g_Garbage.count = 0;
}
