// The pass machine: pass start, time-sliced marking, sweep, dispose, promotion, and the adaptive choice.
#include "Files/Code/GC/GCCollector.h"

#include <algorithm>

#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/GC/GCCompaction.h"
#include "Files/Code/GC/GCDebuggerRoots.h"
#include "Files/Code/GC/GCGenerationStats.h"
#include "Files/Code/GC/GCGreyList.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Code/GC/GCMarkBits.h"
#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCRoots.h"
#include "Files/Code/GC/GCSweep.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/GC/GCGeneration.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Variable/GlobalObject.h"

namespace {

GCMarkBits g_MarkBits;
bool g_InCollection = false;
// Marked count when roots were last queued again at the end of marking; -1 before that in a pass.
int32_t g_RescanMarkedCount = -1;

// GC_Collect is not re-entered (a dispose method cannot start a collection inside one).
class CollectionGuard {
public:
    CollectionGuard() { g_InCollection = true; }
    ~CollectionGuard() { g_InCollection = false; }
    CollectionGuard(const CollectionGuard&) = delete;
    CollectionGuard& operator=(const CollectionGuard&) = delete;
};

// True when no object is older than the generation: the pass then traces every object, and every
// reference between generations is seen while marking.
bool TracesEverything(int32_t generation)
{
    for (int32_t g = generation + 1; g < GC_GENERATION_COUNT; ++g) {
        GCGeneration* record = GCGeneration_Get(g);
        if (record->minSlot <= record->maxSlot) {
            return false;
        }
    }
    return true;
}

// A pass that traces everything starts the generation sets empty and refills them from what it
// marks (and from the write barrier while it runs), so entries left by references that are gone
// no longer keep their objects alive.
void BeginSetRebuild()
{
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        GCGeneration* record = GCGeneration_Get(g);
        if (record->set != nullptr) {
            record->set->Empty();
        }
    }
    GCGreyList_SetRecordReferences(true);
}

bool MarkUntilDone(bool forced, int64_t minimumEntries, int64_t deadline);

void AbandonPass()
{
    if (GCGreyList_IsRecordingReferences()) {
        // The sets are half rebuilt: marking is finished first so they are whole again.
        MarkUntilDone(true, 0, 0);
        GCGreyList_SetRecordReferences(false);
    }
    GC_ClearMarkQueue();
    g_GCPassState = GC_PASS_IDLE;
    g_GCMarking = false;
}

void QueueRemembered(int32_t generation)
{
    GCGeneration* record = GCGeneration_Get(generation);
    if (record->set != nullptr) {
        for (auto& entry : *record->set) {
            KVObjectBase* object = entry.key;
            if (object->generation == generation && object->markStamp != 0) {
                GCGenerationStats_NoteAge(generation, static_cast<int32_t>(g_GCCollectionCounter - object->markStamp));
            }
            GC_QueueMarkForced(object);
        }
    }
}

// Extra roots appended to the generation's list count for one pass.
void QueueExtraRoots(int32_t generation)
{
    GCGeneration* record = GCGeneration_Get(generation);
    for (int32_t i = 0; i < record->objectCount; ++i) {
        GC_QueueMarkForced(record->objects[i]);
    }
    GCGeneration_ClearList(record);
}

void StartPass(int32_t generation)
{
    ++g_GCCollectionCounter;
    g_GCCollectedGeneration = generation;
    GCGeneration* record = GCGeneration_Get(generation);
    record->previousTime = record->time;
    record->time = 0;
    GCGenerationStats_PassStart(generation);
    GC_ClearMarkQueue();
    g_GCPassState = GC_PASS_MARKING;
    g_GCMarking = true;
    g_GCMarkedCount = 0;
    if (TracesEverything(generation)) {
        BeginSetRebuild();
    } else {
        QueueRemembered(generation);
    }
    GCDebuggerRoots_AppendTo(record);
    QueueExtraRoots(generation);
    GCRoots_QueueAll();
}

// Marks until the grey list and the roots give nothing new, or the slice is over (false). Roots are
// queued again once the list drains: references held outside collected objects may have moved while
// script code ran between slices; marking ends when a rescan finds nothing new.
bool MarkUntilDone(bool forced, int64_t minimumEntries, int64_t deadline)
{
    for (;;) {
        if (forced) {
            GC_ProcessMarkQueue(g_MarkBits.Words(), g_MarkBits.BitCount());
        } else if (!GCGreyList_Process(g_MarkBits.Words(), g_MarkBits.BitCount(), minimumEntries, deadline)) {
            return false;
        }
        if (g_RescanMarkedCount == g_GCMarkedCount) {
            return true;
        }
        g_RescanMarkedCount = g_GCMarkedCount;
        GCRoots_QueueAll();
    }
}

