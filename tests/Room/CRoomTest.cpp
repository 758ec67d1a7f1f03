// CRoom: defaults, copying with instantiation and creation order, instance creation, the reap and activation.
#include "Files/Room/CRoom.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunRooms.h"
#include "RoomFixture.h"

namespace {

// Cameras cloned by the test hook get the source id plus this.
constexpr int32_t kCloneOffset = 1000;

// Follows next from first, so the ids come out in list order and a test can check order as well as
// membership. An empty list gives an empty vector.
std::vector<int32_t> ListIds(const CRoomInstanceList& list)
{
    std::vector<int32_t> ids;
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->next) {
        ids.push_back(instance->id);
    }
    return ids;
}

// Only the first creationOrderCount entries count as the order. A count of zero gives an empty
// vector, even when creationOrder is null.
std::vector<int32_t> CreationOrder(const CRoom& room)
{
    return std::vector<int32_t>(room.creationOrder, room.creationOrder + room.creationOrderCount);
}

class CRoomTest : public RoomTest {
protected:
    // The base set-up resets the rooms table, so it runs first. The sprite must exist before the
    // objects, which take its index. Tests then refer to object 0 as the solid one and object 1 as
    // the one that is not.
    void SetUp() override
    {
        RoomTest::SetUp();
        m_sprite = AddSquareSprite();
        AddObject(0, "solid", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_SOLID, m_sprite);
        AddObject(1, "plain", OBJECT_FLAGS_INITIAL, m_sprite);
    }

    // An asset room with records, as room_instance_add makes them.
    CRoom* AssetWithRecords(const std::vector<int32_t>& objects)
    {
        int32_t index = Room_Add();
        CRoom* room = Room_Get(index);
        float x = 0;
        for (int32_t object : objects) {
            // Record i lies at (10 * i, 20 * i), so record 2 is at (20, 40), the position the
            // instantiation test expects. A negative object still gets a record; it is left out
            // only when a live room copies the asset.
            room->AddInstanceRecord(x, 2 * x, object);
            x += 10;
        }
        return room;
    }

    // Set anew by SetUp for each test and shared by the objects that the tests add themselves.
    int32_t m_sprite = -1;
};

TEST_F(CRoomTest, FreshRoomHasTheDefaults)
{
    CRoom room;
    EXPECT_EQ(room.width, 640);
    EXPECT_EQ(room.height, 480);
    EXPECT_EQ(room.speed, 30);
    EXPECT_FALSE(room.persistent);
    EXPECT_EQ(room.GetInstanceRecordCount(), 0);
    for (const RoomView* view : room.views) {
        EXPECT_FALSE(view->visible);
        EXPECT_EQ(view->width, 640.0f);
        EXPECT_EQ(view->height, 480.0f);
        EXPECT_EQ(view->portWidth, 640);
        EXPECT_EQ(view->portHeight, 480);
        EXPECT_EQ(view->borderX, 32);
        EXPECT_EQ(view->borderY, 32);
        EXPECT_EQ(view->speedX, -1);
        EXPECT_EQ(view->speedY, -1);
        EXPECT_EQ(view->followedObject, -1);
        EXPECT_EQ(view->cameraId, -1);
        EXPECT_EQ(view->surfaceId, -1);
    }
}

TEST_F(CRoomTest, CopyTakesViewsAndClonesCamerasButNotSurfaces)
{
    RoomServiceHooks hooks;
    // Adding a fixed offset shows that the copied id went through the hook: camera 7 must come
    // back as 1007. The fixture's TearDown puts empty hooks back, so later tests do not clone.
    hooks.cloneCamera = [](int32_t id) { return id + kCloneOffset; };
    Room_SetServiceHooks(hooks);
    CRoom source;
    source.width = 1024;
    source.persistent = true;
    source.views[2]->visible = true;
    source.views[2]->portX = 5;
    source.views[2]->followedObject = 1;
    source.views[2]->cameraId = 7;
    source.views[2]->surfaceId = 9;
    CRoom copy;
    copy.CopyFrom(&source, false, true);
    EXPECT_EQ(copy.width, 1024);
    EXPECT_TRUE(copy.persistent);
    EXPECT_TRUE(copy.views[2]->visible);
    EXPECT_EQ(copy.views[2]->portX, 5);
    EXPECT_EQ(copy.views[2]->followedObject, 1);
    EXPECT_EQ(copy.views[2]->cameraId, 7 + kCloneOffset);
    EXPECT_EQ(copy.views[2]->surfaceId, -1);
    // Had the hook been called for this view, the id would be -1 + 1000 = 999.
    EXPECT_EQ(copy.views[3]->cameraId, -1) << "no camera to clone";
}

