// The collision index: tree membership as boxes change, the three spaces, removal fallbacks, rebuild and keep-out rules.
#include "Files/Run/CollisionTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Files/Code/Instance/CollisionMode.h"
#include "Harness/InstanceTestSupport.h"

namespace {

// These tests make or move instances, call CollisionTree_FlushMoved to carry the changed boxes
// into the trees, and then search a tree to see what it holds. The fixture registers a solid
// object (0), a plain one (1) and one with collision events (2), and tests pick an object index to
// decide whether an instance may enter. Nothing appears in a tree until a flush, an update or a
// rebuild has run, so each test places its instances before it looks. The in-tree flag is checked
// alongside the search results because the two must agree.
constexpr float kFar = 1.0e30f;

// Search calls this for each hit; returning true keeps it going, so every match is collected and
// not just the first.
bool CollectInstance(CInstance* instance, void* context)
{
    static_cast<std::vector<CInstance*>*>(context)->push_back(instance);
    return true;
}

// The instances a tree holds under the rectangle.
std::vector<CInstance*> InTree(int32_t treeIndex, float minX = -kFar, float minY = -kFar, float maxX = kFar,
                               float maxY = kFar)
{
    std::vector<CInstance*> found;
    const float min[2] = {minX, minY};
    const float max[2] = {maxX, maxY};
    CollisionTree_Get(treeIndex)->Search(min, max, CollectInstance, &found);
    // The order is whatever the tree yields, so callers compare the vector directly only when they
    // expect a single entry and otherwise check its size.
    return found;
}

class CollisionTreeTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        m_sprite = AddSquareSprite();
        AddObject(0, "solid", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_SOLID, m_sprite);
        AddObject(1, "plain", OBJECT_FLAGS_INITIAL, m_sprite);
        AddObject(2, "colliding", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_COLLISION_EVENTS, m_sprite);
    }

    // A new instance whose box has been brought up to date (entering the index when it may).
    CInstance* Placed(float x, float y, int32_t objectIndex)
    {
        CInstance* instance = MakeInstance(x, y, objectIndex);
        // Making the instance alone does not index it; the flush computes the box and enters it if
        // the object's flags allow.
        CollisionTree_FlushMoved();
        return instance;
    }

    int32_t m_sprite = -1;
};

TEST_F(CollisionTreeTest, EntryFollowsTheBoxAsTheInstanceMoves)
{
    CInstance* solid = Placed(100, 100, 0);
    CInstance* plain = Placed(100, 100, 1);
    EXPECT_TRUE(solid->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));
    EXPECT_FALSE(plain->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE)) << "neither solid nor colliding";
    // Both instances stand on the same spot, so finding solid alone shows that plain was refused
    // by its flags and not missed by the rectangle.
    EXPECT_EQ(InTree(0), std::vector<CInstance*>{solid});
    // Box 84..116: an edge-touching query finds it.
    EXPECT_EQ(InTree(0, 116, 116, 200, 200).size(), 1u);

    // The box becomes 284..316, which overlaps the 290..310 query and lies clear of 0..200.
    solid->SetPosition(300, 300);
    CollisionTree_FlushMoved();
    EXPECT_TRUE(InTree(0, 0, 0, 200, 200).empty());
    EXPECT_EQ(InTree(0, 290, 290, 310, 310), std::vector<CInstance*>{solid});
    EXPECT_EQ(InTree(0).size(), 1u) << "moved, not copied";
}

TEST_F(CollisionTreeTest, SpaceFlagsChooseTheTree)
{
    struct Case {
        uint32_t flags;
        int32_t tree;
    };
    // With both space flags set, space 2 wins, so the last row expects tree 2.
    const Case cases[] = {
        {0, 0},
        {INSTANCE_FLAG_COLLISION_SPACE_1, 1},
        {INSTANCE_FLAG_COLLISION_SPACE_2, 2},
        {INSTANCE_FLAG_COLLISION_SPACE_1 | INSTANCE_FLAG_COLLISION_SPACE_2, 2},
    };
    for (const Case& c : cases) {
        CInstance* instance = MakeInstance(0, 0, 2);
        // The flag goes on before the flush because the tree is chosen when the instance enters.
        instance->instanceFlags |= c.flags;
        CollisionTree_FlushMoved();
        EXPECT_EQ(CollisionTree_IndexOf(instance), c.tree);
        EXPECT_TRUE(CollisionTree_InTree(instance, c.tree));
        EXPECT_TRUE(CollisionTree_InTree(instance, COLLISION_TREE_ANY));
        EXPECT_EQ(InTree(c.tree), std::vector<CInstance*>{instance});
        DestroyInstance(instance);
        // No flush comes between the destroy and this search: the entry has to be gone as soon as
        // DestroyInstance returns.
        EXPECT_TRUE(InTree(c.tree).empty()) << "a deleted instance leaves its tree";
    }
}

