// CSequenceBaseClass: registration, the change counter and the stamp questions.
#include "Files/Sequence/CSequenceBaseClass.h"

namespace {

// Stamps each sequence object from one counter, so that cached data can ask whether its source
// changed since a remembered stamp. Every new object or MarkModified call takes the next stamp,
// and IsModifiedSince first lets the object refresh its own stamp.
uint32_t g_SequenceChangeCounter = 1;

}  // namespace

uint32_t Sequence_GetChangeCounter()
{
    return g_SequenceChangeCounter;
}

uint32_t Sequence_NextChangeStamp()
{
    return g_SequenceChangeCounter++;
}

CSequenceBaseClass::CSequenceBaseClass(int32_t objectKind) : KVObjectBase(0, KIND_UNSET)
{
    GC_RegisterObject(this, objectKind);
    modifiedStamp = Sequence_NextChangeStamp();
    syncedStamp = modifiedStamp;
}

bool CSequenceBaseClass::IsModifiedSince(uint32_t stamp)
{
    // The refresh is skipped while the counter stands still. With syncedStamp 5 and the counter at
    // 7, it runs once and sets syncedStamp to 7; asking again does no further work until another
    // stamp is taken.
    if (static_cast<int32_t>(syncedStamp) < static_cast<int32_t>(g_SequenceChangeCounter)) {
        RefreshModified();
        syncedStamp = g_SequenceChangeCounter;
    }
    return static_cast<int32_t>(stamp) < static_cast<int32_t>(modifiedStamp);
}

void CSequenceBaseClass::MarkModified()
{
    modifiedStamp = Sequence_NextChangeStamp();
}

void CSequenceBaseClass::Free(bool keepSmallMap)
{
    // Outside tables must drop the object before it is deleted.
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CSequenceBaseClass::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}
