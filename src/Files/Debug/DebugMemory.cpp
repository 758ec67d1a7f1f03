// The debugger's memory-usage figures, taken from a walk of the C runtime heap and the guarded blocks' arena.
#include "Files/Debug/DebugMemory.h"

#include "Platform/CBucket.h"
#include "Platform/GuardedBlockArena.h"
#include "Platform/MemoryManager.h"

#include <windows.h>

#include <malloc.h>

namespace {

// Sum of the blocks in use on the C runtime heap, walked with the heap locked so that other
// threads cannot change it mid-walk.
uint64_t SumHeapBlocksInUse()
{
    HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    uint64_t total = 0;
    if (heap != nullptr && HeapLock(heap)) {
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heap, &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
                total += entry.cbData;
            }
        }
        HeapUnlock(heap);
        return total;
    }
    _HEAPINFO info = {};
    while (_heapwalk(&info) == _HEAPOK) {
        if (info._useflag == _USEDENTRY) {
            total += info._size;
        }
    }
    return total;
}

}  // namespace

void Debug_GetMemoryUsage(uint64_t* bytesInUse, uint64_t* freePooledBytes, uint64_t* peak)
{
    // The manager's middle-sized blocks (pool pages among them) live in its arena, not on the heap.
    const uint64_t heapUsed = SumHeapBlocksInUse() + GuardedBlockArena::BytesInUse();
    const uint64_t pooledFree = MemoryManager::GetBucketBytesFree() + MemoryManager::GetValuePool().GetBytesFree();
    const uint64_t used = heapUsed > pooledFree ? heapUsed - pooledFree : 0;
    *bytesInUse = used;
    *freePooledBytes = pooledFree;
    *peak = MemoryManager::RaisePeak(used);
}
