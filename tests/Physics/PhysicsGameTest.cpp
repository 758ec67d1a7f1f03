// A physics game written as a data file and run through the main loop: a room with a world, boxes from the objects' physics blocks, byte-code collision handlers and the contact they read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/BuiltinVariables/BuiltinVariableTable.h"
#include "Files/Code/Script.h"
#include "Files/Object/CEvent.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunPhysics.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "DataFileGameFixture.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"
#include "Physics/PhysicsTestSupport.h"
#include "RunTestClock.h"

namespace {

// Object indices are positions in the list given to AddObjects below, crate first. The collision
// events and the room's instances refer to the objects by these numbers.
constexpr int32_t kCrate = 0;
constexpr int32_t kFloor = 1;
// Leaves time to fall and settle: 45 pixels at 0.1 metres each are 4.5 metres, which at gravity 10
// take about 0.95 seconds, or some 57 frames at 60 a second.
constexpr int kFrames = 90;
// Event types an object record lists.
constexpr size_t kEventTypes = 15;

// What one run of a collision handler reads, with the position and normal taken from the first
// contact point.
struct Contact {
    double points;
    double y;
    double normalY;
};
std::vector<Contact> g_contacts;

// Byte code that notes the event and runs action k.
std::string Handler(int32_t action)
{
    // The argument goes on the stack as an int and is converted to a variable before the call.
    // Each popz.v drops a call's unused result, so the stack is empty again at the exit.
    return "call.i @ev_note 0\npopz.v\npush.i " + std::to_string(action) + "\nconv.i.v\ncall.i @ev_act 1\npopz.v\nexit.i\n";
}

// A square of the side in pixels around the sprite origin, clockwise on screen.
std::vector<std::pair<float, float>> Square(float half)
{
    return {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
}

class PhysicsGameTest : public DataFileGameFixture {
protected:
    void SetUp() override
    {
        DataFileGameFixture::SetUp();
        Variable_BuiltIn_Init();
        RunHooks hooks{};
        // The main loop reaches the physics step through this hook, so it has to be set before the
        // first iteration for the bodies to move.
        hooks.physicsStep = Run_PhysicsStep;
        Run_SetHooks(hooks);
        // The list is global and outlives a test, so readings from an earlier one would upset the
        // counts.
        g_contacts.clear();
    }

    // A member, so that the bytes whose address the loaders receive last as long as the fixture.
    std::vector<uint8_t> m_image;
};

TEST_F(PhysicsGameTest, APhysicsRoomRunsItsBodiesAndRaisesCollisionEvents)
{
    // Both handlers carry this action's number, so the crate and the floor append to the same list
    // in the order their events run.
    const int32_t read = AddAction([](CInstance* self, CInstance*) {
        g_contacts.push_back(Contact{PhysicsTest_Read("phy_collision_points", self, ARRAY_NO_INDEX),
                                     PhysicsTest_Read("phy_collision_y", self, 0),
                                     PhysicsTest_Read("phy_col_normal_y", self, 0)});
    });
    DataFileWriter writer;
    DataFileHeader header;
    header.version = 15;
    header.roomOrder = {0};
    header.gameSpeed = 60.0f;
    // The order of the code entries matters: the crate's event refers to entry 0 and the floor's
    // to entry 1.
    writer.AddCodedGame(header, {Asm_DataFileCode("tdl_Object_obj_crate_Collision_obj_floor", Handler(read)),
                                 Asm_DataFileCode("tdl_Object_obj_floor_Collision_obj_crate", Handler(read))});
    DataFileSprite sprite;
    sprite.name = "spr_block";
    sprite.width = 10;
    sprite.height = 10;
    sprite.frames = {"tpag:0"};
    writer.AddSprites({sprite});
    writer.AddTexturePageEntries(std::vector<DataFileTPageEntry>(1));

    DataFileObject crate;
    crate.name = "obj_crate";
    crate.sprite = 0;
    crate.usesPhysics = true;
    crate.shapeKind = 1;
    crate.density = 1.0f;
    crate.points = Square(5.0f);
    // The outer list is indexed by event type and must have its full size before the collision
    // slot is assigned.
    crate.events.resize(kEventTypes);
    crate.events[EVENT_COLLISION] = {DataFileEvent{kFloor, 0}};
    // The floor starts as a copy of the crate, so every field not overwritten here is shared, the
    // sprite and shape kind included. Its density of 0 keeps it in place under the crate.
    DataFileObject floor = crate;
    floor.name = "obj_floor";
    floor.density = 0.0f;
    floor.points = {{-100, -10}, {100, -10}, {100, 10}, {-100, 10}};
    floor.events[EVENT_COLLISION] = {DataFileEvent{kCrate, 1}};
    writer.AddObjects({crate, floor}, header.version);

    DataFileRoom room;
    room.name = "rm_physics";
    room.physics = true;
    room.gravityY = 10.0f;
    room.pixelsToMetres = 0.1f;
    DataFileRoomInstance box;
    box.x = 320;
    box.y = 150;
    box.objectIndex = kCrate;
    box.id = 100001;
    DataFileRoomInstance ground = box;
    ground.y = 210;
    ground.objectIndex = kFloor;
    ground.id = 100002;
    room.instances = {box, ground};
    room.creationOrder = {100001, 100002};
    writer.AddRooms({room});
    m_image = writer.Finish();

    // Capturing starts before the load, so errors raised while loading count as well.
    ScriptErrorCapture errors;
    ASSERT_TRUE(GameFile_PreLoad(m_image.data(), m_image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(m_image.data(), m_image.size()));
    Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0xFFFFFF, false});
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
    Run_EnterMainLoop();
    ASSERT_NE(Run_CurrentRoom, nullptr);
    ASSERT_NE(Run_CurrentRoom->physicsWorld, nullptr);
    CInstance* crateInstance = Run_CurrentRoom->activeInstances.first;
    ASSERT_NE(crateInstance, nullptr);
    ASSERT_EQ(crateInstance->objectIndex, kCrate);
    ASSERT_NE(crateInstance->physicsObject, nullptr);
    for (int frame = 0; frame < kFrames && Run_IsRunning(); ++frame) {
        Run_MainLoopIteration();
    }
    // Fallen 45 pixels onto the floor, whose top is at 200, and resting there.
    EXPECT_NEAR(crateInstance->y, 195.0f, 1.0f);
    const CPhysicsWorld* world = Run_CurrentRoom->physicsWorld;
    // The crate lists a collision event with the floor alone, so its mask must be exactly the
    // floor's category bit.
    EXPECT_EQ(world->GetCategoryEntry(crateInstance->physicsObject->categorySlot).mask,
              world->GetCategoryEntry(Run_CurrentRoom->activeInstances.last->physicsObject->categorySlot).bit);
    Run_EndGame();

    int crateEvents = 0;
    int floorEvents = 0;
    for (const EventNote& note : g_eventNotes) {
        // Each comparison adds 1 or 0, which makes these counts of matching notes.
        crateEvents += note.event.type == EVENT_COLLISION && note.event.objectIndex == kCrate;
        floorEvents += note.event.type == EVENT_COLLISION && note.event.objectIndex == kFloor;
    }
    EXPECT_GT(crateEvents, 0);
    EXPECT_EQ(crateEvents, floorEvents);
    ASSERT_FALSE(g_contacts.empty());
    // Each pair of events reads the same contact: the crate's normal points down, the floor's up.
    EXPECT_EQ(g_contacts.size(), static_cast<size_t>(crateEvents + floorEvents));
    const Contact& first = g_contacts.front();
    // A box lying flat on a flat surface touches it at the two ends of its lower edge.
    EXPECT_EQ(first.points, 2.0);
    EXPECT_NEAR(first.y, 200.0, 1.0);
    // The sign depends on which object's handler ran first, so only the size is checked.
    EXPECT_NEAR(std::abs(first.normalY), 1.0, 1e-5);
    EXPECT_EQ(g_contacts[1].normalY, -first.normalY);
    std::vector<std::string> unexpected;
    for (const std::string& error : errors.Errors()) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (error.rfind("Function_Add being called twice", 0) != 0) {
            unexpected.push_back(error);
        }
    }
    EXPECT_EQ(unexpected, std::vector<std::string>{});
}

}  // namespace