TEST_F(CRoomTest, InstantiationSkipsNegativeObjectsAndCarriedIdsAndKeepsRecordOrder)
{
    // Of the four records only 0 and 2 may become instances: record 1 has a negative object, and
    // the id of record 3 is given to a carried instance below.
    CRoom* asset = AssetWithRecords({0, -1, 1, 0});
    RoomInstanceRecord* styled = asset->GetInstanceRecord(2);
    // The top byte is the alpha and the low three bytes are the blend colour: 0x80 gives 128 / 255
    // and the rest gives 0x123456.
    styled->colour = 0x80123456;
    styled->imageIndex = 3;
    styled->xscale = 2.0f;
    styled->angle = 90.0f;
    const int32_t carriedId = asset->GetInstanceRecord(3)->id;
    CInstance* carried = MakeInstance(500, 500, 0, false);
    // The carried instance takes over the id of record 3. If the copy did not skip that record,
    // two instances would share one id.
    carried->id = carriedId;
    Run_CarryInstance(carried);

    CRoom live;
    live.CopyFrom(asset, false, true);
    const std::vector<int32_t> expected = {asset->GetInstanceRecord(0)->id, asset->GetInstanceRecord(2)->id};
    EXPECT_EQ(ListIds(live.activeInstances), expected);
    EXPECT_EQ(CreationOrder(live), expected) << "not the first room: instantiated ids in record order";
    // Looking the instance up by id also shows that instantiation entered it in the id table. It
    // comes from record 2, the one styled above.
    CInstance* instance = Instance_Find(expected[1]);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->x, 20.0f);
    EXPECT_EQ(instance->y, 40.0f);
    EXPECT_EQ(instance->imageBlend, 0x123456u);
    EXPECT_FLOAT_EQ(instance->imageAlpha, 128.0f / 255.0f);
    EXPECT_EQ(instance->imageIndex, 3.0f);
    EXPECT_EQ(instance->imageXScale, 2.0f);
    EXPECT_EQ(instance->imageAngle, 90.0f);
    EXPECT_EQ(instance->object->ownInstances.count, 1);
    EXPECT_EQ(live.activeInstances.count, 2);
    live.ClearActiveInstances(false);
}

TEST_F(CRoomTest, FirstRoomTakesItsAuthoredCreationOrderOnItsFirstVisitOnly)
{
    CRoom* asset = AssetWithRecords({0, 1});
    const int32_t first = asset->GetInstanceRecord(0)->id;
    const int32_t second = asset->GetInstanceRecord(1)->id;
    // Makes room 0, the asset, the first room. Its two records were added before this, so they are
    // not in its creation order; only a record added from here on joins it.
    const uint32_t order[] = {0};
    Room_LoadOrder(order, 1);
    // The first room's records added before its first visit also join its creation order.
    const int32_t added = asset->AddInstanceRecord(1, 1, 1);
    EXPECT_EQ(CreationOrder(*asset), (std::vector<int32_t>{added}));
    // Dropping the count to zero empties the order so that it can be written by hand. It is the
    // reverse of the record order and leaves out the added record, so the result shows which of
    // the two orders was used.
    asset->creationOrderCount = 0;
    asset->AddCreationOrderId(static_cast<uint32_t>(second), 0);
    asset->AddCreationOrderId(static_cast<uint32_t>(first), 0);

    CRoom firstVisit;
    firstVisit.CopyFrom(asset, false, true);
    EXPECT_EQ(CreationOrder(firstVisit), (std::vector<int32_t>{second, first})) << "authored order, nothing appended";
    // The copy itself sets this flag. That is why the second copy of the same asset ignores the
    // authored order.
    EXPECT_TRUE(Room_FirstRoomVisited());
    firstVisit.ClearActiveInstances(false);

    CRoom secondVisit;
    secondVisit.CopyFrom(asset, false, true);
    EXPECT_EQ(CreationOrder(secondVisit), (std::vector<int32_t>{first, second, added})) << "record order";
    secondVisit.ClearActiveInstances(false);
}

TEST_F(CRoomTest, FirstRoomWithoutACreationOrderCreatesInRecordOrder)
{
    CRoom* asset = AssetWithRecords({1, -1, 0});
    int32_t index = 0;
    // The loop has no bound of its own; it ends because AssetWithRecords took the room from the
    // table.
    while (Room_Get(index) != asset) {
        ++index;
    }
    const uint32_t order[] = {static_cast<uint32_t>(index)};
    Room_LoadOrder(order, 1);
    ASSERT_EQ(asset->creationOrder, nullptr) << "records below version 4 carry no creation order";

    CRoom firstVisit;
    firstVisit.CopyFrom(asset, false, true);
    // Record 1 has object -1, so it must be missing from the creation order as well as from the
    // instances.
    const std::vector<int32_t> expected = {asset->GetInstanceRecord(0)->id, asset->GetInstanceRecord(2)->id};
    EXPECT_EQ(CreationOrder(firstVisit), expected) << "the instantiated records, in record order";
    firstVisit.ClearActiveInstances(false);
}

