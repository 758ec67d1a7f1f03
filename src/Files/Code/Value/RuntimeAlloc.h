// The runtime's allocation entries, also handed to native extensions.
#pragma once

#include <cstdint>

// size bytes from the memory manager, not cleared; null for a size of 0 or less.
void* KVAlloc(int32_t size);
// Resizes a block from KVAlloc (null allocates); the grown tail is not cleared. Size 0 frees the
// block and gives null; a negative size gives null and leaves the block untouched.
void* KVRealloc(void* p, int32_t size);
// Frees a block from KVAlloc or KVRealloc (null is ignored).
void KVFree(void* p);
