// The room built-ins over the room table (views, copies, stored instances) and the path built-ins over the path table.
#include "ResourceTestSupport.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/RoomChange.h"
#include "Files/Sprite/SpriteFileLoad.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using builtin_test::Array;
using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Value;

// Checks the room and path built-ins by calling them by name and then reading their answers or the
// tables behind them, and checks directly that a changed sprite marks the right instances' boxes.
// Room tests deal with two kinds of room: the stored ones that Room_Get returns, and m_room, the
// live one where instances appear when the running room is edited. Reals unpacks an array answer
// into doubles so that a whole viewport compares in one step; an answer of another kind gives an
// empty vector, which fails such a comparison.
std::vector<double> Reals(const Value& array)
{
    std::vector<double> reals;
    // The kind is tested before arr is touched, so a non-array answer ends the loop at once.
    for (int32_t i = 0; array.value.Kind() == KIND_ARRAY && i < array.value.arr->length; ++i) {
        reals.push_back(array.value.arr->elements[i].real);
    }
    return reals;
}

class RoomBuiltinsTest : public ResourceTest {
protected:
    void TearDown() override
    {
        // The running room's index outlives a test, so it goes back to -1 here; otherwise a later
        // test adding instances to room 1 could find that room running.
        Run_SetCurrentRoomIndex(-1);
        ResourceTest::TearDown();
    }
};

TEST_F(RoomBuiltinsTest, AddedRoomsAreNamedAfterTheirIndicesAndAnswerNamesAndExistence)
{
    const Value first = Resource_Call("room_add", {});
    const Value second = Resource_Call("room_add", {});
    EXPECT_EQ(Resource_RefParts(first), std::make_pair(ASSET_TYPE_ROOM, 0));
    EXPECT_EQ(Resource_RefParts(second), std::make_pair(ASSET_TYPE_ROOM, 1));
    EXPECT_EQ(Resource_Call("room_get_name", {second}).Text(), "__newroom1");
    // The name and existence getters take -1 quietly, while the setter at the end of this test
    // raises for an index outside the table.
    EXPECT_EQ(Resource_Call("room_get_name", {Num(-1)}).Text(), "<undefined>");
    EXPECT_EQ(Resource_Call("room_exists", {Num(-1)}).value.real, 0.0);
    EXPECT_EQ(Resource_Call("room_exists", {first}).value.real, 1.0);
    Resource_Call("room_set_width", {first, Num(800)});
    Resource_Call("room_set_height", {first, Num(600)});
    Resource_Call("room_set_persistent", {first, Num(1)});
    Resource_Call("room_set_view_enabled", {first, Num(1)});
    const CRoom* room = Room_Get(0);
    EXPECT_EQ(room->width, 800);
    EXPECT_EQ(room->height, 600);
    EXPECT_TRUE(room->persistent);
    EXPECT_TRUE(room->viewsEnabled);
    ScriptErrorCapture errors;
    // Two rooms exist, so index 2 is the first one past the end. The check looks for a part of the
    // message, which leaves the rest of the wording free.
    Resource_Call("room_set_width", {Num(2), Num(1)});
    EXPECT_NE(errors.LastError().find("invalid reference to"), std::string::npos) << errors.LastError();
}

TEST_F(RoomBuiltinsTest, ViewportsAndCamerasOfViewsZeroToSeven)
{
    const Value room = Resource_Call("room_add", {});
    // After the room and the view come the visible flag, x, y, width and height; the getter
    // returns these five in the same order.
    Resource_Call("room_set_viewport", {room, Num(0), Num(1), Num(0), Num(0), Num(640), Num(480)});
    EXPECT_EQ(Reals(Resource_Call("room_get_viewport", {room, Num(0)})), (std::vector<double>{1, 0, 0, 640, 480}));
    // 8 and -1 are the nearest numbers outside the valid views 0 to 7. The setter drops the write,
    // so the getter gives five zeros rather than the 1 and the fives just passed, and the camera
    // reads as -1.
    for (double view : {8.0, -1.0}) {
        Resource_Call("room_set_viewport", {room, Num(view), Num(1), Num(5), Num(5), Num(5), Num(5)});
        EXPECT_EQ(Reals(Resource_Call("room_get_viewport", {room, Num(view)})), (std::vector<double>{0, 0, 0, 0, 0}));
        EXPECT_EQ(Resource_Call("room_get_camera", {room, Num(view)}).value.real, -1.0);
    }
    Resource_Call("room_set_camera", {room, Num(3), Num(12)});
    EXPECT_EQ(Resource_Call("room_get_camera", {room, Num(3)}).value.real, 12.0);
    EXPECT_EQ(Resource_Call("room_set_background_colour", {room, Num(0xFF), Num(1)}).value.real, 0.0);
}

