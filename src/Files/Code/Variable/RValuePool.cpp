// The value-slot pool: an unlocked free list for the main thread in front of the memory manager's value pool.
#include "Files/Code/Variable/RValuePool.h"

#include "Files/Code/Value/RValue.h"
#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"

namespace {

struct FreeSlot {
    FreeSlot* next;
};

static_assert(sizeof(RValue) == 16, "value slots are the 16-byte elements of the value pool");

// Slots handed back by variables; only the main thread pushes and pops here, without a lock.
FreeSlot* g_FreeHead = nullptr;
uint32_t g_FreeCount = 0;

// The reserve: the memory manager's unregistered 16-byte pool, made a 65535-slot page at a time
// under its own lock.
CValuePool& Reserve()
{
    return MemoryManager::GetValuePool();
}

}  // namespace

RValue* RValuePool_Alloc()
{
    if (g_FreeHead != nullptr) {
        FreeSlot* slot = g_FreeHead;
        g_FreeHead = slot->next;
        --g_FreeCount;
        return reinterpret_cast<RValue*>(slot);
    }
    return static_cast<RValue*>(Reserve().Alloc(false));
}

void RValuePool_Free(RValue* slot, RValueSlotChain* deferred)
{
    if (slot == nullptr) {
        return;
    }
    auto* freeSlot = reinterpret_cast<FreeSlot*>(slot);
    if (deferred == nullptr) {
        freeSlot->next = g_FreeHead;
        g_FreeHead = freeSlot;
        ++g_FreeCount;
        return;
    }
    freeSlot->next = reinterpret_cast<FreeSlot*>(deferred->head);
    deferred->head = slot;
    if (deferred->tail == nullptr) {
        deferred->tail = slot;
    }
    ++deferred->count;
}

void RValuePool_ReturnChain(RValueSlotChain* chain)
{
    if (chain->head == nullptr) {
        return;
    }
    reinterpret_cast<FreeSlot*>(chain->tail)->next = g_FreeHead;
    g_FreeHead = reinterpret_cast<FreeSlot*>(chain->head);
    g_FreeCount += chain->count;
    chain->head = nullptr;
    chain->tail = nullptr;
    chain->count = 0;
}

uint64_t RValuePool_GetBytesUsed()
{
    return static_cast<uint64_t>(g_FreeCount) * sizeof(RValue) + Reserve().GetBytesFree();
}

uint32_t RValuePool_GetFreeCount()
{
    return g_FreeCount;
}