void AddSliceTime(int32_t generation, int64_t sliceStart, int64_t budget)
{
    int64_t now = GCPacing_Now();
    GCGeneration_Get(generation)->time += now - sliceStart;
    GCPacing_NoteSliceEnd(sliceStart, budget, now);
}

// Unless forced: whether the rest of the pass, estimated from the previous pass over the generation,
// would overrun this slice (the sweep is then left to the next slice).
bool RestWouldOverrun(int32_t generation, int32_t markedBefore, int64_t sliceStart, int64_t budget)
{
    GCGeneration* record = GCGeneration_Get(generation);
    if (g_GCMarkedCount == markedBefore || record->time <= 0) {
        return false;
    }
    int64_t now = GCPacing_Now();
    int64_t rest = record->previousTime - record->time - (now - sliceStart);
    return now + rest > sliceStart + budget;
}

// Hands the freed objects to the collector thread and promotes and packs the survivors.
void FinishSweep(int32_t generation, int32_t passCounter, bool threaded, int32_t freed)
{
    int32_t firstGarbageSlot = GCSweep_FirstGarbageSlot();
    GCGenerationStats_Get(generation)->freed += freed;
    if (!threaded || !GCThread_Post()) {
        GCThread_ClearLastWorkTime();
    }
    GCCompaction_FinishPass(generation, firstGarbageSlot);
    GCGenerationStats_PassEnd(generation, passCounter, g_GCMarkedCount);
}

void WaitRunDisposersAndFlush()
{
    GC_WaitForThread();
    GC_RunDisposers();
    GC_FlushFreeLists();
}

}  // namespace

GCPassState GC_MarkAndSweep(int32_t generation, int32_t passCounter, bool forced)
{
    if (!g_GCEnabled) {
        g_GCPassComplete = true;
        return g_GCPassState;
    }
    bool starting = g_GCPassState != GC_PASS_MARKING;
    if (starting && generation > GC_ALL_GENERATIONS) {
        // No generation lies past "everything": the request is only noted.
        g_GCSliceStartTime = GCPacing_Now();
        return g_GCPassState;
    }
    generation = starting ? std::max(generation, 0) : g_GCCollectedGeneration;
    if (!g_MarkBits.Resize(g_GCRegistry.capacity, starting)) {
        AbandonPass();
        return g_GCPassState;
    }
    int64_t sliceStart = GCPacing_Now();
    g_GCSliceStartTime = sliceStart;
    if (starting) {
        StartPass(generation);
    }
    // Script code may have run since the last slice: roots are queued again before the sweep.
    g_RescanMarkedCount = -1;
    int64_t budget = GCPacing_SliceBudget(sliceStart);
    int64_t minimumEntries = GCPacing_MinimumEntries(g_GCRegistry.count);
    int32_t markedBefore = g_GCMarkedCount;
    if (!MarkUntilDone(forced, minimumEntries, sliceStart + budget) ||
        (!forced && RestWouldOverrun(generation, markedBefore, sliceStart, budget)) ||
        (!forced && !GC_IsThreadIdle())) {
        AddSliceTime(generation, sliceStart, budget);
        return g_GCPassState;
    }
    // Marking is over: nothing is left grey.
    SUPPORT_ASSERT(GCGreyList_Count() == 0);
    WaitRunDisposersAndFlush();
    g_GCMarking = false;
    GCGreyList_SetRecordReferences(false);
    g_GCThreaded = g_GCThreadedRequested && GC_IsThreadRunning() && !forced;
    int32_t first = 0;
    int32_t last = -1;
    GC_GenerationSlotRange(generation, &first, &last);
    int32_t freed = 0;
    if (GCSweep_MayDispose()) {
        GCSweep_FindGarbage(g_MarkBits, generation, first, last);
        if (GCSweep_QueueDisposers()) {
            // The garbage may come back to life in its dispose methods: nothing is freed this pass.
            GCSweep_Clear();
            AddSliceTime(generation, sliceStart, budget);
            g_GCPassState = GC_PASS_DISPOSED;
            g_GCPassComplete = true;
            GC_RunDisposers();
            return g_GCPassState;
        }
        freed = GCSweep_FreeGarbage(g_GCThreaded);
    } else {
        freed = GCSweep_FreeUnreachable(g_MarkBits, generation, first, last, g_GCThreaded);
    }
    FinishSweep(generation, passCounter, g_GCThreaded, freed);
    AddSliceTime(generation, sliceStart, budget);
    g_GCPassState = GC_PASS_IDLE;
    g_GCPassComplete = true;
    return g_GCPassState;
}

