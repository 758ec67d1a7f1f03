// Passes run whole: what is freed, what is kept across generations, the write barrier, roots, weak references and packing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCGenerationStats.h"
#include "Files/Code/GC/GCRoots.h"
#include "Files/Code/GC/GCSliceTrace.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/CWeakRef.h"
#include "Files/Code/GC/GCGeneration.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Value/Nursery.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Support/ScopedHook.h"
#include "Files/Support/Support_Time.h"
#include "GCFixture.h"

namespace {

using CollectionTest = GCTest;

// Stores an object as element index of the array variable name of holder (made when missing).
void StoreInArray(KVObjectBase* holder, const char* name, int32_t index, KVObjectBase* object)
{
    RValue* variable = holder->GetOrCreateVarByName(name);
    if (variable->Kind() != KIND_ARRAY) {
        RValue_SetNewArray(variable, holder);
    }
    RValue element = RValue_MakeUndefined();
    RValue_SetObject(&element, object);
    RValue_SetIndexed(variable, &element, holder, index);
}

KVObjectBase* ArrayElementObject(KVObjectBase* holder, const char* name, int32_t index)
{
    RValue* variable = holder->FindVarByName(name);
    return variable != nullptr && variable->Kind() == KIND_ARRAY
               ? RefArray_ElementAt(variable->arr, index)->obj
               : nullptr;
}

TEST_F(CollectionTest, UnreachableStructsAreFreedAndTheirValuesReleased)
{
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "shared by the garbage");
    KVObjectBase* kept = NewStruct();
    Root(kept);
    std::vector<KVObjectBase*> garbage;
    for (int i = 0; i < 100; ++i) {
        KVObjectBase* object = NewStruct();
        object->AddValue("text", &text);
        object->AddObject("next", garbage.empty() ? kept : garbage.back());  // garbage may point at live objects
        garbage.push_back(object);
    }
    ASSERT_EQ(text.str->RefCount(), 101);
    int32_t liveBefore = g_GCRegistry.count;

    GC_Collect(0);

    EXPECT_TRUE(GC_GetState().passComplete);
    EXPECT_TRUE(IsRegistered(kept));
    for (KVObjectBase* object : garbage) {
        EXPECT_FALSE(IsRegistered(object));
    }
    EXPECT_EQ(g_GCRegistry.count, liveBefore - 100);
    EXPECT_EQ(GCGenerationStats_Get(0)->freed, 100);
    EXPECT_EQ(text.str->RefCount(), 1);
    // The emptied shells wait for reuse.
    KVObjectBase* reused = NewStruct();
    EXPECT_NE(std::find(garbage.begin(), garbage.end(), reused), garbage.end());
    EXPECT_EQ(reused->VariableCount(), 0);
    RValue_Free(&text);
}

TEST_F(CollectionTest, ReachableObjectsSurviveEveryGenerationAndMoveUp)
{
    KVObjectBase* root = NewStruct();
    Root(root);
    KVObjectBase* viaVariable = NewStruct();
    KVObjectBase* viaArray = NewStruct();
    KVObjectBase* viaPrototype = NewStruct();
    auto* method = new CScriptRef();
    KVObjectBase* viaMethod = NewStruct();
    root->AddObject("child", viaVariable);
    StoreInArray(viaVariable, "list", 2, viaArray);
    viaArray->prototype = viaPrototype;
    GC_WriteBarrier(viaArray, viaPrototype);
    viaPrototype->AddObject("method", method);
    method->SetBoundSelf(viaMethod);
    viaMethod->AddReal("value", 42.0);
    std::vector<KVObjectBase*> reachable{root, viaVariable, viaArray, viaPrototype, method, viaMethod};

    struct Case {
        int32_t generation;
        int32_t expectedGeneration;
    };
    // Survivors move up one generation per pass, up to generation 3.
    const Case cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 3}, {0, 3}};
    for (const Case& c : cases) {
        KVObjectBase* garbage = NewStruct();
        garbage->AddObject("points at live objects", viaMethod);
        GC_Collect(c.generation);
        EXPECT_FALSE(IsRegistered(garbage)) << "pass over " << c.generation;
        for (KVObjectBase* object : reachable) {
            ASSERT_TRUE(IsRegistered(object)) << "pass over " << c.generation;
            EXPECT_EQ(object->generation, c.expectedGeneration) << "pass over " << c.generation;
        }
        EXPECT_EQ(root->FindVarByName("child")->obj, viaVariable);
        EXPECT_EQ(ArrayElementObject(viaVariable, "list", 2), viaArray);
        EXPECT_EQ(viaArray->prototype, viaPrototype);
        EXPECT_EQ(method->boundSelf.obj, viaMethod);
        EXPECT_EQ(viaMethod->FindVarByName("value")->real, 42.0);
    }
}

