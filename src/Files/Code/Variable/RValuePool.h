// RValuePool: the process-wide pool of 16-byte value slots that variables live in.
#pragma once

#include <cstdint>

struct RValue;

// A chain of free value slots linked through their first 8 bytes (the collector thread's own list).
struct RValueSlotChain {
    RValue* head = nullptr;
    RValue* tail = nullptr;
    uint32_t count = 0;
};

// A slot for a variable: from the shared free list, else from the memory manager's value pool
// (65535 slots to a page). Its content is whatever it held last; callers initialise it.
RValue* RValuePool_Alloc();

// Returns a slot: onto the shared free list, or onto the given chain (collector thread).
void RValuePool_Free(RValue* slot, RValueSlotChain* deferred);

// Puts a chain filled by RValuePool_Free in front of the shared free list and empties it (main thread).
void RValuePool_ReturnChain(RValueSlotChain* chain);

// Bytes held by free slots of both lists.
uint64_t RValuePool_GetBytesUsed();

// Slots on the shared free list.
uint32_t RValuePool_GetFreeCount();
