// Promotion of survivors, rotation of the generation sets with them, and packing of the swept registry range.
#include "Files/Code/GC/GCCompaction.h"

#include <algorithm>
#include <bit>

#include "Files/Code/GC/GCGeneration.h"
#include "Files/Code/GC/GCGenerationStats.h"
#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Various.h"

namespace {

constexpr int32_t kBitsPerWord = 32;
// Words of a range one slice walks in one go (counting, then raising): a few nanoseconds each, so
// about 100 us for a million slots; a longer range is walked over slices.
constexpr int32_t kOneGoWords = 32768;
// A set is made smaller when it has more than this many slots and more than this many per entry.
constexpr int32_t kSetShrinkFloor = 16;
// A shrunk set gets room for its entries at a 60 % load.
constexpr double kSetShrinkSpread = 1.6666666;

struct SlotRange {
    int32_t first;
    int32_t last;
};

// Survivors of generations 0..promoted moved up one: the set of generation k becomes the set of
// k + 1, the set of generation `promoted` joins that of promoted + 1, and generation 0 starts empty.
// Targets stay in the set of their (new) generation; holders stay in the sets between their
// targets' generations and their own.
void RotateSets(int32_t promoted)
{
    GCGeneration* top = GCGeneration_Get(promoted);
    ObjectSet* emptied = top->set;
    if (emptied != nullptr) {
        GCGeneration* into = GCGeneration_Get(promoted + 1);
        for (auto& entry : *emptied) {
            GenerationSet_AddObject(into, entry.key);
        }
        emptied->Empty();
    }
    for (int32_t g = promoted; g >= 1; --g) {
        GCGeneration_Get(g)->set = GCGeneration_Get(g - 1)->set;
    }
    GCGeneration_Get(0)->set = emptied;
}

int32_t CountOccupied(const GCRegistry& registry, SlotRange range)
{
    int32_t count = 0;
    for (int32_t word = range.first / kBitsPerWord; word <= range.last / kBitsPerWord; ++word) {
        uint32_t bits = registry.occupancy[word];
        if (word == range.first / kBitsPerWord) {
            bits &= ~0u << (range.first % kBitsPerWord);
        }
        if (word == range.last / kBitsPerWord) {
            bits &= ~0u >> (kBitsPerWord - 1 - range.last % kBitsPerWord);
        }
        count += std::popcount(bits);
    }
    return count;
}

// Objects raised into each generation by one walk (or one slice of it), added to the statistics at
// its end: the walk itself only counts.
class RaisedCounts {
public:
    RaisedCounts() = default;
    RaisedCounts(const RaisedCounts&) = delete;
    RaisedCounts& operator=(const RaisedCounts&) = delete;
    ~RaisedCounts()
    {
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
            if (m_counts[g] > 0) {
                GCGenerationStats_NoteRaised(g, m_counts[g]);
            }
        }
    }

    // Raises the object by one generation.
    void Raise(KVObjectBase* object)
    {
        ++object->generation;
        SUPPORT_ASSERT(object->generation < GC_GENERATION_COUNT);
        ++m_counts[object->generation];
    }

private:
    int32_t m_counts[GC_GENERATION_COUNT] = {};
};

// Walks the live objects of the range in slot order: raises the young ones, moves them down into
// the lowest free slot when packing, and widens their generation's slot range.
void PromoteAndPack(SlotRange range, int32_t promoted, bool pack)
{
    GCRegistry& registry = g_GCRegistry;
    RaisedCounts raised;
    int32_t next = range.first;  // packing: slots below are taken, slots from here to the walk are free
    for (int32_t word = range.first / kBitsPerWord; word <= range.last / kBitsPerWord; ++word) {
        uint32_t bits = registry.occupancy[word];  // a copy: moves only change lower slots
        while (bits != 0) {
            int32_t slot = word * kBitsPerWord + std::countr_zero(bits);
            bits &= bits - 1;
            if (slot < range.first || slot > range.last) {
                continue;
            }
            KVObjectBase* object = registry.objects[slot];
            if (object->generation <= promoted) {
                raised.Raise(object);
            }
            if (pack) {
                if (next != slot) {
                    GCRegistry_MoveObject(&registry, object, next);
                }
                ++next;
            }
            GCGeneration_NoteSlot(GCGeneration_Get(object->generation), object->registrySlot);
        }
    }
    if (pack) {
        GCRegistry_RebuildFreeRanges(&registry);
    }
}

// The promotion walk spread over slices: the range's words from the next one on.
struct SpreadFinish {
    bool active = false;
    SlotRange range{};
    int32_t promoted = 0;
    int32_t nextWord = 0;
};

SpreadFinish g_Finish;

// Steps a spread walk takes between two reads of the clock: a step is an object raised (an object
// read and written, some tens of nanoseconds) or a word of slots looked at (a few nanoseconds), so a
// slice passes its deadline by ten microseconds or so. Counting only objects let a walk over a sparse
// range of a million slots run without reading the clock.
constexpr int32_t kFinishStepsPerClockRead = 256;

}  // namespace

