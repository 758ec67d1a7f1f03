// Event maps after the link step: inherited handlers, collision events extended to descendants, parent cycles, and the table's look-ups.
#include "Harness/DispatchTestSupport.h"

#include "Files/Object/CObject.h"

#include <gtest/gtest.h>

namespace {

class EventMapTest : public DispatchTest {
protected:
    CObject* Object(int32_t index, CObject* parent = nullptr)
    {
        return AddObject(index, ("obj_" + std::to_string(index)).c_str(), OBJECT_FLAGS_INITIAL, -1, parent);
    }
};

TEST_F(EventMapTest, InheritanceFoldsEveryAncestorsHandlersNearestFirstAndOwnEventsWin)
{
    CObject* grand = Object(0);
    CObject* parent = Object(1, grand);
    CObject* child = Object(2, parent);
    CEvent* grandStep = AddHandler(grand, EVENT_STEP, EVENT_STEP_NORMAL);
    CEvent* grandDraw = AddHandler(grand, EVENT_DRAW, 0);
    CEvent* parentDraw = AddHandler(parent, EVENT_DRAW, 0);
    CEvent* parentAlarm = AddHandler(parent, EVENT_ALARM, 3, -1, false);
    CEvent* childCreate = AddHandler(child, EVENT_CREATE, 0);
    CEvent* childStep = AddHandler(child, EVENT_STEP, EVENT_STEP_END);
    Object_LinkAll();

    struct Case {
        CObject* object;
        int32_t type;
        int32_t subtype;
        CEvent* expected;
    };
    const Case cases[] = {
        {child, EVENT_STEP, EVENT_STEP_NORMAL, grandStep},  // through two levels
        {child, EVENT_DRAW, 0, parentDraw},                 // the nearest ancestor's
        {child, EVENT_ALARM, 3, parentAlarm},               // events without code too
        {child, EVENT_CREATE, 0, childCreate},              // its own
        {child, EVENT_STEP, EVENT_STEP_END, childStep},
        {parent, EVENT_DRAW, 0, parentDraw},  // its own wins over the grandparent's
        {parent, EVENT_STEP, EVENT_STEP_NORMAL, grandStep},
        {parent, EVENT_CREATE, 0, nullptr},  // nothing flows down to up
        {grand, EVENT_DRAW, 0, grandDraw},
        {grand, EVENT_ALARM, 3, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.object->GetEvent(c.type, c.subtype), c.expected)
            << c.object->objectIndex << " (" << c.type << ", " << c.subtype << ")";
        EXPECT_EQ(c.object->HasEvent(c.type, c.subtype), c.expected != nullptr);
    }
    // A shared record keeps the owner that wrote it.
    EXPECT_EQ(child->GetEvent(EVENT_STEP, EVENT_STEP_NORMAL)->ownerIndex, 0);
    EXPECT_TRUE(child->IsDescendantOf(0));
    EXPECT_TRUE(child->IsDescendantOf(1));
    EXPECT_FALSE(child->IsDescendantOf(2));
    EXPECT_FALSE(grand->IsDescendantOf(2));
    for (CObject* object : {grand, parent, child}) {
        EXPECT_NE(object->flags & OBJECT_FLAG_EVENTS_LINKED, 0u);
    }
}

TEST_F(EventMapTest, CollisionEventsReachTheDescendantsOfTheirTargets)
{
    // Targets: X (10) with child D (11), D's children E (12) and G (14), and X's second child F (13).
    CObject* x = Object(10);
    CObject* d = Object(11, x);
    Object(12, d);
    Object(13, x);
    Object(14, d);
    // A has collisions with X and with X's grandchild E; B (A's child) has its own with D.
    CObject* a = Object(1);
    CObject* b = Object(2, a);
    CObject* c = Object(3, b);  // a grandchild that writes nothing itself
    CEvent* aWithX = AddHandler(a, EVENT_COLLISION, 10);
    CEvent* aWithE = AddHandler(a, EVENT_COLLISION, 12);
    CEvent* bWithD = AddHandler(b, EVENT_COLLISION, 11);
    CEvent* aWithMissing = AddHandler(a, EVENT_COLLISION, 40);
    Object_LinkAll();

    struct Case {
        CObject* object;
        int32_t target;
        CEvent* expected;
    };
    const Case cases[] = {
        {a, 10, aWithX}, {a, 11, aWithX}, {a, 12, aWithE}, {a, 13, aWithX}, {a, 14, aWithX},  // E keeps its own
        // D's subtree takes B's event, except E, for which B inherited A's own event.
        {b, 10, aWithX}, {b, 11, bWithD}, {b, 12, aWithE}, {b, 13, aWithX}, {b, 14, bWithD},
        {c, 10, aWithX}, {c, 11, bWithD}, {c, 12, aWithE}, {c, 13, aWithX}, {c, 14, bWithD},
        {a, 40, aWithMissing},  // a target that names nothing stays as written
        {x, 1, nullptr},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.object->GetEvent(EVENT_COLLISION, test.target), test.expected)
            << test.object->objectIndex << " with " << test.target;
    }
}

