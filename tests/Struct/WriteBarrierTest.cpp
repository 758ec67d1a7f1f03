// The write barrier between generations and during marking, and the permanent roots.
#include <gtest/gtest.h>

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCGeneration.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Support/ScopedHook.h"

namespace {

// Calls the write barrier directly on objects whose generations and stamps are set by hand, then
// reads the outcome from the generations' remembered sets and the objects' flags. A generation
// without a set counts as remembering nothing, which is why the lookup checks for null first.
// Collector state is process-wide: the fixture resets the generation records around each test and
// ends marking afterwards, while the context and root tests at the end stand outside the fixture
// and undo their own changes.
bool InSet(int32_t generation, KVObjectBase* object)
{
    ObjectSet* set = GCGeneration_Get(generation)->set;
    return set != nullptr && set->Contains(object);
}

class WriteBarrierTest : public testing::Test {
protected:
    static void ResetGenerations()
    {
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
            GCGeneration_Reset(GCGeneration_Get(g));
        }
    }

    // Writing the generation directly gives a test an old object without running the collections
    // that would age it.
    KVObjectBase* Make(int32_t generation)
    {
        KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        object->generation = generation;
        return object;
    }

    void SetUp() override { ResetGenerations(); }
    // Marking must be off and the queue empty before the next test, or its stores would take the
    // marking path and the queue would still hold this test's objects.
    void TearDown() override
    {
        ResetGenerations();
        GC_GetState().marking = false;
        GC_ClearMarkQueue();
    }
};

// The holder is remembered in the sets of the generations from the stored object's up to its own:
// a pass over any of them traces it. The stored object is not remembered itself.
TEST_F(WriteBarrierTest, AnOldHolderStoringAYoungObjectIsRemembered)
{
    KVObjectBase* holder = Make(3);
    KVObjectBase* stored = Make(0);
    GC_WriteBarrier(holder, stored);
    // With the stored object in generation 0 and the holder in 3, the sets are those with 0 <= g <
    // 3; the holder's own generation is left out.
    EXPECT_TRUE(InSet(0, holder));
    EXPECT_TRUE(InSet(1, holder));
    EXPECT_TRUE(InSet(2, holder));
    EXPECT_FALSE(InSet(3, holder));
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        EXPECT_FALSE(InSet(g, stored)) << g;
    }
    EXPECT_EQ(stored->flags & (KVOBJECT_FLAG_REMEMBERED_TARGET | KVOBJECT_FLAG_REMEMBERED_HOLDER), 0u);
    EXPECT_NE(holder->flags & KVOBJECT_FLAG_REMEMBERED_HOLDER, 0u);
}

TEST_F(WriteBarrierTest, AdjacentGenerationsRememberTheHolderInTheYoungerSet)
{
    // The smallest gap: 0 <= g < 1 leaves only set 0.
    KVObjectBase* holder = Make(1);
    KVObjectBase* stored = Make(0);
    GC_WriteBarrier(holder, stored);
    EXPECT_TRUE(InSet(0, holder));
    EXPECT_FALSE(InSet(1, holder));
    EXPECT_FALSE(InSet(0, stored));
}

TEST_F(WriteBarrierTest, YoungOrEqualHoldersNeedNothing)
{
    KVObjectBase* young = Make(0);
    KVObjectBase* old = Make(2);
    // Four stores that must record nothing: a younger holder, a holder of equal age, no holder,
    // and no stored object.
    GC_WriteBarrier(young, old);
    GC_WriteBarrier(old, Make(2));
    GC_WriteBarrier(nullptr, young);
    GC_WriteBarrier(young, nullptr);
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        // A set that was never created is as good as an empty one here.
        EXPECT_TRUE(GCGeneration_Get(g)->set == nullptr || GCGeneration_Get(g)->set->GetCount() == 0) << g;
    }
}

TEST_F(WriteBarrierTest, DuringMarkingAnUnmarkedObjectStoredIntoAMarkedHolderIsQueued)
{
    // The counter is raised before the objects are made, so that they carry the current
    // collection's stamp.
    ++GC_GetState().collectionCounter;
    GC_GetState().marking = true;
    GC_GetState().collectedGeneration = 0;
    KVObjectBase* holder = Make(0);
    KVObjectBase* stored = Make(0);
    // Both were made in this collection and count as marked: nothing to do.
    GC_WriteBarrier(holder, stored);
    EXPECT_EQ(stored->flags & KVOBJECT_FLAG_QUEUED, 0u);

    // A stamp from the previous collection makes both objects count as unmarked. An unmarked
    // holder is still to be traced and will lead to the stored object then, so nothing is queued.
    stored->creationStamp = GC_GetState().collectionCounter - 1;
    holder->creationStamp = GC_GetState().collectionCounter - 1;
    GC_WriteBarrier(holder, stored);
    EXPECT_EQ(stored->flags & KVOBJECT_FLAG_QUEUED, 0u);  // the holder is not marked yet

    // Now only the holder is marked. It will not be traced again in this collection, so without
    // the queue the newly stored object would be missed.
    holder->markStamp = GC_GetState().collectionCounter;
    GC_WriteBarrier(holder, stored);
    EXPECT_NE(stored->flags & KVOBJECT_FLAG_QUEUED, 0u);
}

