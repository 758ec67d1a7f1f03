// SequenceStack: the growable array of sequences being walked.
#include "Files/Sequence/SequenceStack.h"

#include "Platform/MemoryManager.h"

namespace {

// Keeps one shared last-in, first-out array of borrowed sequence pointers. A pop only lowers the
// count, so the memory stays for later pushes and the sequences themselves are left alone.
struct Stack {
    CSequence** entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

Stack g_Stack;

}  // namespace

bool SequenceStack_Push(CSequence* sequence)
{
    if (g_Stack.count == g_Stack.capacity) {
        const int32_t capacity = g_Stack.capacity == 0 ? 1 : g_Stack.capacity * 2;
        auto* entries = static_cast<CSequence**>(
            MEMORY_REALLOC(g_Stack.entries, sizeof(CSequence*) * static_cast<uint64_t>(capacity)));
        if (entries == nullptr) {
            return false;
        }
        // Stored only once the reallocation succeeded, so a failed push changes neither count nor
        // capacity.
        g_Stack.entries = entries;
        g_Stack.capacity = capacity;
    }
    g_Stack.entries[g_Stack.count++] = sequence;
    return true;
}

void SequenceStack_Pop()
{
    if (g_Stack.count > 0) {
        --g_Stack.count;
    }
}

int32_t SequenceStack_Count()
{
    return g_Stack.count;
}

CSequence* SequenceStack_Top()
{
    return g_Stack.count > 0 ? g_Stack.entries[g_Stack.count - 1] : nullptr;
}
