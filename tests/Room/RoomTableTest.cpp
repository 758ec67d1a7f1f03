// Rooms made while the game runs: room_add, room_duplicate and room_assign, and the shared room data they leave.
#include "Files/Room/Room.h"

#include <gtest/gtest.h>

#include "Files/Room/CRoom.h"
#include "Files/Room/RoomData.h"
#include "RoomFixture.h"

namespace {

class RoomTableTest : public RoomTest {};

TEST_F(RoomTableTest, AddAppendsNamedRoomsWithDataOfTheirOwn)
{
    for (int i = 0; i < 5; ++i) {
        Room_Add();
    }
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_EQ(Room_Add(), 6);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    EXPECT_EQ(Room_FindByName("__newroom6"), 6);
    CRoom* room = Room_Get(6);
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->ownsRoomData);
    EXPECT_EQ(room->roomDataBase, room->roomData);
    EXPECT_EQ(room->GetRoomDataSpeed(), 30);
    EXPECT_NE(room->roomData, Room_Get(5)->roomData);
    EXPECT_EQ(Room_Count(), 7);
}

TEST_F(RoomTableTest, DuplicateDeepCopiesTheRecords)
{
    EXPECT_EQ(Room_Duplicate(0), -1);
    int32_t original = Room_Add();
    CRoom* source = Room_Get(original);
    RoomData_WriteU32(source->roomData, ROOM_RECORD_SPEED, 45);
    source->width = 800;
    int32_t id = source->AddInstanceRecord(12.7f, -3.2f, 4);
    int32_t copy = Room_Duplicate(original);
    EXPECT_EQ(copy, 1);
    EXPECT_STREQ(Room_GetName(copy), "__newroom1");
    CRoom* duplicate = Room_Get(copy);
    EXPECT_TRUE(duplicate->ownsRoomData);
    EXPECT_EQ(duplicate->width, 800);
    EXPECT_EQ(duplicate->GetRoomDataSpeed(), 45);
    ASSERT_EQ(duplicate->GetInstanceRecordCount(), 1);
    RoomInstanceRecord* record = duplicate->GetInstanceRecord(0);
    EXPECT_NE(record, source->GetInstanceRecord(0));
    EXPECT_EQ(record->id, id);
    EXPECT_EQ(record->x, 12);
    EXPECT_EQ(record->y, -3);
    EXPECT_EQ(duplicate->activeInstances.count, 0) << "nothing instantiated";
    record->x = 99;
    EXPECT_EQ(source->GetInstanceRecord(0)->x, 12);
}

TEST_F(RoomTableTest, AssignSharesTheSourceAndNeverFreesSharedData)
{
    EXPECT_FALSE(Room_Assign(0, 1));
    int32_t source = Room_Add();
    Room_Get(source)->AddInstanceRecord(1, 1, -1);  // a record that never becomes an instance
    int32_t target = Room_Duplicate(source);
    CRoom* replaced = Room_Get(target);
    // A live copy of the target shares its room data.
    CRoom live;
    live.CopyFrom(replaced, false, true);
    ASSERT_EQ(live.roomData, replaced->roomData);

    EXPECT_TRUE(Room_Assign(target, source));
    CRoom* assigned = Room_Get(target);
    EXPECT_NE(assigned, replaced);
    EXPECT_EQ(assigned->roomData, Room_Get(source)->roomData);
    EXPECT_EQ(assigned->instanceRecords, Room_Get(source)->instanceRecords);
    // The replaced room still stands behind the live copy's data.
    EXPECT_EQ(live.GetRoomDataSpeed(), 30);
    EXPECT_EQ(replaced->GetInstanceRecordCount(), 1);

    // A record added to the assigned room makes it a table of its own; the source keeps its own.
    RoomInstanceRecordTable* shared = Room_Get(source)->instanceRecords;
    assigned->AddInstanceRecord(2, 2, -1);
    EXPECT_EQ(Room_Get(source)->instanceRecords, shared);
    EXPECT_EQ(Room_Get(source)->GetInstanceRecordCount(), 1);
    EXPECT_EQ(assigned->GetInstanceRecordCount(), 2);
}

}  // namespace
