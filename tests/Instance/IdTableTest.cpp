// The instance-id table and the chained hash under it.
#include <gtest/gtest.h>

#include "Harness/InstanceTestSupport.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Object/CObject.h"
#include "Platform/CHash.h"

namespace {

// Two values share key 1, so taking entries out one at a time shows which of them is in front:
// first a, then c.
TEST(CHashTest, ChainsKeepInsertionOrderAndRemoveTheFirstMatch)
{
    CHash<int> table(4);
    int a = 1, b = 2, c = 3;
    table.Insert(1, &a);
    table.Insert(5, &b);  // same bucket as 1
    table.Insert(1, &c);  // an equal key goes behind the first
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.Find(1), &a);
    EXPECT_EQ(table.Find(5), &b);
    // 9 lies 8 above 1, a multiple of the table size 4, as 5 does, so this miss has to come from
    // comparing keys and not from an empty bucket.
    EXPECT_EQ(table.Find(9), nullptr);
    EXPECT_TRUE(table.Remove(1));
    EXPECT_EQ(table.Find(1), &c);
    EXPECT_TRUE(table.Remove(1));
    // Both entries for key 1 are gone by now, so Remove reports that nothing matched. Key 5,
    // inserted between them, must come through both removals.
    EXPECT_FALSE(table.Remove(1));
    EXPECT_EQ(table.Find(5), &b);
    int visited = 0;
    table.ForEach([&](uint32_t key, int* value) {
        EXPECT_EQ(key, 5u);
        EXPECT_EQ(value, &b);
        ++visited;
    });
    // The counter proves that the lambda ran; without it the checks inside would also pass on a
    // walk that visits nothing.
    EXPECT_EQ(visited, 1);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.Find(5), nullptr);
}

class IdTableTest : public InstanceTest {};

TEST_F(IdTableTest, AddFindRemove)
{
    // Counts are compared with this starting value, so entries already in the table do not matter.
    int32_t before = InstanceIdTable_Count();
    CInstance* first = MakeInstance(0, 0, 0);
    CInstance* second = MakeInstance(0, 0, 0);
    EXPECT_EQ(InstanceIdTable_Count(), before + 2);
    EXPECT_EQ(Instance_Find(first->id), first);
    EXPECT_EQ(Instance_Find(second->id), second);
    EXPECT_EQ(Instance_Find(-5), nullptr);
    EXPECT_EQ(Instance_Find(99), nullptr);
    // Ids one bucket count apart share a chain.
    auto* neighbour = new CInstance(0, 0, first->id + INSTANCE_ID_TABLE_BUCKETS, 0, false);
    InstanceIdTable_Add(neighbour);
    EXPECT_EQ(Instance_Find(neighbour->id), neighbour);
    // first and neighbour sit in one chain, so unlinking first must leave the rest of that chain
    // reachable.
    EXPECT_TRUE(InstanceIdTable_Remove(first->id));
    EXPECT_EQ(Instance_Find(first->id), nullptr);
    EXPECT_EQ(Instance_Find(neighbour->id), neighbour);
    EXPECT_FALSE(InstanceIdTable_Remove(first->id));
    // first goes back so that the table lists both fixture instances again. neighbour is the
    // test's own allocation, so it leaves the table before it is deleted.
    InstanceIdTable_Add(first);
    InstanceIdTable_Remove(neighbour->id);
    delete neighbour;
}

// A damaged save may give two instances one id: removing either takes out its own entry only, so
// no entry outlives the instance it names.
TEST_F(IdTableTest, InstancesSharingAnIdEachLeaveWithTheirOwnEntry)
{
    const int32_t before = InstanceIdTable_Count();
    CInstance* first = MakeInstance(0, 0, 0);
    auto* twin = new CInstance(0, 0, first->id, 0, false);
    InstanceIdTable_Add(twin);
    EXPECT_TRUE(InstanceIdTable_Holds(twin));
    // A lookup by id yields the entry added first, even though twin is listed too. Holds asks for
    // the instance itself and so tells the two apart.
    EXPECT_EQ(Instance_Find(first->id), first);
    EXPECT_TRUE(InstanceIdTable_RemoveInstance(twin));
    EXPECT_FALSE(InstanceIdTable_Holds(twin));
    // This fails although first is still listed under the same id, because the match is on the
    // instance and not on the id.
    EXPECT_FALSE(InstanceIdTable_RemoveInstance(twin));
    EXPECT_TRUE(InstanceIdTable_Holds(first));
    EXPECT_EQ(Instance_Find(first->id), first);
    delete twin;
    m_room->RemoveInstance(first, true, true, true);
    EXPECT_FALSE(InstanceIdTable_Holds(first));
    EXPECT_EQ(InstanceIdTable_Count(), before);
}

TEST_F(IdTableTest, RoomRemovalTakesTheInstanceOutOfEveryTable)
{
    CObject* object = AddObject(1, "kept");
    CInstance* instance = MakeInstance(0, 0, 1);
    EXPECT_EQ(m_room->activeInstances.count, 1);
    m_room->RemoveInstance(instance, true, true, true);
    // The instance is still readable after its removal: leaving the tables does not free it at
    // once.
    EXPECT_EQ(Instance_Find(instance->id), nullptr);
    EXPECT_EQ(object->allInstances.count, 0);
    EXPECT_EQ(instance->object, nullptr);
    EXPECT_EQ(m_room->activeInstances.count, 0);
    m_room->RemoveInstance(instance, true, true, true);  // not listed any more: nothing happens
    EXPECT_EQ(m_room->activeInstances.count, 0);
}

TEST_F(IdTableTest, RemovalKeepingTheRootLeavesTheOtherInstancesListed)
{
    CInstance* first = MakeInstance(0, 0, 0);
    CInstance* kept = MakeInstance(0, 0, 0);
    CInstance* last = MakeInstance(0, 0, 0);
    m_room->RemoveInstance(kept, false, false, false);
    EXPECT_EQ(m_room->activeInstances.count, 2);
    EXPECT_EQ(m_room->activeInstances.first, first);
    // The neighbours are linked to each other in both directions, closing the gap that kept left.
    EXPECT_EQ(first->next, last);
    EXPECT_EQ(last->previous, first);
    EXPECT_TRUE(GC_GetRootContainer()->Contains(kept));  // still a root: it is carried, not dropped
    GC_RemoveRoot(kept);
}

TEST_F(IdTableTest, ClearingTheTableDeletesEveryInstance)
{
    CObject* object = AddObject(1, "cleared");
    for (int i = 0; i < 5; ++i) {
        InstanceIdTable_Add(new CInstance(0, 0, 500000 + i, 1, true));
    }
    EXPECT_EQ(object->allInstances.count, 5);
    int32_t before = InstanceIdTable_Count();
    Instance_ClearIdTable();
    EXPECT_EQ(InstanceIdTable_Count(), 0);
    EXPECT_EQ(object->allInstances.count, 0);  // the instances were deleted and left their lists
    // At least the five instances added above were listed, so the count of 0 after clearing means
    // something.
    EXPECT_GE(before, 5);
    m_testRoom.DisownAll();  // the fixture's instances went with the table
}

}  // namespace
