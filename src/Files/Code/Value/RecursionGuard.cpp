// The recursion guard: a sorted array of object addresses searched by bisection.
#include "Files/Code/Value/RecursionGuard.h"

#include <cstring>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Nesting of printed containers is usually shallow; the array grows by half when deeper.
constexpr int32_t kInitialCapacity = 10;

const void** g_Entries = nullptr;
int32_t g_Count = 0;
int32_t g_Capacity = 0;

bool Grow()
{
    int32_t capacity = g_Capacity == 0 ? kInitialCapacity : g_Capacity * 3 / 2;
    void* block = MEMORY_REALLOC(g_Entries, sizeof(void*) * static_cast<uint64_t>(capacity));
    if (block == nullptr) {
        return false;
    }
    g_Entries = static_cast<const void**>(block);
    g_Capacity = capacity;
    return true;
}

// First position whose entry is greater than the object.
int32_t UpperBound(const void* object)
{
    int32_t low = 0;
    int32_t high = g_Count;
    while (low < high) {
        int32_t middle = (low + high) / 2;
        if (g_Entries[middle] <= object) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// Position of an entry equal to the object, or -1.
int32_t Find(const void* object)
{
    int32_t position = UpperBound(object) - 1;
    return position >= 0 && g_Entries[position] == object ? position : -1;
}

}  // namespace

int32_t RecursionGuard_Push(const void* object)
{
    if (g_Count == g_Capacity && !Grow()) {
        return -1;
    }
    int32_t position = UpperBound(object);
    std::memmove(&g_Entries[position + 1], &g_Entries[position], sizeof(void*) * (g_Count - position));
    g_Entries[position] = object;
    ++g_Count;
    return position;
}

bool RecursionGuard_Contains(const void* object)
{
    return Find(object) >= 0;
}

void RecursionGuard_Pop(int32_t /*position*/, const void* object)
{
    int32_t position = Find(object);
    if (position < 0) {
        ErrorConsole->Output("This should not happen\n");
        return;
    }
    std::memmove(&g_Entries[position], &g_Entries[position + 1], sizeof(void*) * (g_Count - position - 1));
    --g_Count;
}

int32_t RecursionGuard_Count()
{
    return g_Count;
}
