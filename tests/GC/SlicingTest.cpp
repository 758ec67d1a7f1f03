// Time-sliced marking: a pass yields when its budget is spent, resumes where it stopped, and stays correct while script code changes references between slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCCompaction.h"
#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCRoots.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/Struct/CWeakRef.h"
#include "Files/Code/Value/Nursery.h"
#include "Files/Code/Value/RefArray.h"
#include "GCFixture.h"

namespace {

// A clock that jumps a millisecond at every reading: every clock check finds the budget spent.
int64_t g_FakeNow = 0;
int64_t JumpingClock()
{
    g_FakeNow += 1000;
    return g_FakeNow;
}

class SlicingTest : public GCTest {
protected:
    void SetUp() override
    {
        GCTest::SetUp();
        GC_SetClock(&JumpingClock);
        GC_GetState().targetFrameTime = 100;
    }

    // A rooted holder with count children, each in its own variable.
    KVObjectBase* MakeWideHolder(int count, std::vector<KVObjectBase*>* children, bool tracked = false)
    {
        KVObjectBase* holder = NewStruct();
        Root(holder);
        for (int i = 0; i < count; ++i) {
            KVObjectBase* child = tracked ? static_cast<KVObjectBase*>(new TrackedObject()) : NewStruct();
            holder->AddObject(Name('c', i).c_str(), child);
            children->push_back(child);
        }
        return holder;
    }
};

TEST_F(SlicingTest, APassYieldsWhenItsBudgetIsSpentAndResumes)
{
    std::vector<KVObjectBase*> children;
    MakeWideHolder(3000, &children);
    std::vector<KVObjectBase*> garbage;
    for (int i = 0; i < 200; ++i) {
        garbage.push_back(NewStruct());
    }

    GC_Collect(GC_ADAPTIVE_GENERATION);
    ASSERT_EQ(GC_GetState().passState, GC_PASS_MARKING);
    EXPECT_FALSE(GC_GetState().passComplete);
    EXPECT_GT(GCGreyList_Count(), 0);
    EXPECT_TRUE(IsRegistered(garbage.front()));  // nothing is freed before marking ends

    int32_t steps = 1;
    int32_t previousMarked = GC_GetState().markedCount;
    while (!GC_GetState().passComplete) {
        GC_Collect(GC_ADAPTIVE_GENERATION);
        ++steps;
        ASSERT_LT(steps, 10000);
        if (!GC_GetState().passComplete) {
            EXPECT_GE(GC_GetState().markedCount, previousMarked);  // each step continues the same pass
            previousMarked = GC_GetState().markedCount;
        }
    }
    EXPECT_GT(steps, 2);
    EXPECT_EQ(GC_GetState().passState, GC_PASS_IDLE);
    for (KVObjectBase* child : children) {
        ASSERT_TRUE(IsRegistered(child));
    }
    for (KVObjectBase* object : garbage) {
        EXPECT_FALSE(IsRegistered(object));
    }
}

TEST_F(SlicingTest, ReferencesMovedBetweenSlicesAreNotLost)
{
    // A wide holder of holders, each with a few grandchildren.
    constexpr int kHolders = 300;
    constexpr int kGrandchildren = 10;
    std::vector<KVObjectBase*> holders;
    MakeWideHolder(kHolders, &holders);
    for (KVObjectBase* holder : holders) {
        for (int i = 0; i < kGrandchildren; ++i) {
            holder->AddObject(Name('g', i).c_str(), NewStruct());
        }
    }
    KVObjectBase* receiver = NewStruct();
    Root(receiver);
    static std::vector<RValue> s_nativeRoots;
    GCRootSource source = [](void*) {
        for (const RValue& value : s_nativeRoots) {
            GC_MarkRootValue(&value);
        }
    };
    GC_AddRootSource(source, nullptr);

    GC_Collect(GC_ADAPTIVE_GENERATION);
    ASSERT_EQ(GC_GetState().passState, GC_PASS_MARKING);

    // Script code between slices: grandchildren of holders that are not traced yet move to the
    // receiver (already traced), into a new object and into a native root, and leave their holder.
    KVObjectBase* fresh = NewStruct();
    receiver->AddObject("fresh", fresh);
    std::vector<KVObjectBase*> moved;
    int movedCount = 0;
    for (KVObjectBase* holder : holders) {
        if (holder->markStamp == GC_GetState().collectionCounter || movedCount >= 60) {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            std::string name = Name('g', i);
            KVObjectBase* grandchild = holder->FindVarByName(name.c_str())->obj;
            std::string newName = Name('m', movedCount++);
            if (i == 0) {
                receiver->AddObject(newName.c_str(), grandchild);
            } else if (i == 1) {
                fresh->AddObject(newName.c_str(), grandchild);
            } else {
                RValue root = RValue_MakeUndefined();
                RValue_SetObject(&root, grandchild);
                s_nativeRoots.push_back(root);
            }
            holder->AddReal(name.c_str(), 0.0);
            moved.push_back(grandchild);
        }
    }
    ASSERT_FALSE(moved.empty());

    RunPassInSteps();

    EXPECT_TRUE(IsRegistered(fresh));
    for (KVObjectBase* grandchild : moved) {
        EXPECT_TRUE(IsRegistered(grandchild));
    }
    GC_RemoveRootSource(source, nullptr);
    s_nativeRoots.clear();
}

TEST_F(SlicingTest, AnObjectFreedWhileQueuedIsNotMarkedLater)
{
    std::vector<KVObjectBase*> children;
    KVObjectBase* wide = MakeWideHolder(2000, &children, true);
    GC_Collect(GC_ADAPTIVE_GENERATION);
    ASSERT_EQ(GC_GetState().passState, GC_PASS_MARKING);
    int freedNow = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        if ((children[i]->flags & KVOBJECT_FLAG_QUEUED) != 0 && freedNow < 50) {
            // As the interpreter frees a temporary object directly.
            wide->AddReal(Name('c', i).c_str(), 0.0);
            GC_RemoveFromGenerations(children[i]);
            GC_FreeObject(children[i], false);
            children[i] = nullptr;
            ++freedNow;
        }
    }
    ASSERT_GT(freedNow, 0);
    EXPECT_EQ(TrackedObject::s_deleted, freedNow);
    RunPassInSteps();
    EXPECT_EQ(TrackedObject::s_deleted, freedNow);
    for (KVObjectBase* child : children) {
        if (child != nullptr) {
            EXPECT_TRUE(IsRegistered(child));
        }
    }
}