TEST_F(EventMapTest, AParentCycleIsRefusedAtTheLinkAndEveryAncestorWalkEnds)
{
    // 1 -> 2 -> 3 -> 1: the link that closes the cycle is refused, the rest stand.
    CObject* one = Object(1);
    CObject* two = Object(2);
    CObject* three = Object(3);
    one->parentIndex = 2;
    two->parentIndex = 3;
    three->parentIndex = 1;
    CObject* self = Object(4);
    self->parentIndex = 4;
    AddHandler(one, EVENT_COLLISION, 2);
    AddHandler(two, EVENT_STEP, 0);
    Object_LinkAll();

    int32_t withoutParent = 0;
    for (CObject* object : {one, two, three}) {
        withoutParent += object->parent == nullptr ? 1 : 0;
        EXPECT_FALSE(object->IsDescendantOf(object->objectIndex));
    }
    EXPECT_EQ(withoutParent, 1);
    EXPECT_EQ(self->parent, nullptr);
    EXPECT_EQ(self->children.GetCount(), 0);

    CInstance* instance = MakeInstance(0, 0, 1);
    EXPECT_GE(one->allInstances.count, 1);
    one->MarkCollisionTracked();
    three->MarkCollisionTracked();
    DestroyInstance(instance);
}

TEST_F(EventMapTest, MarkCollisionTrackedStopsAtMarkedSubtrees)
{
    CObject* root = Object(0);
    CObject* marked = Object(1, root);
    CObject* below = Object(2, marked);
    CObject* other = Object(3, root);
    Object_LinkAll();
    marked->flags |= OBJECT_FLAG_COLLISION_EVENTS;
    root->MarkCollisionTracked();
    EXPECT_NE(root->flags & OBJECT_FLAG_COLLISION_TRACKED, 0u);
    EXPECT_NE(other->flags & OBJECT_FLAG_COLLISION_TRACKED, 0u);
    EXPECT_EQ(marked->flags & OBJECT_FLAG_COLLISION_TRACKED, 0u);
    EXPECT_EQ(below->flags & OBJECT_FLAG_COLLISION_TRACKED, 0u);
}

TEST_F(EventMapTest, TableLookUpsSkipTheInternalDefinitionAndUnnamedOnes)
{
    Object(0);
    AddObject(5, "obj_player");
    AddObject(7, "obj_player");  // a later twin is not the one found
    AddObject(9, "");
    Object_AddInternal(12);
    EXPECT_EQ(Object_GetCount(), 13);
    EXPECT_EQ(Object_GetInternalIndex(), 12);
    EXPECT_STREQ(Object_GetName(12), "__KVInternalObject__12");
    EXPECT_STREQ(Object_GetName(9), "<undefined>");
    EXPECT_STREQ(Object_GetName(6), "<undefined>");
    EXPECT_EQ(Object_FindByName("obj_player"), 5);
    EXPECT_EQ(Object_FindByName("obj_none"), -1);
    std::vector<int32_t> ids;
    Object_GetIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 5, 7}));
    EXPECT_TRUE(Object_Prepare());
}

}  // namespace
