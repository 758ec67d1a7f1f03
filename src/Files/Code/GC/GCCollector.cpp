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
#include "Files/Code/GC/GCSliceTrace.h"
#include "Files/Code/GC/GCSweep.h"
#include "Files/Code/GC/GCRecycle.h"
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
bool MarkSome(bool forced, int64_t minimumEntries, int64_t deadline);
void QueueRoots();
bool ContinueFinishing(int64_t deadline);
void AddSliceTime(int32_t generation, int64_t sliceStart, int64_t budget);
bool FinishSweep(int32_t generation, int32_t passCounter, bool threaded, int32_t freed);
void EndPass(int32_t generation, int32_t passCounter);

// A slice releases what earlier sweeps left for this long at most (the slice's budget does not
// shorten it): freeing a million objects then takes a few hundred frames instead of one frame of
// tens of milliseconds, and the slice stays under a millisecond with what else it does.
constexpr int64_t kSweepSliceMicroseconds = 250;

// The sweep in progress, spread over slices (GC_PASS_SWEEPING).
struct SpreadSweep {
    int32_t generation = 0;
    int32_t passCounter = 0;
    int32_t cursor = 0;  // the next slot to look at
    int32_t last = -1;
    int32_t freed = 0;
    bool finishBegun = false;  // the hand-off and the start of raising done (GC_PASS_FINISHING)
};

SpreadSweep g_Sweep;

// Where the running slice must stop whatever its phases' own shares (INT64_MAX when forced).
int64_t g_SliceCeiling = INT64_MAX;
// When the running slice began.
int64_t g_SliceEntry = 0;

// A phase's deadline within the slice's ceiling.
int64_t Capped(int64_t deadline)
{
    return std::min(deadline, g_SliceCeiling);
}

// Where the sweep and the raising of survivors stop in this slice: at the ceiling's distance from
// the slice's start, even when the game's budget is larger. With less (a fixed share after the
// release) a game dropping ten thousand structs a frame outran the sweep.
int64_t SpreadDeadline(bool forced)
{
    return forced ? INT64_MAX : Capped(g_SliceEntry + GC_SLICE_CEILING_MICROSECONDS);
}

GCPassState ContinueFinish(int64_t sliceStart, int64_t budget, int64_t deadline, bool afterSweep);

// Sweeps until the deadline; at the end finishes the pass (freeing released, survivors promoted).
GCPassState ContinueSweep(int64_t sliceStart, int64_t budget, int64_t deadline)
{
    bool done = false;
    {
        GCPhaseTimer timer(GC_PHASE_SWEEP);
        done = GCSweep_Continue(g_MarkBits, g_Sweep.generation, &g_Sweep.cursor, g_Sweep.last, GC_GetState().threaded,
                                deadline, &g_Sweep.freed);
    }
    if (!done) {
        AddSliceTime(g_Sweep.generation, sliceStart, budget);
        GC_GetState().passState = GC_PASS_SWEEPING;
        return GC_PASS_SWEEPING;
    }
    {
        GCPhaseTimer timer(GC_PHASE_SWEEP);
        GCSweep_Finish();
    }
    if (deadline == INT64_MAX) {
        GCPhaseTimer timer(GC_PHASE_RELEASE);
        GCRelease_Some(INT64_MAX);  // a forced pass leaves nothing for later slices
    }
    g_Sweep.finishBegun = false;
    GC_GetState().passState = GC_PASS_FINISHING;
    return ContinueFinish(sliceStart, budget, deadline, true);
}