TEST_F(RoomBuiltinsTest, DuplicatesKeepTheirCamerasAndAssignNeedsBothRooms)
{
    // The hooks are shared by the whole program, so the old set is kept and put back at the end.
    // The test changes a copy, which leaves the other hooks as they were.
    const RoomServiceHooks saved = Room_GetServiceHooks();
    RoomServiceHooks hooks = saved;
    // The program's own clone: the copy is marked as the running room's.
    hooks.cloneCamera = [](int32_t id) {
        // A failed clone is reported as id -1.
        CCamera* clone = g_CameraManager.CloneCamera(id);
        return clone != nullptr ? clone->GetID() : -1;
    };
    Room_SetServiceHooks(hooks);
    const Value room = Resource_Call("room_add", {});
    CCamera* camera = g_CameraManager.CreateCamera();
    // The camera is put straight into view 2 of the stored room, so that the duplicate has one to
    // clone.
    Room_Get(0)->views[2]->cameraId = camera->GetID();
    const Value copy = Resource_Call("room_duplicate", {room});
    // An assertion, because the following lines dereference room 1.
    ASSERT_EQ(Resource_RefParts(copy), std::make_pair(ASSET_TYPE_ROOM, 1));
    const int32_t copiedId = Room_Get(1)->views[2]->cameraId;
    CCamera* copied = g_CameraManager.GetCamera(copiedId);
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->roomCopy) << "the copy's cameras outlive the running room";
    ScriptErrorCapture errors;
    Resource_Call("room_assign", {Num(0), Num(1)});
    EXPECT_TRUE(errors.Errors().empty());
    // Rooms 0 and 1 are taken, so the second duplicate gets index 2; room_assign added no room.
    EXPECT_EQ(Resource_RefParts(Resource_Call("room_duplicate", {Num(0)})).second, 2);
    g_CameraManager.DestroyCamera(copiedId);
    g_CameraManager.DestroyCamera(camera->GetID());
    Room_SetServiceHooks(saved);
}