TEST_F(SlicingTest, AnExplicitCollectionAbandonsTheRunningPass)
{
    std::vector<KVObjectBase*> children;
    MakeWideHolder(2000, &children);
    KVObjectBase* garbage = NewStruct();
    GC_Collect(GC_ADAPTIVE_GENERATION);
    ASSERT_EQ(GC_GetState().passState, GC_PASS_MARKING);

    GC_RequestCollection();
    GC_Collect(GC_ADAPTIVE_GENERATION);
    EXPECT_TRUE(GC_GetState().passComplete);
    EXPECT_EQ(GC_GetState().lastCollectedGeneration, 3);
    EXPECT_EQ(GCGreyList_Count(), 0);
    EXPECT_FALSE(IsRegistered(garbage));
    for (KVObjectBase* child : children) {
        ASSERT_TRUE(IsRegistered(child));
    }
}

}  // namespace

namespace {

// The sweep of a big pass goes on over several slices; between them script code makes objects (they
// stay) and reads a weak reference to an object the pass found unreachable: it reads as gone, since
// what that object references (here a child in a lower slot) may be freed already.
TEST_F(SlicingTest, TheSweepIsSpreadOverSlicesWhileScriptsRunBetweenThem)
{
    constexpr int kGarbage = 3000;
    std::vector<KVObjectBase*> garbage;
    KVObjectBase* doomedChild = NewStruct();
    for (int i = 0; i < kGarbage; ++i) {
        garbage.push_back(NewStruct());
    }
    auto* weak = new CWeakRef();
    Root(weak);
    KVObjectBase* doomed = NewStruct();
    doomed->AddObject("child", doomedChild);
    weak->SetTarget(doomed);
    auto* weakToLive = new CWeakRef();
    Root(weakToLive);
    KVObjectBase* live = NewStruct();
    Root(live);
    weakToLive->SetTarget(live);

    int32_t steps = 0;
    for (; GC_GetState().passState != GC_PASS_SWEEPING && steps < 1000; ++steps) {
        GC_Collect(GC_ADAPTIVE_GENERATION);
        ASSERT_FALSE(GC_GetState().passComplete) << "the pass ended before its sweep was spread";
    }
    ASSERT_EQ(GC_GetState().passState, GC_PASS_SWEEPING);

    // Script code between slices.
    KVObjectBase* made = NewStruct();
    EXPECT_EQ(weak->GetVarRef(Id("ref"))->Kind(), KIND_UNDEFINED);
    RValue* read = weakToLive->GetVarRef(Id("ref"));
    ASSERT_EQ(read->Kind(), KIND_OBJECT);
    EXPECT_EQ(read->obj, live);

    int32_t sweepSteps = 0;
    while (!GC_GetState().passComplete && sweepSteps < 100000) {
        GC_Collect(GC_ADAPTIVE_GENERATION);
        ++sweepSteps;
    }
    ASSERT_TRUE(GC_GetState().passComplete);
    EXPECT_GT(sweepSteps, 1);
    GC_WaitForThread();
    GC_FlushFreeLists();
    int stillRegistered = 0;
    for (KVObjectBase* object : garbage) {
        stillRegistered += IsRegistered(object) ? 1 : 0;
    }
    EXPECT_EQ(stillRegistered, 0);
    EXPECT_TRUE(IsRegistered(made));
    EXPECT_EQ(weak->target, nullptr);
    EXPECT_EQ(weakToLive->target, live);
    Nursery_Reset();
}

// A collection asked for while a sweep is spread finishes that sweep first.
TEST_F(SlicingTest, AForcedCollectionFinishesASpreadSweep)
{
    for (int i = 0; i < 3000; ++i) {
        NewStruct();
    }
    for (int steps = 0; GC_GetState().passState != GC_PASS_SWEEPING && steps < 1000; ++steps) {
        GC_Collect(GC_ADAPTIVE_GENERATION);
    }
    ASSERT_EQ(GC_GetState().passState, GC_PASS_SWEEPING);
    const int32_t liveBefore = g_GCRegistry.count;
    GC_CollectAll();
    EXPECT_EQ(GC_GetState().passState, GC_PASS_IDLE);
    EXPECT_LT(g_GCRegistry.count, liveBefore - 2000);
}

// A pass with more survivors than one slice raises goes on raising them over later slices: objects
// made meanwhile are kept (raised with the survivors when the walk has not passed their slot yet),
// every survivor ends one generation up, and a forced collection finishes what was left.
TEST_F(SlicingTest, SurvivorsAreRaisedOverSlicesWhenThereAreMany)
{
    std::vector<KVObjectBase*> survivors;
    MakeWideHolder(GC_FINISH_SURVIVORS_PER_SLICE + 5000, &survivors);
    for (int i = 0; i < 100; ++i) {
        NewStruct();  // garbage
    }
    int steps = 0;
    for (; GC_GetState().passState != GC_PASS_FINISHING && steps < 100000; ++steps) {
        GC_Collect(GC_ADAPTIVE_GENERATION);
    }
    ASSERT_EQ(GC_GetState().passState, GC_PASS_FINISHING);
    KVObjectBase* madeMeanwhile = NewStruct();
    survivors.front()->AddObject("later", madeMeanwhile);
    for (steps = 0; GC_GetState().passState == GC_PASS_FINISHING && steps < 100000; ++steps) {
        GC_Collect(GC_ADAPTIVE_GENERATION);
    }
    ASSERT_EQ(GC_GetState().passState, GC_PASS_IDLE);
    EXPECT_GT(steps, 1) << "the raising took more than one slice";
    for (KVObjectBase* survivor : survivors) {
        ASSERT_TRUE(IsRegistered(survivor));
        ASSERT_EQ(survivor->generation, 1);
    }
    ASSERT_TRUE(IsRegistered(madeMeanwhile));
    EXPECT_LE(madeMeanwhile->generation, 1);

    // The slot ranges the walk rebuilt hold every object: the next passes find them all.
    GC_CollectAll();
    for (KVObjectBase* survivor : survivors) {
        ASSERT_TRUE(IsRegistered(survivor));
    }
    EXPECT_TRUE(IsRegistered(madeMeanwhile));
}

// While survivors are raised over slices, script code makes an object in a slot the walk has passed
// (it stays young) and stores it into a survivor the walk has not raised yet: once that survivor is
// a generation up, a pass over the young generation must still find the new object through it.
TEST_F(SlicingTest, AnObjectStoredIntoASurvivorBeforeItIsRaisedOutlivesAYoungPass)
{
    // Garbage in the lowest slots: the slots the new object takes lie behind the walk.
    for (int i = 0; i < 100; ++i) {
        NewStruct();
    }
    std::vector<KVObjectBase*> survivors;
    MakeWideHolder(GC_FINISH_SURVIVORS_PER_SLICE + 5000, &survivors);
    int steps = 0;
    for (; GC_GetState().passState != GC_PASS_FINISHING && steps < 100000; ++steps) {
        GC_Collect(GC_ADAPTIVE_GENERATION);
    }
    GC_Collect(GC_ADAPTIVE_GENERATION);  // the walk begins at the lowest slots
    ASSERT_EQ(GC_GetState().passState, GC_PASS_FINISHING);
    KVObjectBase* last = survivors.back();
    ASSERT_EQ(last->generation, 0) << "the walk is meant not to have reached it yet";
    KVObjectBase* stored = NewStruct();
    ASSERT_LT(stored->registrySlot, survivors.front()->registrySlot);
    last->AddObject("later", stored);
    for (steps = 0; GC_GetState().passState == GC_PASS_FINISHING && steps < 100000; ++steps) {
        GC_Collect(GC_ADAPTIVE_GENERATION);
    }
    ASSERT_EQ(GC_GetState().passState, GC_PASS_IDLE);
    ASSERT_GT(last->generation, stored->generation);

    GC_Collect(0);
    GC_WaitForThread();
    GC_FlushFreeLists();
    EXPECT_TRUE(IsRegistered(stored));
    EXPECT_EQ(last->FindVarByName("later")->obj, stored);
}

// An old array's elements are queued in parts while marking is spread over slices: young objects
// in every part survive, also one stored into a part that was marked already.
TEST_F(SlicingTest, AnOldArraysElementsAreMarkedInPartsAndNoneIsLost)
{
    KVObjectBase* holder = NewStruct();
    Root(holder);
    RValue* list = holder->GetOrCreateVarByName("list");
    RValue_SetNewArray(list, holder);
    constexpr int32_t kElements = 5000;
    for (int32_t i = 0; i < kElements; ++i) {
        RValue element = RValue_MakeReal(i);
        RValue_SetIndexed(list, &element, holder, i);
    }
    for (int32_t g : {0, 1, 2}) {
        GC_Collect(g);
    }
    ASSERT_EQ(RefArray_HolderObject(list->arr)->generation, 3);
    std::vector<KVObjectBase*> young;
    for (int32_t i = 0; i < kElements; i += 97) {
        KVObjectBase* object = NewStruct();
        RValue element = RValue_MakeUndefined();
        RValue_SetObject(&element, object);
        RValue_SetIndexed(list, &element, holder, i);
        young.push_back(object);
    }
    GC_Collect(GC_ADAPTIVE_GENERATION);
    ASSERT_EQ(GC_GetState().passState, GC_PASS_MARKING);
    // Into the first part, which an early slice marks.
    KVObjectBase* stored = NewStruct();
    RValue element = RValue_MakeUndefined();
    RValue_SetObject(&element, stored);
    RValue_SetIndexed(list, &element, holder, 1);
    for (int steps = 0; !GC_GetState().passComplete && steps < 100000; ++steps) {
        GC_Collect(GC_ADAPTIVE_GENERATION);
    }
    ASSERT_TRUE(GC_GetState().passComplete);
    GC_WaitForThread();
    GC_FlushFreeLists();
    for (KVObjectBase* object : young) {
        ASSERT_TRUE(IsRegistered(object));
    }
    EXPECT_TRUE(IsRegistered(stored));
}

// A game's shape: live structs, a few of them replaced every frame, many more dropped at once, and
// one collector step per frame. A young pass frees plenty, but raises the structs made while it ran
// with its survivors, and most of those die a generation up: the objects in the registry must stay
// bounded all the same, not pile up in a generation no pass collects.
TEST_F(SlicingTest, StructsReplacedEveryFrameDoNotPileUpInAnOlderGeneration)
{
    constexpr int32_t kLive = 200;
    constexpr int32_t kReplacedPerFrame = 3;
    constexpr int32_t kDroppedPerFrame = 20;
    constexpr int32_t kFrames = 4000;
    // The live structs and what dies during a few passes (a pass here takes tens of frames).
    constexpr int32_t kMostRegistered = 5000;
    KVObjectBase* holder = NewStruct();
    Root(holder);
    RValue* list = holder->GetOrCreateVarByName("list");
    RValue_SetNewArray(list, holder);
    auto put = [&](int32_t i) {
        RValue element = RValue_MakeUndefined();
        RValue_SetObject(&element, NewStruct());
        RValue_SetIndexed(list, &element, holder, i);
    };
    for (int32_t i = 0; i < kLive; ++i) {
        put(i);
    }
    int32_t next = 0;
    int32_t most = 0;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        for (int32_t k = 0; k < kReplacedPerFrame; ++k) {
            put(next);
            next = (next + 1) % kLive;
        }
        for (int32_t k = 0; k < kDroppedPerFrame; ++k) {
            NewStruct();
        }
        GC_Collect(GC_ADAPTIVE_GENERATION);
        most = std::max(most, g_GCRegistry.count);
    }
    EXPECT_LT(most, kMostRegistered);
    // None of the live structs was taken.
    for (int32_t i = 0; i < kLive; ++i) {
        ASSERT_TRUE(IsRegistered(list->arr->elements[i].obj)) << i;
    }
}

}  // namespace