TEST_F(CRoomTest, NewInstancesTakeNextIdsAndInheritCollisionTracking)
{
    // Only the parent has the collision flag, so the child can become tracked only through
    // inheritance.
    CObject* parent = AddObject(2, "parent", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_COLLISION_EVENTS, m_sprite);
    CObject* child = AddObject(3, "child", OBJECT_FLAGS_INITIAL, m_sprite, parent);
    const int32_t last = Room_GetLastInstanceId();
    CInstance* a = m_room->AddNewInstance(10, 10, 3);
    CInstance* b = m_room->CreateInstanceAtDepth(20, 20, -7, 1);
    EXPECT_EQ(m_room->CreateInstance(0, 0, nullptr, 1), nullptr) << "no layer, nothing made";
    EXPECT_EQ(a->id, last + 1);
    EXPECT_EQ(b->id, last + 2);
    EXPECT_EQ(b->depth, -7.0f);
    EXPECT_NE(child->flags & OBJECT_FLAG_COLLISION_TRACKED, 0u) << "collides through its parent";
    // The parent has collision events but no instance was made of it, so it stays untracked:
    // making an instance sets the flag, not adding the object.
    EXPECT_EQ(parent->flags & OBJECT_FLAG_COLLISION_TRACKED, 0u);
    EXPECT_EQ(Instance_Find(a->id), a);
    EXPECT_EQ(ListIds(m_room->activeInstances), (std::vector<int32_t>{a->id, b->id}));
}

TEST_F(CRoomTest, ReapAboveTheThresholdRebuildsTheTreesOnce)
{
    struct Case {
        int32_t destroyed;
        bool rebuilt;
    };
    // The two cases sit on either side of the limit: a reap of exactly the threshold still updates
    // the trees instance by instance, and one more makes it rebuild them.
    for (const Case& c : {Case{ROOM_REAP_REBUILD_THRESHOLD, false}, Case{ROOM_REAP_REBUILD_THRESHOLD + 1, true}}) {
        CInstance* survivor = m_room->AddNewInstance(-100, -100, 0);
        std::vector<CInstance*> doomed;
        for (int32_t i = 0; i < c.destroyed; ++i) {
            doomed.push_back(m_room->AddNewInstance(static_cast<float>(i), 0, 0));
        }
        // An entry no room list holds: a rebuild drops it, per-instance updates leave it.
        CInstance* marker = MakeInstance(9000, 9000, 1, false);
        const float min[2] = {9000, 9000};
        const float max[2] = {9001, 9001};
        CollisionTree_InsertInstance(CollisionTree_Get(0), min, max, marker);
        for (CInstance* instance : doomed) {
            // The flag marks the instance and the counter is raised once for each, so both agree
            // when the reap runs. The reap sets the counter back to zero.
            instance->instanceFlags |= INSTANCE_FLAG_DESTROYED;
            Room_NoteInstanceDestroyed();
        }
        m_room->RemoveDestroyedInstances(false);
        EXPECT_EQ(ListIds(m_room->activeInstances), std::vector<int32_t>{survivor->id});
        EXPECT_EQ(Room_GetDestroyedCount(), 0);
        // The reap takes the doomed instances out of the list and the id table but does not free
        // them, so the id can still be read here. The loop at the end of the case deletes them.
        EXPECT_EQ(Instance_Find(doomed[0]->id), nullptr);
        const float all[2][2] = {{-1e9f, -1e9f}, {1e9f, 1e9f}};
        // The box covers every position used here, so the result counts the whole tree: the
        // survivor alone after a rebuild, the survivor and the marker without one.
        EXPECT_EQ(CollisionTree_Get(0)->Search(all[0], all[1], nullptr, nullptr), c.rebuilt ? 1 : 2)
            << c.destroyed << " destroyed";
        // No room list holds the marker, so clearing the room would not take it out of the tree.
        // After a rebuild it is already gone.
        CollisionTree_Get(0)->RemoveData(marker, CollisionTree_Get(0)->GetRootSlot());
        m_room->ClearActiveInstances(false);
        for (CInstance* instance : doomed) {
            delete instance;
        }
    }
}

