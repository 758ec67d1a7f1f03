// Per-event object lists and the collision-pair set.
#include "Harness/DispatchTestSupport.h"

#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"

#include <gtest/gtest.h>

namespace {

// Builds small sets of objects by hand and checks which of them each event's list holds and which
// pairs their collision events form. Each test adds objects and handlers, then calls
// Object_LinkAll and Object_AddInternal before it builds anything, because the lists have to
// include handlers that come from a parent. The lists and pairs are global state, so TearDown
// frees them and resets the managed-object switch before the base fixture goes.
class ObjectListsTest : public DispatchTest {
protected:
    void TearDown() override
    {
        ObjectLists_Free();
        Object_SetHasManagedObject(false);
        DispatchTest::TearDown();
    }

    std::vector<int32_t> List(int32_t type, int32_t subtype)
    {
        const int32_t* entries = ObjectLists_GetEntries(type, subtype);
        return std::vector<int32_t>(entries, entries + ObjectLists_GetCount(type, subtype));
    }
};

TEST_F(ObjectListsTest, ListsHoldEveryDefinitionWithTheHandlerInheritedOnesIncluded)
{
    CObject* parent = AddObject(0, "obj_parent");
    AddObject(1, "obj_child", OBJECT_FLAGS_INITIAL, -1, parent);
    CObject* other = AddObject(2, "obj_other");
    AddHandler(parent, EVENT_STEP, EVENT_STEP_NORMAL);
    AddHandler(other, EVENT_STEP, EVENT_STEP_BEGIN, -1, false);  // no code: not listed
    AddHandler(other, EVENT_ALARM, 4, -1, false);  // alarms are listed without code
    AddHandler(parent, EVENT_DRAW, 77);
    AddHandler(other, EVENT_OTHER, 10);
    Object_LinkAll();
    Object_AddInternal(3);
    ObjectLists_Init();

    // Object 1 has no step handler of its own and is listed only through its parent, object 0.
    EXPECT_EQ(List(EVENT_STEP, EVENT_STEP_NORMAL), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(List(EVENT_STEP, EVENT_STEP_BEGIN), std::vector<int32_t>{});
    EXPECT_EQ(List(EVENT_ALARM, 4), (std::vector<int32_t>{2}));
    EXPECT_EQ(List(EVENT_DRAW, 77), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(List(EVENT_OTHER, 10), (std::vector<int32_t>{2}));
    // A subtype without entries counts 0, and a type one past the last gives a null list.
    EXPECT_EQ(ObjectLists_GetCount(EVENT_DRAW, 300), 0);
    EXPECT_EQ(ObjectLists_GetEntries(EVENT_TYPE_COUNT, 0), nullptr);

    // A rebuild starts the counts of that type again; lists past five entries grow.
    for (int32_t index = 4; index < 12; ++index) {
        AddHandler(AddObject(index, "obj_more"), EVENT_STEP, EVENT_STEP_NORMAL);
    }
    // The count must cover the eight new objects, 4 to 11, before the rebuild. With 0 and 1 the
    // list then has ten entries, each once.
    Object_SetCount(12);
    ObjectLists_Build(EVENT_STEP, 16);
    EXPECT_EQ(List(EVENT_STEP, EVENT_STEP_NORMAL), (std::vector<int32_t>{0, 1, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(ObjectListsTest, CollisionEventsMarkBothSidesAndJoinThemInOnePairKey)
{
    CObject* three = AddObject(3, "obj_three");
    CObject* seven = AddObject(7, "obj_seven");
    CObject* lonely = AddObject(8, "obj_lonely");
    AddObject(9, "obj_bystander");
    AddHandler(seven, EVENT_COLLISION, 3);
    AddHandler(three, EVENT_COLLISION, 7);
    AddHandler(lonely, EVENT_COLLISION, 50);  // a target that names nothing
    Object_LinkAll();
    Object_AddInternal(10);
    three->usesPhysics = true;  // pair mode
    CreateColPairs();

    EXPECT_TRUE(ObjectLists_IsPairMode());
    // The larger index fills the upper 32 bits, so 7 naming 3 and 3 naming 7 give the same single
    // key.
    EXPECT_EQ(ObjectLists_GetCollisionPairs(), (CollisionPairSet{(uint64_t{7} << 32) | 3}));
    EXPECT_TRUE(ObjectLists_HasCollisionPair(3, 7));
    EXPECT_TRUE(ObjectLists_HasCollisionPair(7, 3));
    EXPECT_FALSE(ObjectLists_HasCollisionPair(8, 50));
    for (int32_t index : {3, 7, 8}) {
        // Object 8 is marked for having a collision event, even though its target yields no pair.
        EXPECT_NE(Object_Find(index)->flags & OBJECT_FLAG_COLLISION_EVENTS, 0u) << index;
    }
    EXPECT_EQ(Object_Find(9)->flags & OBJECT_FLAG_COLLISION_EVENTS, 0u);
    EXPECT_EQ(CollisionPair_Key(7, 3), CollisionPair_Key(3, 7));

    ObjectLists_Free();
    EXPECT_TRUE(ObjectLists_GetCollisionPairs().empty());
}

}  // namespace