// Hands the freed objects over and raises survivors until the deadline; at the end finishes the
// pass. A sweep that used up its slice (afterSweep) leaves the hand-off and the start of raising
// (which walks up to GC_FINISH_SURVIVORS_PER_SLICE survivors at once) to the next slice, which
// begins them whatever its clock says.
GCPassState ContinueFinish(int64_t sliceStart, int64_t budget, int64_t deadline, bool afterSweep)
{
    bool done = false;
    if (!g_Sweep.finishBegun) {
        if (afterSweep && deadline != INT64_MAX && GCPacing_Now() >= deadline) {
            AddSliceTime(g_Sweep.generation, sliceStart, budget);
            return GC_PASS_FINISHING;
        }
        g_Sweep.finishBegun = true;
        done = FinishSweep(g_Sweep.generation, g_Sweep.passCounter, GC_GetState().threaded, g_Sweep.freed);
    }
    if (!done) {
        done = ContinueFinishing(deadline);
    }
    if (!done) {
        AddSliceTime(g_Sweep.generation, sliceStart, budget);
        return GC_PASS_FINISHING;
    }
    EndPass(g_Sweep.generation, g_Sweep.passCounter);
    AddSliceTime(g_Sweep.generation, sliceStart, budget);
    GC_GetState().passState = GC_PASS_IDLE;
    GC_GetState().passComplete = true;
    return GC_PASS_IDLE;
}

void AbandonPass()
{
    if (GC_GetState().passState == GC_PASS_SWEEPING) {
        // Half the garbage is freed: the rest goes now, so the pass ends whole.
        ContinueSweep(GCPacing_Now(), 0, INT64_MAX);
    }
    if (GC_GetState().passState == GC_PASS_FINISHING) {
        ContinueFinish(GCPacing_Now(), 0, INT64_MAX, false);
    }
    if (GCGreyList_IsRecordingReferences()) {
        // The sets are half rebuilt: marking is finished first so they are whole again.
        MarkUntilDone(true, 0, 0);
        GCGreyList_SetRecordReferences(false);
    }
    GC_ClearMarkQueue();
    GC_GetState().passState = GC_PASS_IDLE;
    GC_GetState().marking = false;
}