TEST_F(RoomBuiltinsTest, InstanceRecordsAreStoredTruncatedAndMadeAtOnceOnlyInTheRunningRoom)
{
    AddObject(0, "o_a");
    Resource_Call("room_add", {});
    const Value running = Resource_Call("room_add", {});
    // Room 1 becomes the running room, which leaves room 0 as the one that is merely stored.
    Run_SetCurrentRoomIndex(1);
    const Value stored = Resource_Call("room_instance_add", {Num(0), Num(10.7), Num(20.2), Num(0)});
    const CRoom* other = Room_Get(0);
    ASSERT_EQ(other->GetInstanceRecordCount(), 1);
    EXPECT_EQ(other->GetInstanceRecord(0)->x, 10);
    EXPECT_EQ(other->GetInstanceRecord(0)->y, 20);
    EXPECT_EQ(m_room->activeInstances.count, 0) << "another room only stores it";
    // The answer packs two halves: the instance id sits in the low 32 bits and a fixed tag in the
    // upper 32. Both are compared apart, through an unsigned value so that the shift brings in no
    // sign bits.
    const uint64_t payload = static_cast<uint64_t>(stored.value.i64);
    EXPECT_EQ(payload >> 32, 0x4000001u);
    EXPECT_EQ(static_cast<int32_t>(payload), other->GetInstanceRecord(0)->id);

    const Value made = Resource_Call("room_instance_add", {running, Num(3), Num(4), Num(0)});
    ASSERT_EQ(m_room->activeInstances.count, 1) << "the running room gets it now";
    CInstance* instance = m_room->activeInstances.first;
    // This instance came from the built-in and not from the fixture's MakeInstance, so it is
    // handed to m_testRoom explicitly.
    m_testRoom.Own(instance);
    EXPECT_EQ(instance->id, static_cast<int32_t>(static_cast<uint64_t>(made.value.i64)));
    EXPECT_EQ(Room_Get(1)->GetInstanceRecordCount(), 1) << "and stores it for the next visit";
    // An object without a definition is stored but makes no instance; hostile positions are defined.
    Resource_Call("room_instance_add", {running, Num(std::numeric_limits<double>::quiet_NaN()), Num(1e30), Num(7)});
    // The count stays at the one instance made before, because no object 7 was added.
    EXPECT_EQ(m_room->activeInstances.count, 1);
    const RoomInstanceRecord* record = Room_Get(1)->GetInstanceRecord(1);
    EXPECT_EQ(record->objectIndex, 7);
    // The expected values come from the conversion function itself: a plain cast of NaN or 1e30 to
    // int32_t is undefined behaviour in C++, so no literal from such a cast could serve here.
    EXPECT_EQ(record->x, Real_ToInt32Truncated(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(record->y, Real_ToInt32Truncated(1e30));
    Resource_Call("room_instance_clear", {running});
    EXPECT_EQ(Room_Get(1)->GetInstanceRecordCount(), 0);
}

TEST_F(RoomBuiltinsTest, EnteringARoomMakesNoInstanceForARecordWithoutADefinition)
{
    AddObject(0, "o_a");
    const Value room = Resource_Call("room_add", {});
    Resource_Call("room_instance_add", {room, Num(1), Num(2), Num(0)});
    Resource_Call("room_instance_add", {room, Num(1), Num(2), Num(7)});
    // Objects 7 and -3 cover an index past the definitions and one below zero. Both records are
    // stored, but neither may produce an instance.
    Resource_Call("room_instance_add", {room, Num(1), Num(2), Num(-3)});
    {
        // The inner scope destroys this room, and whatever it made, before the fixture is torn
        // down.
        CRoom live;
        live.CopyFrom(Room_Get(0), false, true);
        // Of the three records, the one naming object 0 is the only one with a definition, so one
        // instance is expected. The assertion guards the read of the first instance.
        ASSERT_EQ(live.activeInstances.count, 1);
        EXPECT_EQ(live.activeInstances.first->objectIndex, 0);
    }
}

class PathBuiltinsTest : public ResourceTest {};

TEST_F(PathBuiltinsTest, EmptySlotsAnswerMinusOneOrZeroAndEditsDoNothing)
{
    const Value path = Resource_Call("path_add", {});
    EXPECT_EQ(Resource_RefParts(path), std::make_pair(ASSET_TYPE_PATH, 0));
    const Value empty = Resource_Call("path_add", {});
    // The variable still refers to slot 1 after the delete. That index is inside the table but
    // holds no path, which differs from index 5 at the end of the test: there the bound check
    // raises.
    Path_Delete(1);
    struct Case {
        const char* name;
        std::vector<Value> args;
        double answer;
    };
    // Closed and exists answer 0 for the empty slot, and the other numeric getters listed here
    // answer -1. The last row shows that slot 0 was not touched by the delete.
    const Case cases[] = {
        {"path_get_length", {empty}, -1},       {"path_get_kind", {empty}, -1},
        {"path_get_closed", {empty}, 0},        {"path_get_precision", {empty}, -1},
        {"path_get_number", {empty}, -1},       {"path_get_point_x", {empty, Num(0)}, -1},
        {"path_get_point_speed", {empty, Num(0)}, -1}, {"path_get_x", {empty, Num(0.5)}, -1},
        {"path_exists", {empty}, 0},            {"path_exists", {Num(-1)}, 0},
        {"path_exists", {path}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Resource_Call(c.name, c.args).value.real, c.answer) << c.name;
    }
    EXPECT_EQ(Resource_Call("path_get_name", {empty}).Text(), "<undefined>");
    EXPECT_EQ(Resource_Call("path_add_point", {empty, Num(1), Num(2), Num(100)}).value.Kind(), KIND_UNDEFINED);
    ScriptErrorCapture errors;
    struct ErrorCase {
        const char* name;
        std::vector<Value> args;
        const char* error;
    };
    // Append is tried with the gap on each side, because the target and the source have messages
    // of their own.
    const ErrorCase errorCases[] = {
        {"path_duplicate", {empty}, "Trying to duplicate non-existing path."},
        {"path_delete", {empty}, "Trying to delete non-existing path."},
        {"path_append", {empty, path}, "Appending to non-existing path."},
        {"path_append", {path, empty}, "Appending a non-existing path."},
        {"path_assign", {path, empty}, "Error assigning a path."},
    };
    for (const ErrorCase& c : errorCases) {
        errors.Clear();
        Resource_Call(c.name, c.args);
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
    }
    errors.Clear();
    Resource_Call("path_assign", {path, path});
    // Assigning a path to itself raises twice: the specific message first, then the general one.
    // Comparing the whole list shows both, where LastError would show just the second.
    EXPECT_EQ(errors.Errors(), (std::vector<std::string>{"ERROR: Can not assign a path to itself!", "Error assigning a path."}));
    errors.Clear();
    Resource_Call("path_get_length", {Num(5)});
    EXPECT_NE(errors.LastError().find("invalid reference to"), std::string::npos) << errors.LastError();
}

TEST_F(PathBuiltinsTest, PointsAreEditedAndQueriedThroughThePath)
{
    const Value path = Resource_Call("path_add", {});
    // An open path has no closing segment. The points below run (0,0), (100,0), (100,100), which
    // is 100 + 100 = 200 long; closing it would add the diagonal back.
    Resource_Call("path_set_closed", {path, Num(0)});
    Resource_Call("path_add_point", {path, Num(0), Num(0), Num(100)});
    Resource_Call("path_add_point", {path, Num(100), Num(100), Num(50)});
    // Inserting at index 1 moves the point (100,100) with speed 50 to index 2, where its speed is
    // read below.
    Resource_Call("path_insert_point", {path, Num(1), Num(100), Num(0), Num(100)});
    EXPECT_EQ(Resource_Call("path_get_number", {path}).value.real, 3.0);
    EXPECT_EQ(Resource_Call("path_get_length", {path}).value.real, 200.0);
    // A quarter of 200 is 50 units along, halfway through the first horizontal segment, so x is
    // 50.
    EXPECT_EQ(Resource_Call("path_get_x", {path, Num(0.25)}).value.real, 50.0);
    // Index 99 is past the last point; x falls back to 0 and the speed to 1.
    EXPECT_EQ(Resource_Call("path_get_point_x", {path, Num(99)}).value.real, 0.0);
    EXPECT_EQ(Resource_Call("path_get_point_speed", {path, Num(99)}).value.real, 1.0);
    EXPECT_EQ(Resource_Call("path_get_point_speed", {path, Num(2)}).value.real, 50.0);
    // Values out of range raise no error check here: kind 5 leaves the kind at 0, and precision 20
    // reads back as 8.
    Resource_Call("path_set_kind", {path, Num(5)});
    EXPECT_EQ(Resource_Call("path_get_kind", {path}).value.real, 0.0);
    Resource_Call("path_set_precision", {path, Num(20)});
    EXPECT_EQ(Resource_Call("path_get_precision", {path}).value.real, 8.0);
    // Point 1 goes from x 100 to 0, as a flip about the middle of the x range 0 to 100 gives.
    Resource_Call("path_mirror", {path});
    EXPECT_EQ(Resource_Call("path_get_point_x", {path, Num(1)}).value.real, 0.0);
    Resource_Call("path_shift", {path, Num(10), Num(-10)});
    EXPECT_EQ(Resource_Call("path_get_point_y", {path, Num(0)}).value.real, -10.0);
    // The last point, with speed 50, is now the first.
    Resource_Call("path_reverse", {path});
    EXPECT_EQ(Resource_Call("path_get_point_speed", {path, Num(0)}).value.real, 50.0);
    const Value copy = Resource_Call("path_duplicate", {path});
    EXPECT_EQ(copy.value.Kind(), KIND_NUMBER) << "a plain number, not a reference";
    EXPECT_EQ(copy.value.real, 1.0);
    // The copy has 3 points and receives 3 more from the original, giving 6.
    Resource_Call("path_append", {copy, path});
    EXPECT_EQ(Resource_Call("path_get_number", {copy}).value.real, 6.0);
    Resource_Call("path_delete_point", {copy, Num(0)});
    // After the delete, index 0 names what was the second point; it is overwritten with x 1, y 2
    // and speed 3.
    Resource_Call("path_change_point", {copy, Num(0), Num(1), Num(2), Num(3)});
    EXPECT_EQ(Resource_Call("path_get_point_y", {copy, Num(0)}).value.real, 2.0);
    Resource_Call("path_clear_points", {copy});
    EXPECT_EQ(Resource_Call("path_get_number", {copy}).value.real, 0.0);
    EXPECT_EQ(Resource_Call("path_delete", {copy}).value.real, 1.0);
    EXPECT_EQ(Resource_Call("path_exists", {copy}).value.real, 0.0);
}

}  // namespace

namespace {

class SpriteBoxRefreshTest : public ResourceTest {};

TEST_F(SpriteBoxRefreshTest, InstancesWhoseCollisionSpriteChangedAreMarkedInBothLists)
{
    CInstance* bySprite = MakeInstance(0, 0, 0);
    CInstance* maskedAway = MakeInstance(0, 0, 0);
    CInstance* deactivated = MakeInstance(0, 0, 0, false);
    // The mask index, where set, overrides the sprite index for collisions. One instance shows
    // sprite 3 without a mask, one shows 3 but collides with 4, and one shows 5 but collides with
    // 3; so the first and the third depend on sprite 3.
    bySprite->spriteIndex = 3;
    maskedAway->spriteIndex = 3;
    maskedAway->maskIndex = 4;
    deactivated->spriteIndex = 5;
    deactivated->maskIndex = 3;
    // The instance was made with false as the last argument and is linked into the inactive list
    // by hand, so the test also unlinks it by hand before the fixture is torn down.
    m_room->inactiveInstances.Append(deactivated);
    for (CInstance* instance : {bySprite, maskedAway, deactivated}) {
        // The mark is cleared first, so that finding it set afterwards can be put down to the call
        // under test.
        instance->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    }
    Sprite_InvalidateInstanceBBoxes(3);
    EXPECT_NE(bySprite->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(maskedAway->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u) << "its mask decides";
    EXPECT_NE(deactivated->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    m_room->inactiveInstances.Unlink(deactivated);
}

}  // namespace
