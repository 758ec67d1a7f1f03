// The runtime's allocation entries over the memory manager.
#include "Files/Code/Value/RuntimeAlloc.h"

#include "Platform/MemoryManager.h"

void* KVAlloc(int32_t size)
{
    // A negative size from an extension must not become a huge unsigned request.
    if (size <= 0) {
        return nullptr;
    }
    return MemoryManager::Alloc(static_cast<uint64_t>(size), __FILE__, __LINE__, false);
}

void* KVRealloc(void* p, int32_t size)
{
    // Like a failed resize, a negative size leaves the block as it was.
    if (size < 0) {
        return nullptr;
    }
    return MemoryManager::Realloc(p, static_cast<uint64_t>(size), __FILE__, __LINE__, false);
}

void KVFree(void* p)
{
    MemoryManager::Free(p, false);
}