TEST_F(CRoomTest, ActivationMovesInstancesBetweenTheLists)
{
    // Made without the last argument, an instance joins the active list of m_room; the reap test
    // passes false to keep its marker out.
    CInstance* a = MakeInstance(0, 0, 1);
    CInstance* b = MakeInstance(0, 0, 1);
    CInstance* c = MakeInstance(0, 0, 1);
    CObject* object = Object_Find(1);
    b->SetDeactivatedFlag(true);
    m_room->UpdateActivation();
    EXPECT_EQ(ListIds(m_room->activeInstances), (std::vector<int32_t>{a->id, c->id}));
    EXPECT_EQ(ListIds(m_room->inactiveInstances), std::vector<int32_t>{b->id});
    // The flag goes with the inactive list: set after the update that moves the instance there,
    // clear after the one that brings it back. The object's own list loses and regains the
    // instance in the same steps, 3 to 2 to 3.
    EXPECT_TRUE(b->HasFlag(INSTANCE_FLAG_ACTIVATION_LISTED));
    EXPECT_EQ(object->ownInstances.count, 2);
    b->SetDeactivatedFlag(false);
    m_room->UpdateActivation();
    EXPECT_EQ(ListIds(m_room->activeInstances), (std::vector<int32_t>{a->id, c->id, b->id})) << "back at the end";
    EXPECT_FALSE(b->HasFlag(INSTANCE_FLAG_ACTIVATION_LISTED));
    EXPECT_EQ(object->ownInstances.count, 3);
}

TEST_F(CRoomTest, DeletingARoomCleansUpItsInstancesAndDetachesCarriedOnes)
{
    CObject* object = Object_Find(1);
    // Without a handler no clean-up event would be noted, and the test could not tell which
    // instances were cleaned up.
    AddHandler(object, EVENT_CLEAN_UP, 0);
    auto* room = new CRoom();
    auto make = [room](uint32_t flags) {
        CInstance* instance = room->AddNewInstance(0, 0, 1);
        instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE | flags;
        return instance;
    };
    CInstance* plain = make(0);
    // These three stay in the room when it is deleted, yet none may get a clean-up event: one is
    // persistent, one already destroyed, one on a UI layer.
    make(INSTANCE_FLAG_PERSISTENT);
    make(INSTANCE_FLAG_DESTROYED);
    make(INSTANCE_FLAG_ON_UI_LAYER);
    CInstance* asleep = make(0);
    asleep->SetDeactivatedFlag(true);
    // Moves the sleeping instance to the inactive list, so the deletion has to go through both
    // lists to reach it.
    room->UpdateActivation();
    CInstance* carried = make(INSTANCE_FLAG_PERSISTENT);
    Run_CarryInstance(carried);
    const int32_t carriedId = carried->id;

    delete room;
    // A set compares which instances were cleaned up, whatever the order of the events.
    std::set<CInstance*> cleaned;
    for (const EventNote& note : g_eventNotes) {
        EXPECT_EQ(note.event.type, EVENT_CLEAN_UP);
        cleaned.insert(note.self);
    }
    EXPECT_EQ(cleaned, (std::set<CInstance*>{plain, asleep}));
    EXPECT_TRUE(plain->HasFlag(INSTANCE_FLAG_CLEANUP_DONE));
    EXPECT_EQ(Run_CurrentRoom, m_room) << "the current room comes back";
    // The carried instance left the room still bound to its object, out of its lists and the id table.
    EXPECT_EQ(carried->object, object);
    EXPECT_EQ(Instance_Find(carriedId), nullptr);
    for (CObjectInstanceNode* node = object->ownInstances.first; node != nullptr; node = node->next) {
        EXPECT_NE(node->instance, carried);
    }
}

TEST_F(CRoomTest, SmallIdListsGrowAndRemoveByMovingTheLast)
{
    CRoom room;
    // The repeated 6 separates the two lists: effect layers end with three entries, sequence
    // elements keep all four.
    for (uint32_t id : {5u, 6u, 7u, 6u}) {
        room.AddEffectLayer(id);
        room.AddSequenceElement(id);
    }
    EXPECT_EQ(room.effectLayerCount, 3) << "an effect layer is listed once";
    EXPECT_EQ(room.sequenceElementCount, 4);
    room.RemoveEffectLayer(5);
    // Removing 5 from {5, 6, 7} moves the last entry, 7, into the free slot, so the order of the
    // list is not kept.
    EXPECT_EQ(std::vector<uint32_t>(room.effectLayers, room.effectLayers + room.effectLayerCount),
              (std::vector<uint32_t>{7, 6}));
    room.ClearEffectLayers();
    EXPECT_EQ(room.effectLayerCount, 0);
}

}  // namespace
