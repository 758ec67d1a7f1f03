// ParticleSystemTable: a flat table for run-time ids, a sorted pointer array for room-data ids and the cache of the last hit.
#include "Files/Particle/ParticleSystemTable.h"

#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace {

struct Tables {
    CParticleSystem** direct = nullptr;
    int32_t directCount = 0;
    CParticleSystem** sorted = nullptr;
    int32_t sortedCount = 0;
    int32_t sortedCapacity = 0;
    CParticleSystem* cache = nullptr;
};

Tables g_Systems;
// Counts the resets, so that a holder of an id can tell that every system it knew is gone.
int32_t g_Generation = 0;

// The sorted table shrinks when a removal leaves it at or below this share of its capacity.
constexpr int32_t SORTED_SHRINK_DIVISOR = 4;

void ResizeSorted(int32_t capacity)
{
    auto* sorted = static_cast<CParticleSystem**>(
        MEMORY_REALLOC(g_Systems.sorted, sizeof(CParticleSystem*) * static_cast<uint64_t>(capacity)));
    SUPPORT_ASSERT(sorted != nullptr);
    g_Systems.sorted = sorted;
    g_Systems.sortedCapacity = capacity;
}

// The first position whose id is not below the id.
int32_t LowerBound(int32_t id)
{
    int32_t low = 0;
    int32_t high = g_Systems.sortedCount;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (g_Systems.sorted[middle]->id < id) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

int32_t AddDirect()
{
    int32_t slot = 0;
    while (slot < g_Systems.directCount && g_Systems.direct[slot] != nullptr) {
        ++slot;
    }
    if (slot == g_Systems.directCount) {
        // Run-time ids must never reach the room-data range: past it a lookup would search the sorted table.
        if (slot >= PARTICLE_SYSTEM_SORTED_IDS) {
            return -1;
        }
        auto* direct = static_cast<CParticleSystem**>(
            MEMORY_REALLOC(g_Systems.direct, sizeof(CParticleSystem*) * static_cast<uint64_t>(slot + 1)));
        SUPPORT_ASSERT(direct != nullptr);
        g_Systems.direct = direct;
        g_Systems.direct[slot] = nullptr;
        g_Systems.directCount = slot + 1;
    }
    auto* record = new CParticleSystem();
    record->id = slot;
    g_Systems.direct[slot] = record;
    return slot;
}

int32_t AddSorted(int32_t id)
{
    const int32_t at = LowerBound(id);
    if (at < g_Systems.sortedCount && g_Systems.sorted[at]->id == id) {
        return -1;
    }
    if (g_Systems.sortedCapacity == 0) {
        ResizeSorted(PARTICLE_SYSTEM_SORTED_START);
    } else if (g_Systems.sortedCount == g_Systems.sortedCapacity) {
        ResizeSorted(g_Systems.sortedCapacity * 2);
    }
    for (int32_t i = g_Systems.sortedCount; i > at; --i) {
        g_Systems.sorted[i] = g_Systems.sorted[i - 1];
    }
    auto* record = new CParticleSystem();
    record->id = id;
    g_Systems.sorted[at] = record;
    ++g_Systems.sortedCount;
    return id;
}

void RemoveSorted(int32_t id)
{
    const int32_t at = LowerBound(id);
    if (at >= g_Systems.sortedCount || g_Systems.sorted[at]->id != id) {
        return;
    }
    if (g_Systems.cache == g_Systems.sorted[at]) {
        g_Systems.cache = nullptr;
    }
    delete g_Systems.sorted[at];
    for (int32_t i = at; i + 1 < g_Systems.sortedCount; ++i) {
        g_Systems.sorted[i] = g_Systems.sorted[i + 1];
    }
    --g_Systems.sortedCount;
    if (g_Systems.sortedCount > 0 && g_Systems.sortedCount <= g_Systems.sortedCapacity / SORTED_SHRINK_DIVISOR) {
        ResizeSorted(g_Systems.sortedCapacity / 2);
    }
}

}  // namespace

CParticleSystem* ParticleSystem_Get(int32_t id)
{
    if (id < 0) {
        return nullptr;
    }
    if (id < PARTICLE_SYSTEM_SORTED_IDS) {
        return id < g_Systems.directCount ? g_Systems.direct[id] : nullptr;
    }
    if (g_Systems.cache != nullptr && g_Systems.cache->id == id) {
        return g_Systems.cache;
    }
    const int32_t at = LowerBound(id);
    if (at < g_Systems.sortedCount && g_Systems.sorted[at]->id == id) {
        g_Systems.cache = g_Systems.sorted[at];
        return g_Systems.cache;
    }
    return nullptr;
}

bool ParticleSystem_Exists(int32_t id)
{
    return ParticleSystem_Get(id) != nullptr;
}

int32_t ParticleSystemTable_Add(int32_t id)
{
    // An id below the room-data range (any but -1 comes from the data file) could never be found in
    // the sorted table: such a system takes a run-time slot like one made with -1.
    return id < PARTICLE_SYSTEM_SORTED_IDS ? AddDirect() : AddSorted(id);
}

void ParticleSystemTable_Remove(int32_t id)
{
    if (id >= PARTICLE_SYSTEM_SORTED_IDS) {
        RemoveSorted(id);
        return;
    }
    if (id >= 0 && id < g_Systems.directCount) {
        delete g_Systems.direct[id];
        g_Systems.direct[id] = nullptr;
    }
}

void ParticleSystemTable_Reset()
{
    ++g_Generation;
    for (int32_t i = 0; i < g_Systems.directCount; ++i) {
        SUPPORT_ASSERT(g_Systems.direct[i] == nullptr);
    }
    SUPPORT_ASSERT(g_Systems.sortedCount == 0);
    MEMORY_FREE(g_Systems.direct);
    g_Systems.direct = nullptr;
    g_Systems.directCount = 0;
    g_Systems.sortedCount = 0;
    g_Systems.cache = nullptr;
    ResizeSorted(PARTICLE_SYSTEM_SORTED_START);
}

int32_t ParticleSystem_Count()
{
    return g_Systems.directCount + g_Systems.sortedCount;
}

int32_t ParticleSystem_CountSlots(int32_t* highest, int32_t* slots)
{
    int32_t live = g_Systems.sortedCount;
    *highest = g_Systems.sortedCount > 0 ? g_Systems.sorted[g_Systems.sortedCount - 1]->id : -1;
    for (int32_t i = 0; i < g_Systems.directCount; ++i) {
        if (g_Systems.direct[i] != nullptr) {
            ++live;
            if (g_Systems.sortedCount == 0) {
                *highest = i;
            }
        }
    }
    *slots = g_Systems.directCount + g_Systems.sortedCapacity;
    return live;
}

int32_t ParticleSystemTable_Positions()
{
    return g_Systems.directCount + g_Systems.sortedCount;
}

CParticleSystem* ParticleSystemTable_At(int32_t position)
{
    if (position < 0) {
        return nullptr;
    }
    if (position < g_Systems.directCount) {
        return g_Systems.direct[position];
    }
    position -= g_Systems.directCount;
    return position < g_Systems.sortedCount ? g_Systems.sorted[position] : nullptr;
}

int32_t ParticleSystemTable_SortedCapacity()
{
    return g_Systems.sortedCapacity;
}

int32_t ParticleSystemTable_Generation()
{
    return g_Generation;
}