TEST_F(WriteBarrierTest, StoringAReferenceInAValueRunsTheBarrierAgainstTheContext)
{
    KVObjectBase* holder = Make(2);
    KVObjectBase* stored = Make(0);
    RValue source = RValue_MakeUndefined();
    // The fields are filled by hand so that no barrier runs before the context is set.
    source.obj = stored;
    source.kind = KIND_OBJECT;
    RValue slot = RValue_MakeUndefined();
    {
        GCContextScope context(holder);
        EXPECT_EQ(GC_GetContext(), holder);
        // The slot is a local that belongs to no object, so RValue_Set can only learn the holder
        // from the current context.
        RValue_Set(&slot, &source);
    }
    EXPECT_EQ(GC_GetContext(), nullptr);
    EXPECT_TRUE(InSet(0, holder));
    EXPECT_TRUE(InSet(1, holder));
    EXPECT_FALSE(InSet(0, stored));
}

TEST_F(WriteBarrierTest, GenerationRecordsTrackLists)
{
    GCGeneration* record = GCGeneration_Get(1);
    KVObjectBase* young = Make(0);
    KVObjectBase* match = Make(1);
    // With false, the record takes only objects of its own generation, so young (0) is refused by
    // record 1 and match is kept. With true it is taken regardless, which gives two entries with
    // match first.
    GCGeneration_AppendObject(record, young, false);
    GCGeneration_AppendObject(record, match, false);
    GCGeneration_AppendObject(record, young, true);
    ASSERT_EQ(record->objectCount, 2);
    EXPECT_EQ(record->objects[0], match);
    EXPECT_EQ(record->objects[1], young);
    // Each call widens the range. It starts as 0x7FFFFFFF to -1, so the first slot sets both ends
    // (40 to 40) and the second lowers the minimum (7 to 40).
    GCGeneration_NoteSlot(record, 40);
    GCGeneration_NoteSlot(record, 7);
    EXPECT_EQ(record->minSlot, 7);
    EXPECT_EQ(record->maxSlot, 40);
    GC_RememberObject(record, young);
    EXPECT_TRUE(InSet(1, young));
    ObjectSet_Remove(record, young);
    EXPECT_FALSE(InSet(1, young));
    GCGeneration_Reset(record);
    EXPECT_EQ(record->objectCount, 0);
    // An empty range has its minimum above its maximum, so any slot noted next replaces both ends.
    EXPECT_EQ(record->minSlot, 0x7FFFFFFF);
    EXPECT_EQ(record->maxSlot, -1);
}

TEST(GCContext, PopsNeverGoBelowEmptyAndPushesNeedTheCollector)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    GC_PushContext(object);
    GC_PushContext(nullptr);
    // Five are asked for when at most two were pushed; the result stops at 0.
    EXPECT_EQ(GC_PopContext(5), 0);
    EXPECT_EQ(GC_GetContext(), nullptr);
    // With the collector disabled, neither a plain push nor a scope sets a context. The flag is
    // process-wide and must be set back for the tests that follow.
    GC_GetState().enabled = false;
    GC_PushContext(object);
    EXPECT_EQ(GC_GetContext(), nullptr);
    {
        GCContextScope scope(object);
        EXPECT_EQ(GC_GetContext(), nullptr);
    }
    GC_GetState().enabled = true;
}

TEST(PermanentRoots, RootsAreKeptUntilRemoved)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    GC_AddRoot(object);
    EXPECT_TRUE(GC_GetRootContainer()->Contains(object));
    GC_RemoveRoot(object);
    EXPECT_FALSE(GC_GetRootContainer()->Contains(object));
}

TEST(PermanentRoots, RemovingAnInstanceRunsTheInstanceHook)
{
    // Static, so that the lambda can use it without a capture.
    static KVObjectBase* seen = nullptr;
    ScopedHook<GCInstanceRootHook> hook(&GC_SetInstanceRootRemovalHook, [](KVObjectBase* instance) { seen = instance; });
    // The instance kind matters: the hook is about instances, not the structs used elsewhere in
    // these tests.
    KVObjectBase* instance = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_INSTANCE);
    GC_AddRoot(instance);
    GC_RemoveRoot(instance);
    EXPECT_EQ(seen, instance);
}

TEST(PermanentRoots, TheRootSetShrinksAfterRemovals)
{
    KVObjectBase* objects[40];
    for (KVObjectBase*& object : objects) {
        object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        GC_AddRoot(object);
    }
    // The capacity is read while all 40 roots are held and compared only with itself, so the test
    // does not depend on the set's growth steps.
    int32_t grown = GC_GetRootContainer()->set->GetCapacity();
    for (KVObjectBase* object : objects) {
        GC_RemoveRoot(object);
    }
    EXPECT_LT(GC_GetRootContainer()->set->GetCapacity(), grown);
}

}  // namespace
