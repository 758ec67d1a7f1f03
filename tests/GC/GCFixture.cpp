// The collector test fixture and the tracked object.
#include "GCFixture.h"

#include <algorithm>
#include <cstdio>

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCRoots.h"
#include "Files/Code/GC/GCSweep.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/GC/GCGeneration.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Support/Support_Time.h"

namespace {

// Static initialisation runs on the thread that runs main and the tests.
const bool g_Prepared = (Time_Init(), true);

}  // namespace

int TrackedObject::s_deleted = 0;
std::thread::id TrackedObject::s_lastDeletingThread;

TrackedObject::TrackedObject() : KVObjectBase(0, KIND_UNSET)
{
    GC_RegisterObject(this, OBJECT_KIND_INSTANCE);
}

TrackedObject::~TrackedObject()
{
    ++s_deleted;
    s_lastDeletingThread = std::this_thread::get_id();
}

// Weak references are detached and the variables released while the object is still whole; nothing
// may touch it after the delete.
void TrackedObject::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

// Unlike Free, this leaves the end of the object to DeleteOrPark, so the destructor, and with it
// the count and the noted thread, may not run here.
void TrackedObject::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

void GCTest::SetUp()
{
    GC_StopThread();
    GC_SetClock(nullptr);
    GC_SetDisposeCaller(nullptr);
    GC_SetFramePacing(GC_DEFAULT_GAME_SPEED, 0);
    GC_GetState().enabled = true;
    GC_GetState().threadedRequested = false;
    g_pGlobalObject = nullptr;
    // Leftovers of earlier tests go, and every survivor starts again in generation 0.
    GC_CollectAll();
    GC_Reset();
    GC_DrainObjectFreeLists();
    // Then every switch and counter starts from its default; the tests free on the main thread
    // unless they ask for the collector thread.
    GC_ResetState();
    // Set a second time because the reset above puts the switches back to their defaults; the
    // earlier assignment covers only the clean-up collection.
    GC_GetState().threadedRequested = false;
    GC_AddRootSource(&GCTest::MarkRoots, this);
    // Zeroed last, since the clean-up above may itself delete tracked objects.
    TrackedObject::s_deleted = 0;
}

void GCTest::TearDown()
{
    // The root source goes before the final collection, so objects the test still had rooted are
    // not kept by it. It also holds a pointer to this fixture, which must not outlive it.
    GC_RemoveRootSource(&GCTest::MarkRoots, this);
    m_roots.clear();
    GC_StopThread();
    GC_SetClock(nullptr);
    GC_SetDisposeCaller(nullptr);
    GC_GetState().threadedRequested = false;
    GC_GetState().targetFrameTime = GC_DEFAULT_TARGET_FRAME_TIME;
    GC_GetState().automatic = true;
    g_pGlobalObject = nullptr;
    GC_CollectAll();
    GC_DrainObjectFreeLists();
}

// Drops every entry for the object, so one call undoes repeated Root calls; an object that was
// never rooted changes nothing.
void GCTest::Unroot(KVObjectBase* object)
{
    m_roots.erase(std::remove(m_roots.begin(), m_roots.end(), object), m_roots.end());
}

void GCTest::MarkRoots(void* context)
{
    for (KVObjectBase* object : static_cast<GCTest*>(context)->m_roots) {
        GC_MarkRoot(object);
    }
}

KVObjectBase* GCTest::NewStruct()
{
    return KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
}

// Reads the slot from the object itself, so its memory must still exist. The pointer comparison
// rejects a slot that now holds another object.
bool GCTest::IsRegistered(const KVObjectBase* object)
{
    int32_t slot = object->registrySlot;
    return slot >= 0 && slot < g_GCRegistry.capacity && g_GCRegistry.objects[slot] == object &&
           GCRegistry_IsOccupied(&g_GCRegistry, slot);
}

bool GCTest::InSet(int32_t generation, KVObjectBase* object)
{
    ObjectSet* set = GCGeneration_Get(generation)->set;
    return set != nullptr && set->Contains(object);
}

int32_t GCTest::Id(const char* name)
{
    return Code_Variable_FindOrAdd(nullptr, name);
}

std::string GCTest::Name(char prefix, int number)
{
    // The longest int, -2147483648, takes 11 characters; with the prefix and the terminator that
    // is 13 of the 24.
    char text[24];
    std::snprintf(text, sizeof(text), "%c%d", prefix, number);
    return text;
}

int32_t GCTest::RunPassInSteps(int32_t stepLimit)
{
    int32_t steps = 0;
    // One step runs before passComplete is read, so a flag left by an earlier pass cannot end the
    // loop early. A result equal to stepLimit may mean the pass did not finish.
    do {
        GC_Collect(GC_ADAPTIVE_GENERATION);
        ++steps;
    } while (!GC_GetState().passComplete && steps < stepLimit);
    return steps;
}