TEST_F(CollectionTest, YoungObjectsStoredInOldHoldersAreKeptByTheWriteBarrier)
{
    KVObjectBase* holder = NewStruct();
    Root(holder);
    for (int32_t g : {0, 1, 2}) {
        GC_Collect(g);
    }
    ASSERT_EQ(holder->generation, 3);

    KVObjectBase* young = NewStruct();
    KVObjectBase* grandchild = NewStruct();
    holder->AddObject("young", young);
    young->AddObject("grandchild", grandchild);
    KVObjectBase* unstored = NewStruct();
    // The holder stands in the sets of every generation from the young object's up to its own.
    EXPECT_TRUE(InSet(0, holder));
    EXPECT_TRUE(InSet(1, holder));
    EXPECT_TRUE(InSet(2, holder));
    EXPECT_FALSE(InSet(0, young));

    // Young passes do not reach the holder from a root: the sets have them trace it.
    struct Case {
        int32_t generation;
        int32_t expectedGeneration;
    };
    const Case cases[] = {{0, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 3}};
    for (const Case& c : cases) {
        GC_Collect(c.generation);
        ASSERT_TRUE(IsRegistered(young)) << "pass over " << c.generation;
        ASSERT_TRUE(IsRegistered(grandchild)) << "pass over " << c.generation;
        EXPECT_EQ(young->generation, c.expectedGeneration);
        EXPECT_EQ(young->FindVarByName("grandchild")->obj, grandchild);
    }
    EXPECT_FALSE(IsRegistered(unstored));

    holder->AddReal("young", 0.0);
    GC_Collect(GC_ALL_GENERATIONS);
    EXPECT_FALSE(IsRegistered(young));
    EXPECT_FALSE(IsRegistered(grandchild));
    EXPECT_TRUE(IsRegistered(holder));
}

// What an older holder lets go is garbage for the next young pass: the sets name the holder, whose
// references are traced as they are then, not the objects it once held.
TEST_F(CollectionTest, WhatAnOlderHolderLetGoIsFreedByTheNextYoungPass)
{
    KVObjectBase* holder = NewStruct();
    Root(holder);
    for (int32_t g : {0, 1, 2}) {
        GC_Collect(g);
    }
    ASSERT_EQ(holder->generation, 3);
    KVObjectBase* dropped = NewStruct();
    KVObjectBase* kept = NewStruct();
    holder->AddObject("dropped", dropped);
    holder->AddObject("kept", kept);
    holder->AddReal("dropped", 0.0);

    GC_Collect(0);
    EXPECT_FALSE(IsRegistered(dropped));
    ASSERT_TRUE(IsRegistered(kept));
    EXPECT_EQ(kept->generation, 1);
    // The holder follows the object it keeps into its new generation's set.
    EXPECT_TRUE(InSet(1, holder));
    GC_Collect(1);
    ASSERT_TRUE(IsRegistered(kept));
    EXPECT_EQ(kept->generation, 2);

    // A pass that traces every object rebuilds the sets from the references that still exist.
    KVObjectBase* young = NewStruct();
    holder->AddObject("young", young);
    GC_Collect(3);
    ASSERT_EQ(young->generation, 1);
    EXPECT_TRUE(InSet(1, holder));
    EXPECT_TRUE(InSet(2, holder));
    EXPECT_FALSE(InSet(1, young));
    GC_Collect(1);
    EXPECT_TRUE(IsRegistered(young));
    EXPECT_EQ(young->generation, 2);
}

