// CollectorTestSupport: collecting and asking after objects through the collector's registry.
#include "Harness/CollectorTestSupport.h"

#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/Script.h"

// Lets a test collect at a moment it picks and then ask whether an object survived. Stopping the
// collector's thread first keeps a collection from happening behind the test's back.
void GCTest_CollectOnMainThread()
{
    GC_StopThread();
    GC_GetState().threadedRequested = false;
    GC_GetState().enabled = true;
}

void GCTest_CollectNow()
{
    GC_CollectAll();
    GC_DrainObjectFreeLists();
}

bool GCTest_IsAlive(const KVObjectBase* object)
{
    const int32_t slot = object->registrySlot;
    // The range test must come before the array access. The slot must also still hold this very
    // object, as slots can be reused.
    return slot >= 0 && slot < g_GCRegistry.capacity && g_GCRegistry.objects[slot] == object &&
           GCRegistry_IsOccupied(&g_GCRegistry, slot);
}