void GC_Collect(int32_t generation)
{
    g_GCPassComplete = false;
    if (!g_GCEnabled || g_InCollection || (!g_GCAutomatic && !g_GCCollectRequested)) {
        return;
    }
    CollectionGuard guard;
    bool forced = false;
    if (g_GCCollectRequested || generation >= 0) {
        AbandonPass();
        forced = true;
        g_GCCollectRequested = false;
    }
    if (g_GCPassState != GC_PASS_MARKING) {
        if (generation >= 0) {
            g_GCCurrentGeneration = std::min(generation, GC_ALL_GENERATIONS);
        } else if (g_GCAdaptive) {
            int32_t written = std::min(g_GCHighestGenerationWritten + 1, GC_OLDEST_ADAPTIVE_GENERATION);
            g_GCCurrentGeneration = std::max(g_GCCurrentGeneration, written);
            g_GCHighestGenerationWritten = -1;
        }
        GCCompaction_ShrinkSets(g_GCCurrentGeneration);
    }
    GCPassState state = GC_MarkAndSweep(g_GCCurrentGeneration, g_GCPassCounter, forced);
    if (state == GC_PASS_MARKING) {
        return;
    }
    g_GCLastCollectedGeneration = g_GCCurrentGeneration;
    if (state == GC_PASS_IDLE && g_GCAdaptive) {
        g_GCCurrentGeneration = GCGenerationStats_ChooseNext(g_GCCurrentGeneration);
    }
    g_GCPassState = GC_PASS_IDLE;
    ++g_GCPassCounter;
}

void GC_CollectAll()
{
    if (!g_GCEnabled || Error_IsHeadless()) {
        return;
    }
    struct AutomaticRestore {
        bool saved = g_GCAutomatic;
        ~AutomaticRestore() { g_GCAutomatic = saved; }
    } restore;
    g_GCAutomatic = true;
    GC_Collect(GC_ALL_GENERATIONS);
    WaitRunDisposersAndFlush();
}

void GC_RequestCollection()
{
    g_GCCollectRequested = true;
    // Every generation an adaptive pass may reach.
    g_GCCurrentGeneration = GC_OLDEST_ADAPTIVE_GENERATION;
}

void GC_ReleaseGlobalScope()
{
    WaitRunDisposersAndFlush();
    if (g_pGlobalObject != nullptr) {
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
            ObjectSet_Remove(GCGeneration_Get(g), g_pGlobalObject);
        }
    }
    g_pGlobalObject = nullptr;
    Struct_ReleasePrototypes();
}

void GC_Reset()
{
    WaitRunDisposersAndFlush();
    AbandonPass();
    g_GCCurrentGeneration = 0;
    g_GCLastCollectedGeneration = 0;
    g_GCPassCounter = 0;
    g_GCHighestGenerationWritten = -1;
    g_GCCollectRequested = false;
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        GCGeneration_Reset(GCGeneration_Get(g));
    }
    GCGenerationStats_ResetAll();
    GCPacing_Reset();
    // The sets are gone: objects still alive start again as one young generation.
    GCGeneration* young = GCGeneration_Get(0);
    for (int32_t slot = 0; slot < g_GCRegistry.capacity; ++slot) {
        KVObjectBase* object = g_GCRegistry.objects[slot];
        if (object != nullptr) {
            object->generation = 0;
            object->flags &= ~(KVOBJECT_FLAG_REMEMBERED_TARGET | KVOBJECT_FLAG_REMEMBERED_HOLDER);
            GCGeneration_NoteSlot(young, slot);
        }
    }
}

void GC_RemoveFromGenerations(KVObjectBase* object)
{
    if (object != nullptr) {
        GCGeneration_ForgetObject(object);
    }
}
