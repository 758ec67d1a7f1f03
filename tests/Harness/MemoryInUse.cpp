// MemoryInUse: the in-use figure of the memory manager's usage report.
#include "Harness/MemoryInUse.h"

#include "Platform/MemoryManager.h"

uint64_t MemoryInUse()
{
    uint64_t used = 0;
    uint64_t pooled = 0;
    uint64_t peak = 0;
    MemoryManager_GetUsage(&used, &pooled, &peak);
    return used;
}
