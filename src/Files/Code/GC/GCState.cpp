// The collector's switches and counters.
#include "Files/Code/GC/GCState.h"

// Defines the shared collector record and its reset, which carries the collection counter across.
GCState g_GCState;

void GC_ResetState()
{
    const uint32_t counter = g_GCState.collectionCounter;
    g_GCState = GCState{};
    g_GCState.collectionCounter = counter;
}

int32_t GC_GetNewObjectGeneration()
{
    return 0;
}