TEST_F(CollectionTest, RootsOfEveryKindKeepTheirObjects)
{
    static RValue s_nativeSlot = RValue_MakeUndefined();
    static KVObjectBase* s_sourceObject = nullptr;
    auto source = [](void*) {
        GC_MarkRootValue(&s_nativeSlot);
        GC_MarkRoot(s_sourceObject);
    };
    GCRootSource sourceFunction = source;
    KVObjectBase* inSlot = NewStruct();
    KVObjectBase* inSlotChild = NewStruct();
    inSlot->AddObject("child", inSlotChild);
    RValue_SetObject(&s_nativeSlot, inSlot);
    s_sourceObject = NewStruct();
    KVObjectBase* global = NewStruct();
    KVObjectBase* globalChild = NewStruct();
    global->AddObject("g", globalChild);
    g_pGlobalObject = global;
    KVObjectBase* permanent = NewStruct();
    GC_AddRoot(permanent);
    int32_t sources = GC_GetRootSourceCount();
    ASSERT_TRUE(GC_AddRootSource(sourceFunction, nullptr));
    ASSERT_TRUE(GC_AddRootSource(sourceFunction, nullptr));
    EXPECT_EQ(GC_GetRootSourceCount(), sources + 1);

    GC_Collect(0);
    for (KVObjectBase* object : {inSlot, inSlotChild, s_sourceObject, global, globalChild, permanent}) {
        EXPECT_TRUE(IsRegistered(object));
    }

    // Without their roots they go.
    KVObjectBase* sourceObject = s_sourceObject;
    GC_RemoveRootSource(sourceFunction, nullptr);
    g_pGlobalObject = nullptr;
    GC_RemoveRoot(permanent);
    GC_Collect(GC_ALL_GENERATIONS);
    for (KVObjectBase* object : {inSlot, inSlotChild, sourceObject, global, globalChild, permanent}) {
        EXPECT_FALSE(IsRegistered(object));
    }
    s_nativeSlot = RValue_MakeUndefined();
    s_sourceObject = nullptr;
}

TEST_F(CollectionTest, WeakReferencesAreClearedWhenTheirTargetsDie)
{
    auto* weak = new CWeakRef();
    Root(weak);
    KVObjectBase* target = NewStruct();
    weak->SetTarget(target);
    KVObjectBase* keptTarget = NewStruct();
    Root(keptTarget);
    auto* weakToKept = new CWeakRef();  // kept alive by its live target
    weakToKept->SetTarget(keptTarget);

    GC_Collect(0);

    EXPECT_FALSE(IsRegistered(target));
    EXPECT_EQ(weak->target, nullptr);
    EXPECT_EQ(weak->GetVarRef(Id("ref"))->Kind(), KIND_UNDEFINED);
    ASSERT_TRUE(IsRegistered(weakToKept));
    EXPECT_EQ(weakToKept->target, keptTarget);
    RValue* live = weakToKept->GetVarRef(Id("ref"));
    ASSERT_EQ(live->Kind(), KIND_OBJECT);
    EXPECT_EQ(live->obj, keptTarget);
    Nursery_Reset();
}

TEST_F(CollectionTest, ObjectsDyingTogetherReleaseTheirArraysSafely)
{
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "in a nested array");
    for (int i = 0; i < 50; ++i) {
        // A struct holding an array of arrays: holders made after their owners sit in higher slots
        // and are swept first.
        KVObjectBase* owner = NewStruct();
        RValue* outer = owner->GetOrCreateVarByName("outer");
        RValue_SetNewArray(outer, owner);
        RValue inner = RValue_MakeUndefined();
        RValue_SetNewArray(&inner, RefArray_HolderObject(outer->arr));
        RValue_SetIndexed(&inner, &text, nullptr, 0);
        RValue_SetIndexed(outer, &inner, owner, 0);
        RValue_Free(&inner);
        owner->AddValue("alias", outer);
    }
    EXPECT_EQ(text.str->RefCount(), 51);
    GC_Collect(0);
    EXPECT_EQ(text.str->RefCount(), 1);
    RValue_Free(&text);
}

TEST_F(CollectionTest, PackingTheRegistryKeepsEveryReferenceValid)
{
    constexpr int kObjects = 3000;
    constexpr int kKeepEvery = 10;
    KVObjectBase* head = NewStruct();
    Root(head);
    std::vector<KVObjectBase*> kept{head};
    KVObjectBase* previous = head;
    for (int i = 1; i < kObjects; ++i) {
        KVObjectBase* object = NewStruct();
        if (i % kKeepEvery == 0) {
            previous->AddObject("next", object);
            StoreInArray(object, "back", 0, previous);
            object->AddReal("index", i);
            kept.push_back(object);
            previous = object;
        }
    }
    int32_t liveKept = g_GCRegistry.count - (kObjects - static_cast<int32_t>(kept.size()));

    GC_Collect(0);

    ASSERT_EQ(g_GCRegistry.count, liveKept);
    // No holes are left below the highest occupied slot, and the registry agrees with the objects.
    int32_t highest = -1;
    for (int32_t slot = 0; slot < g_GCRegistry.capacity; ++slot) {
        if (g_GCRegistry.objects[slot] != nullptr) {
            highest = slot;
            EXPECT_EQ(g_GCRegistry.objects[slot]->registrySlot, slot);
            EXPECT_TRUE(GCRegistry_IsOccupied(&g_GCRegistry, slot));
        } else {
            EXPECT_FALSE(GCRegistry_IsOccupied(&g_GCRegistry, slot));
        }
    }
    EXPECT_EQ(highest + 1, liveKept);
    GCGeneration* promoted = GCGeneration_Get(1);
    for (size_t i = 0; i < kept.size(); ++i) {
        KVObjectBase* object = kept[i];
        ASSERT_TRUE(IsRegistered(object));
        EXPECT_GE(object->registrySlot, promoted->minSlot);
        EXPECT_LE(object->registrySlot, promoted->maxSlot);
        if (i + 1 < kept.size()) {
            EXPECT_EQ(object->FindVarByName("next")->obj, kept[i + 1]);
            EXPECT_EQ(ArrayElementObject(kept[i + 1], "back", 0), object);
        }
    }
    // New objects are made above the packed ones.
    KVObjectBase* fresh = NewStruct();
    Root(fresh);
    EXPECT_EQ(fresh->registrySlot, liveKept);

    // The moved slots mark correctly in later passes over the older generation.
    GC_Collect(1);
    EXPECT_EQ(g_GCRegistry.count, liveKept + 1);
    for (KVObjectBase* object : kept) {
        EXPECT_TRUE(IsRegistered(object));
    }
}