void QueueRemembered(int32_t generation)
{
    GCGeneration* record = GCGeneration_Get(generation);
    if (record->set != nullptr) {
        for (auto& entry : *record->set) {
            KVObjectBase* object = entry.key;
            if (object->generation == generation && object->markStamp != 0) {
                GCGenerationStats_NoteAge(generation, static_cast<int32_t>(GC_GetState().collectionCounter - object->markStamp));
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
    ++GC_GetState().collectionCounter;
    GC_GetState().collectedGeneration = generation;
    GCGeneration* record = GCGeneration_Get(generation);
    record->previousTime = record->time;
    record->time = 0;
    GCGenerationStats_PassStart(generation);
    GC_ClearMarkQueue();
    GC_GetState().passState = GC_PASS_MARKING;
    GC_GetState().marking = true;
    GC_GetState().markedCount = 0;
    {
        GCPhaseTimer timer(GC_PHASE_PASS_START);
        if (TracesEverything(generation)) {
            BeginSetRebuild();
        } else {
            QueueRemembered(generation);
        }
        GCDebuggerRoots_AppendTo(record);
        QueueExtraRoots(generation);
    }
    QueueRoots();
}

// Marks until the grey list and the roots give nothing new, or the slice is over (false). Roots are
// queued again once the list drains: references held outside collected objects may have moved while
// script code ran between slices; marking ends when a rescan finds nothing new.
bool MarkUntilDone(bool forced, int64_t minimumEntries, int64_t deadline)
{
    for (;;) {
        if (!MarkSome(forced, minimumEntries, deadline)) {
            return false;
        }
        if (g_RescanMarkedCount == GC_GetState().markedCount) {
            return true;
        }
        g_RescanMarkedCount = GC_GetState().markedCount;
        QueueRoots();
    }
}

// The grey list processed: all of it when forced, else until the deadline (false when it was reached).
bool MarkSome(bool forced, int64_t minimumEntries, int64_t deadline)
{
    GCPhaseTimer timer(GC_PHASE_MARK);
    if (forced) {
        GC_ProcessMarkQueue(g_MarkBits.Words(), g_MarkBits.BitCount());
        return true;
    }
    return GCGreyList_Process(g_MarkBits.Words(), g_MarkBits.BitCount(), minimumEntries, deadline, g_SliceCeiling);
}

void QueueRoots()
{
    GCPhaseTimer timer(GC_PHASE_ROOTS);
    GCRoots_QueueAll();
}

bool ContinueFinishing(int64_t deadline)
{
    GCPhaseTimer timer(GC_PHASE_FINISH);
    return GCCompaction_ContinueFinish(deadline);
}

// The mark bits cover the registry; a pass starts with them clear.
bool ResizeMarkBits(bool starting)
{
    GCPhaseTimer timer(GC_PHASE_PASS_START);
    return g_MarkBits.Resize(g_GCRegistry.capacity, starting);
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
    if (GC_GetState().markedCount == markedBefore || record->time <= 0) {
        return false;
    }
    int64_t now = GCPacing_Now();
    int64_t rest = record->previousTime - record->time - (now - sliceStart);
    return now + rest > sliceStart + budget;
}

// Hands the freed objects to the collector thread and begins raising (and packing) the survivors;
// true when that is done too (else it goes on over the next slices, GCCompaction_ContinueFinish).
bool FinishSweep(int32_t generation, int32_t, bool threaded, int32_t freed)
{
    int32_t firstGarbageSlot = GCSweep_FirstGarbageSlot();
    GCGenerationStats_Get(generation)->freed += freed;
    {
        GCPhaseTimer timer(GC_PHASE_HAND_OFF);
        if (!threaded || !GCThread_Post()) {
            GCThread_ClearLastWorkTime();
        }
    }
    GCPhaseTimer timer(GC_PHASE_FINISH);
    return GCCompaction_BeginFinish(generation, firstGarbageSlot);
}

// The pass's statistics, once its survivors are raised.
void EndPass(int32_t generation, int32_t passCounter)
{
    GCGenerationStats_PassEnd(generation, passCounter, GC_GetState().markedCount);
}

// Before a sweep: the worker idle, dispose methods run, its batch taken back (what it parked is
// released over the next slices).
void WaitRunDisposersAndFlush()
{
    GCPhaseTimer timer(GC_PHASE_WORKER_WAIT);
    GC_WaitForThread();
    GC_RunDisposers();
    GCThread_TakeBack();
}

// The start of every slice: a finished batch of the worker is taken back, and what earlier sweeps
// left to release is released for up to a sweep's share of the slice. False when that share was
// used up (the slice ends there).
bool ReleaseFirst(int64_t sliceStart, bool forced)
{
    if (GC_IsThreadIdle()) {
        GCPhaseTimer timer(GC_PHASE_TAKE_BACK);
        GCThread_TakeBack();
    }
    GCPhaseTimer timer(GC_PHASE_RELEASE);
    return !GCRelease_Pending() || GCRelease_Some(forced ? INT64_MAX : Capped(sliceStart + kSweepSliceMicroseconds));
}

}  // namespace

GCPassState GC_MarkAndSweep(int32_t generation, int32_t passCounter, bool forced)
{
    if (!GC_GetState().enabled) {
        GC_GetState().passComplete = true;
        return GC_GetState().passState;
    }
    const int64_t entry = GCPacing_Now();
    g_SliceEntry = entry;
    g_SliceCeiling = forced ? INT64_MAX : GCPacing_SliceCeiling(entry, GCPacing_SliceBudget(entry));
    if (!ReleaseFirst(entry, forced)) {
        return GC_GetState().passState;
    }
    if (GC_GetState().passState == GC_PASS_SWEEPING) {
        const int64_t now = GCPacing_Now();
        GC_GetState().sliceStartTime = now;
        return ContinueSweep(now, GCPacing_SliceBudget(now), SpreadDeadline(forced));
    }
    if (GC_GetState().passState == GC_PASS_FINISHING) {
        const int64_t now = GCPacing_Now();
        GC_GetState().sliceStartTime = now;
        return ContinueFinish(now, GCPacing_SliceBudget(now), SpreadDeadline(forced),
                              false);
    }
    bool starting = GC_GetState().passState != GC_PASS_MARKING;
    if (starting && generation > GC_ALL_GENERATIONS) {
        // No generation lies past "everything": the request is only noted.
        GC_GetState().sliceStartTime = GCPacing_Now();
        return GC_GetState().passState;
    }
    generation = starting ? std::max(generation, 0) : GC_GetState().collectedGeneration;
    if (!ResizeMarkBits(starting)) {
        AbandonPass();
        return GC_GetState().passState;
    }
    int64_t sliceStart = GCPacing_Now();
    GC_GetState().sliceStartTime = sliceStart;
    if (starting) {
        StartPass(generation);
    }
    // Script code may have run since the last slice: roots are queued again before the sweep.
    g_RescanMarkedCount = -1;
    int64_t budget = GCPacing_SliceBudget(sliceStart);
    int64_t minimumEntries = GCPacing_MinimumEntries(g_GCRegistry.count);
    int32_t markedBefore = GC_GetState().markedCount;
    if (!MarkUntilDone(forced, minimumEntries, Capped(sliceStart + budget)) ||
        (!forced && RestWouldOverrun(generation, markedBefore, sliceStart, budget)) ||
        (!forced && !GC_IsThreadIdle())) {
        AddSliceTime(generation, sliceStart, budget);
        return GC_GetState().passState;
    }
    // Marking is over: nothing is left grey.
    SUPPORT_ASSERT(GCGreyList_Count() == 0);
    WaitRunDisposersAndFlush();
    GC_GetState().marking = false;
    GCGreyList_SetRecordReferences(false);
    GC_GetState().threaded = GC_GetState().threadedRequested && GC_IsThreadRunning() && !forced;
    int32_t first = 0;
    int32_t last = -1;
    GC_GenerationSlotRange(generation, &first, &last);
    if (GCSweep_MayDispose()) {
        // Dispose methods are looked for in the whole garbage first: this sweep runs in one step.
        GCSweep_FindGarbage(g_MarkBits, generation, first, last);
        if (GCSweep_QueueDisposers()) {
            // The garbage may come back to life in its dispose methods: nothing is freed this pass.
            GCSweep_Clear();
            AddSliceTime(generation, sliceStart, budget);
            GC_GetState().passState = GC_PASS_DISPOSED;
            GC_GetState().passComplete = true;
            GC_RunDisposers();
            return GC_GetState().passState;
        }
        const int32_t freed = GCSweep_FreeGarbage(GC_GetState().threaded);
        if (!FinishSweep(generation, passCounter, GC_GetState().threaded, freed)) {
            // This sweep ran in one step: so does the end of the pass.
            GCCompaction_ContinueFinish(INT64_MAX);
        }
        EndPass(generation, passCounter);
        AddSliceTime(generation, sliceStart, budget);
        GC_GetState().passState = GC_PASS_IDLE;
        GC_GetState().passComplete = true;
        return GC_GetState().passState;
    }
    g_Sweep = SpreadSweep{generation, passCounter, first, last, 0};
    GCSweep_Begin();
    return ContinueSweep(sliceStart, budget, SpreadDeadline(forced));
}

bool GC_IsDoomed(const KVObjectBase* object)
{
    if (object == nullptr || GC_GetState().passState != GC_PASS_SWEEPING) {
        return false;
    }
    const uint32_t counter = GC_GetState().collectionCounter;
    return object->generation <= g_Sweep.generation && object->markStamp != counter &&
           object->creationStamp != counter;
}

void GC_Collect(int32_t generation)
{
    GC_GetState().passComplete = false;
    if (!GC_GetState().enabled || g_InCollection || (!GC_GetState().automatic && !GC_GetState().collectRequested)) {
        return;
    }
    CollectionGuard guard;
    GCSliceTrace_Begin();
    bool forced = false;
    if (GC_GetState().collectRequested || generation >= 0) {
        AbandonPass();
        forced = true;
        GC_GetState().collectRequested = false;
    }
    const GCPassState running = GC_GetState().passState;
    const bool inProgress = running == GC_PASS_MARKING || running == GC_PASS_SWEEPING || running == GC_PASS_FINISHING;
    if (!inProgress) {
        if (generation >= 0) {
            GC_GetState().currentGeneration = std::min(generation, GC_ALL_GENERATIONS);
        } else if (GC_GetState().adaptive) {
            int32_t written = std::min(GC_GetState().highestGenerationWritten + 1, GC_OLDEST_ADAPTIVE_GENERATION);
            GC_GetState().currentGeneration = std::max(GC_GetState().currentGeneration, written);
            GC_GetState().highestGenerationWritten = -1;
        }
        GCPhaseTimer timer(GC_PHASE_SHRINK_SETS);
        GCCompaction_ShrinkSets(GC_GetState().currentGeneration);
    }
    GCPassState state = GC_MarkAndSweep(GC_GetState().currentGeneration, GC_GetState().passCounter, forced);
    if (state == GC_PASS_MARKING || state == GC_PASS_SWEEPING || state == GC_PASS_FINISHING) {
        return;
    }
    GC_GetState().lastCollectedGeneration = GC_GetState().currentGeneration;
    if (state == GC_PASS_IDLE && GC_GetState().adaptive) {
        GC_GetState().currentGeneration = GCGenerationStats_ChooseNext(GC_GetState().currentGeneration);
    }
    GC_GetState().passState = GC_PASS_IDLE;
    ++GC_GetState().passCounter;
}

void GC_CollectAll()
{
    if (!GC_GetState().enabled || Error_IsHeadless()) {
        return;
    }
    struct AutomaticRestore {
        bool saved = GC_GetState().automatic;
        ~AutomaticRestore() { GC_GetState().automatic = saved; }
    } restore;
    GC_GetState().automatic = true;
    GC_Collect(GC_ALL_GENERATIONS);
    WaitRunDisposersAndFlush();
    GCRelease_Some(INT64_MAX);
}

GCPassStats GC_GetLastPassStats()
{
    GCPassStats stats;
    const int32_t generation = GC_GetState().lastCollectedGeneration;
    stats.generation = generation;
    stats.pass = GC_GetState().passCounter;
    stats.known = stats.pass > 0 && generation >= 0 && generation < GC_GENERATION_COUNT;
    if (stats.known) {
        const GCGenerationStats* counts = GCGenerationStats_Get(generation);
        stats.touched = counts->marked;
        stats.collected = counts->freed;
        stats.time = GCGeneration_Get(generation)->time;
    }
    return stats;
}

void GC_CountObjectsByGeneration(int32_t counts[GC_ALL_GENERATIONS + 1])
{
    std::fill(counts, counts + GC_ALL_GENERATIONS + 1, 0);
    for (int32_t slot = 0; slot < g_GCRegistry.capacity && g_GCRegistry.objects != nullptr; ++slot) {
        const KVObjectBase* object = g_GCRegistry.objects[slot];
        if (object != nullptr && object->generation >= 0 && object->generation <= GC_ALL_GENERATIONS) {
            ++counts[object->generation];
        }
    }
}

void GC_RequestCollection()
{
    GC_GetState().collectRequested = true;
    // Every generation an adaptive pass may reach.
    GC_GetState().currentGeneration = GC_OLDEST_ADAPTIVE_GENERATION;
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
    GC_GetState().currentGeneration = 0;
    GC_GetState().lastCollectedGeneration = 0;
    GC_GetState().passCounter = 0;
    GC_GetState().highestGenerationWritten = -1;
    GC_GetState().collectRequested = false;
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