TEST_F(CollisionTreeTest, RemovalFindsEntriesWhoseBoxChangedOrBecameNonFinite)
{
    std::vector<CInstance*> crowd;
    for (int i = 0; i < 40; ++i) {  // enough for an internal root
        crowd.push_back(Placed(static_cast<float>(40 * (i % 8)), static_cast<float>(40 * (i / 8)), 0));
    }
    // Index 13 is column 5, row 1 of the eight-wide grid, so it was placed at (200, 40).
    CInstance* moved = crowd[13];
    // The stored box no longer matches the entry: found under the root's cover.
    moved->bbox[BOX_LEFT] = 5000;
    // Writing the box directly leaves the tree's entry under the old rectangle, so removal cannot
    // rely on the two being equal.
    moved->bbox[BOX_RIGHT] = 5032;
    CollisionTree_RemoveInstance(moved);
    EXPECT_FALSE(moved->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));
    EXPECT_EQ(InTree(0).size(), 39u);
    // A box outside the root's cover entirely: found by data.
    CInstance* far = crowd[27];
    for (float& edge : far->bbox) {
        edge = -9000;
    }
    CollisionTree_RemoveInstance(far);
    EXPECT_EQ(InTree(0).size(), 38u);

    // A NaN box takes an indexed instance out and never puts it back.
    CInstance* lost = crowd[3];
    // A single NaN edge is enough to make the box unusable, even though the other three are
    // finite.
    const float nanBox[4] = {std::nanf(""), 0, 10, 10};
    CollisionTree_UpdateInstance(lost, nanBox);
    EXPECT_FALSE(lost->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));
    EXPECT_EQ(InTree(0).size(), 37u);
    for (const CInstance* instance : InTree(0)) {
        EXPECT_NE(instance, lost);
    }
}

TEST_F(CollisionTreeTest, RebuildReentersActiveInstancesAndClearsTrackedFlags)
{
    CObject* tracked = AddObject(3, "tracked", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_COLLISION_TRACKED, m_sprite);
    CInstance* a = Placed(0, 0, 0);
    CInstance* b = Placed(50, 0, 3);
    CInstance* asleep = Placed(100, 0, 0);
    asleep->SetDeactivatedFlag(true);
    // Deactivating does not itself remove the entry, so all three are still indexed until the
    // rebuild.
    ASSERT_EQ(InTree(0).size(), 3u);

    CollisionTree_Rebuild(false);
    std::vector<CInstance*> found = InTree(0);
    EXPECT_EQ(found.size(), 2u) << "the deactivated instance stays out";
    EXPECT_TRUE(a->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));
    EXPECT_TRUE(b->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));

    // Passing true clears the tracked flag on the objects before entries are chosen; b had only
    // that flag to qualify it, while a stays in because it is solid.
    CollisionTree_Rebuild(true);
    EXPECT_EQ(tracked->flags & OBJECT_FLAG_COLLISION_TRACKED, 0u);
    EXPECT_EQ(InTree(0), std::vector<CInstance*>{a}) << "no longer tracked, not solid: out";
    EXPECT_FALSE(b->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE));
}

TEST_F(CollisionTreeTest, ManagedInstancesStayOutWhileKeptOut)
{
    CInstance* managed = MakeInstance(0, 0, 0);
    // The instance has not been flushed yet, so the flag and the mask are both in place before it
    // first tries to enter.
    managed->instanceFlags |= INSTANCE_FLAG_MANAGED;
    CollisionTree_SetManagedKeptOut(true);
    EXPECT_EQ(CollisionTree_GetKeepOutMask(), COLLISION_KEEP_OUT_MASK | INSTANCE_FLAG_MANAGED);
    CollisionTree_FlushMoved();
    EXPECT_TRUE(InTree(0).empty());
    CollisionTree_SetManagedKeptOut(false);
    CollisionTree_Rebuild(false);
    EXPECT_EQ(InTree(0), std::vector<CInstance*>{managed});
}

TEST_F(CollisionTreeTest, ASearchingTreeTakesNoUpdates)
{
    CInstance* instance = Placed(0, 0, 0);
    // Setting the flag by hand imitates a search in progress, during which the flush must leave
    // the tree's nodes alone.
    CollisionTree_Get(0)->m_inQuery = true;
    instance->SetPosition(500, 500);
    CollisionTree_FlushMoved();
    // Cleared before InTree runs its own search; the old box -16..16 lies inside the query, the
    // new one at 484..516 does not.
    CollisionTree_Get(0)->m_inQuery = false;
    EXPECT_EQ(InTree(0, -20, -20, 20, 20), std::vector<CInstance*>{instance}) << "still under its old box";
}

}  // namespace