void GC_GenerationSlotRange(int32_t generation, int32_t* first, int32_t* last)
{
    *first = INT32_MAX;
    *last = -1;
    for (int32_t g = 0; g <= generation && g < GC_GENERATION_COUNT; ++g) {
        GCGeneration* record = GCGeneration_Get(g);
        *first = std::min(*first, record->minSlot);
        *last = std::max(*last, record->maxSlot);
    }
}

void GCCompaction_FinishPass(int32_t generation, int32_t firstGarbageSlot)
{
    if (!GCCompaction_BeginFinish(generation, firstGarbageSlot)) {
        GCCompaction_ContinueFinish(INT64_MAX);
    }
}

bool GCCompaction_BeginFinish(int32_t generation, int32_t firstGarbageSlot)
{
    SUPPORT_ASSERT(!g_Finish.active);
    int32_t promoted = std::min(generation, GC_PROMOTE_UP_TO);
    RotateSets(promoted);

    SlotRange range{};
    GC_GenerationSlotRange(generation, &range.first, &range.last);
    if (firstGarbageSlot >= 0) {
        range.first = std::min(range.first, firstGarbageSlot);
    }
    range.first = std::max(range.first, 0);
    range.last = std::min(range.last, g_GCRegistry.capacity - 1);
    // Every object of generations 0..g lies in the range; their ranges are rebuilt by the walk.
    for (int32_t g = 0; g <= generation && g < GC_GENERATION_COUNT; ++g) {
        GCGeneration* record = GCGeneration_Get(g);
        record->minSlot = INT32_MAX;
        record->maxSlot = -1;
    }
    if (range.first > range.last) {
        return true;
    }
    const int32_t rangeWords = range.last / kBitsPerWord - range.first / kBitsPerWord + 1;
    const int32_t survivors = rangeWords <= kOneGoWords ? CountOccupied(g_GCRegistry, range) : INT32_MAX;
    if (survivors <= GC_FINISH_SURVIVORS_PER_SLICE) {
        const bool pack = survivors > 0 && g_GCRegistry.occupancyWords <= GC_PACK_REGISTRY_WORDS &&
                          static_cast<double>(range.last - range.first) / survivors > GC_COMPACT_SPARSENESS;
        PromoteAndPack(range, promoted, pack);
        return true;
    }
    g_Finish = SpreadFinish{true, range, promoted, range.first / kBitsPerWord};
    GC_GetState().raisingUpTo = promoted;
    return false;
}

bool GCCompaction_ContinueFinish(int64_t deadline)
{
    if (!g_Finish.active) {
        return true;
    }
    GCRegistry& registry = g_GCRegistry;
    const SlotRange range = g_Finish.range;
    const int32_t lastWord = std::min(range.last, registry.capacity - 1) / kBitsPerWord;
    RaisedCounts raised;
    int32_t sinceClock = 0;
    for (int32_t& word = g_Finish.nextWord; word <= lastWord;) {
        uint32_t bits = registry.occupancy[word];
        while (bits != 0) {
            int32_t slot = word * kBitsPerWord + std::countr_zero(bits);
            bits &= bits - 1;
            if (slot < range.first || slot > range.last) {
                continue;
            }
            KVObjectBase* object = registry.objects[slot];
            // Objects made during the pass are raised with the survivors, as the walk in one go
            // raises them: a survivor that got a reference to one of them without the write
            // barrier remembering it (the two were of one generation) stays older than it otherwise.
            if (object->generation <= g_Finish.promoted) {
                raised.Raise(object);
            }
            GCGeneration_NoteSlot(GCGeneration_Get(object->generation), slot);
            ++sinceClock;
        }
        ++word;
        ++sinceClock;
        if (sinceClock >= kFinishStepsPerClockRead) {
            sinceClock = 0;
            if (word <= lastWord && GCPacing_Now() > deadline) {
                return false;
            }
        }
    }
    g_Finish.active = false;
    GC_GetState().raisingUpTo = -1;
    return true;
}

void GCCompaction_ShrinkSets(int32_t generation)
{
    for (int32_t g = 0; g < generation && g < GC_GENERATION_COUNT; ++g) {
        GCGeneration* record = GCGeneration_Get(g);
        ObjectSet* set = record->set;
        if (set == nullptr || set->GetCapacity() <= kSetShrinkFloor ||
            set->GetCapacity() <= kSetShrinkFloor * set->GetCount()) {
            continue;
        }
        double wanted = std::max<double>(kSetShrinkFloor, set->GetCount() * kSetShrinkSpread);
        auto* smaller = new ObjectSet(static_cast<int>(Support_NextPowerOfTwo(static_cast<uint32_t>(wanted))));
        for (auto& entry : *set) {
            smaller->Insert(entry.key, entry.value);
        }
        delete set;
        record->set = smaller;
    }
}