int64_t g_fakeNow = 0;

int64_t FakeClock()
{
    return g_fakeNow;
}

TEST_F(CollectionTest, AdaptivePassesFollowWhatTheyFind)
{
    GC_GetState().targetFrameTime = 1000000;  // every pass fits one step
    // The choice weighs each pass's time: a stopped clock makes it follow only what the passes find,
    // however busy the machine is.
    g_fakeNow = 0;
    GC_SetClock(&FakeClock);
    // A small young generation keeps being collected.
    for (int i = 0; i < 10; ++i) {
        Root(NewStruct());
    }
    RunPassInSteps();
    EXPECT_EQ(GC_GetState().lastCollectedGeneration, 0);
    EXPECT_EQ(GC_GetState().currentGeneration, 0);

    // Many survivors and little garbage: the next pass goes one generation older.
    for (int i = 0; i < 400; ++i) {
        Root(NewStruct());
    }
    RunPassInSteps();
    EXPECT_EQ(GC_GetState().lastCollectedGeneration, 0);
    EXPECT_EQ(GC_GetState().currentGeneration, 1);
    RunPassInSteps();
    EXPECT_EQ(GC_GetState().lastCollectedGeneration, 1);

    // A reference lost from an object of generation 2 makes the next pass collect generation 3.
    KVObjectBase* old = NewStruct();
    old->generation = 2;
    GC_NoteGenerationWritten(old);
    GC_GetState().currentGeneration = 0;
    RunPassInSteps();
    EXPECT_EQ(GC_GetState().lastCollectedGeneration, 3);
    EXPECT_EQ(GC_GetState().highestGenerationWritten, -1);
}

TEST_F(CollectionTest, ScriptRequestsAndTheAutomaticSwitch)
{
    GC_GetState().automatic = false;
    KVObjectBase* garbage = NewStruct();
    GC_Collect(GC_ADAPTIVE_GENERATION);
    EXPECT_TRUE(IsRegistered(garbage));
    EXPECT_FALSE(GC_GetState().passComplete);

    // A request runs a whole pass over generation 3 at once, even with automatic collection off.
    GC_RequestCollection();
    GC_Collect(GC_ADAPTIVE_GENERATION);
    EXPECT_TRUE(GC_GetState().passComplete);
    EXPECT_EQ(GC_GetState().lastCollectedGeneration, 3);
    EXPECT_FALSE(IsRegistered(garbage));
    EXPECT_FALSE(GC_GetState().collectRequested);

    // GC_CollectAll runs while automatic collection is off, and leaves the switch as it was.
    garbage = NewStruct();
    GC_CollectAll();
    EXPECT_FALSE(IsRegistered(garbage));
    EXPECT_FALSE(GC_GetState().automatic);

    // A disabled collector does nothing at all.
    GC_GetState().automatic = true;
    GC_GetState().enabled = false;
    garbage = NewStruct();
    GC_Collect(0);
    EXPECT_TRUE(IsRegistered(garbage));
    GC_GetState().enabled = true;
}

TEST_F(CollectionTest, AHeadlessGameSkipsTheFullCollection)
{
    KVObjectBase* garbage = NewStruct();
    Error_SetHeadless(true);
    GC_CollectAll();
    Error_SetHeadless(false);
    EXPECT_TRUE(IsRegistered(garbage));
    GC_CollectAll();
    EXPECT_FALSE(IsRegistered(garbage));
}

TEST_F(CollectionTest, APassPastTheLastGenerationOnlyNotesTheTime)
{
    KVObjectBase* garbage = NewStruct();
    GC_SetClock(&FakeClock);
    const uint32_t stamp = GC_GetState().collectionCounter;
    const int32_t passes = GC_GetState().passCounter;
    GC_GetState().passComplete = false;
    for (int32_t generation : {GC_ALL_GENERATIONS + 1, 9, INT32_MAX}) {
        g_fakeNow = 1000 + generation % 1000;
        EXPECT_EQ(GC_MarkAndSweep(generation, GC_GetState().passCounter, true), GC_PASS_IDLE) << generation;
        EXPECT_EQ(GC_GetState().sliceStartTime, g_fakeNow) << generation;
    }
    EXPECT_EQ(GC_GetState().collectionCounter, stamp);
    EXPECT_EQ(GC_GetState().passCounter, passes);
    EXPECT_FALSE(GC_GetState().passComplete);
    EXPECT_TRUE(IsRegistered(garbage));
    // Generation 4 itself stands for every generation.
    EXPECT_EQ(GC_MarkAndSweep(GC_ALL_GENERATIONS, GC_GetState().passCounter, true), GC_PASS_IDLE);
    EXPECT_FALSE(IsRegistered(garbage));
}

TEST_F(CollectionTest, TheRegistryTellsWhetherAnAddressIsALiveObject)
{
    KVObjectBase* kept = NewStruct();
    Root(kept);
    KVObjectBase* garbage = NewStruct();
    RValue value = RValue_MakeReal(1);
    EXPECT_TRUE(GCRegistry_Holds(&g_GCRegistry, kept));
    EXPECT_TRUE(GCRegistry_Holds(&g_GCRegistry, garbage));
    EXPECT_FALSE(GCRegistry_Holds(&g_GCRegistry, &value));
    EXPECT_FALSE(GCRegistry_Holds(&g_GCRegistry, nullptr));
    EXPECT_FALSE(GCRegistry_Holds(&g_GCRegistry, reinterpret_cast<const char*>(kept) + 8));
    GC_CollectAll();
    EXPECT_TRUE(GCRegistry_Holds(&g_GCRegistry, kept));
    EXPECT_FALSE(GCRegistry_Holds(&g_GCRegistry, garbage));
}

TEST_F(CollectionTest, ResetKeepsLiveObjectsCollectable)
{
    KVObjectBase* holder = NewStruct();
    Root(holder);
    GC_Collect(0);
    GC_Collect(1);
    KVObjectBase* young = NewStruct();
    holder->AddObject("young", young);
    ASSERT_GT(holder->generation, young->generation);

    GC_Reset();

    EXPECT_EQ(holder->generation, 0);
    EXPECT_EQ(young->generation, 0);
    EXPECT_EQ(holder->flags & (KVOBJECT_FLAG_REMEMBERED_HOLDER | KVOBJECT_FLAG_REMEMBERED_TARGET), 0u);
    GC_Collect(0);
    EXPECT_TRUE(IsRegistered(young));
    holder->AddReal("young", 0.0);
    GC_Collect(1);
    EXPECT_FALSE(IsRegistered(young));
}

}  // namespace

namespace {

// The microsecond clock of the slice trace, counted: every reading moves it on a microsecond.
int g_TraceClockReads = 0;
int64_t g_TraceClockNow = 0;
int64_t CountedClock()
{
    ++g_TraceClockReads;
    return ++g_TraceClockNow;
}
void NoTraceSleep(int64_t, bool) {}
const TimeTestHook kCountedClock{CountedClock, NoTraceSleep};

int64_t TracedMicroseconds(const GCSliceTrace& trace)
{
    int64_t total = 0;
    for (int64_t phase : trace.microseconds) total += phase;
    return total;
}

}  // namespace

TEST_F(CollectionTest, ThePhaseTraceReadsTheClockOnlyWhileItIsOn)
{
    // The collector's own clock stays apart, so the counted readings are the trace's alone.
    GC_SetClock([] { return int64_t{0}; });
    ScopedHook<const TimeTestHook*> clock(&Time_SetTestHook, &kCountedClock);
    for (bool on : {false, true}) {
        GC_SetSliceTraceOn(on);
        NewStruct();  // garbage for the pass to sweep
        g_TraceClockReads = 0;
        RunPassInSteps();
        EXPECT_EQ(g_TraceClockReads > 0, on) << "trace on: " << on;
        EXPECT_EQ(TracedMicroseconds(GC_GetLastSliceTrace()) > 0, on) << "trace on: " << on;
    }
    GC_SetSliceTraceOn(false);
    GC_SetClock(nullptr);
}
