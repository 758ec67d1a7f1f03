// The instance and room commands: creation by depth and on layers, create structs with bound methods, changes, position commands, room and game requests, managed instances in the index, the start values.
#include "Harness/DispatchTestSupport.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Code/Script.h"
#include "Files/Layer/LayerHooks.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Object/CObject.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/Run_Command.h"
#include "Files/Runner/GameFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the instance and room commands against a test room and checks the results through noted
// events, flags, recorded errors and the pending room code. Both objects get create, destroy,
// clean-up and pre-create handlers, and EventsOf turns the notes of one instance into a string, so
// a single comparison covers which events ran, for which object and in what order. The fixture
// puts the layer code's hooks in place before any layer is made and restores the saved ones last.
// RoomRequestTest adds rooms on top; its requests do not switch rooms but leave a code in the
// pending room, which the tests read back.
class InstanceCommandTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        m_savedLayerHooks = Room_GetLayerHooks();
        // Installed before a test can create a layer, and kept until the base teardown is over.
        Room_SetLayerHooks(Layer_RoomHooks());
        Layer_InitPools();
        Layer_ResetIds();
        m_object = AddObject(0, "obj_made");
        m_other = AddObject(1, "obj_other");
        Object_LinkAll();
        for (CObject* object : {m_object, m_other}) {
            for (int32_t type : {EVENT_CREATE, EVENT_DESTROY, EVENT_CLEAN_UP, EVENT_PRE_CREATE}) {
                AddHandler(object, type, 0);
            }
        }
    }

    void TearDown() override
    {
        DispatchTest::TearDown();
        // The base teardown has to run first, while the layer hooks are still installed; only then
        // are the held layers dropped and the saved hooks restored.
        Layer_DropHeldUILayers();
        Room_SetLayerHooks(m_savedLayerHooks);
    }

    // "type/object " for each event noted for the instance.
    static std::string EventsOf(const CInstance* instance)
    {
        // A create note of object 0 followed by nothing else reads "0/0 ", with the trailing
        // space, so expected strings must end in a space as well.
        std::string text;
        for (const EventNote& note : g_eventNotes) {
            if (note.self == instance) {
                text += std::to_string(note.event.type) + "/" + std::to_string(note.event.objectIndex) + " ";
            }
        }
        return text;
    }

    RoomLayerHooks m_savedLayerHooks;
    CObject* m_object = nullptr;
    CObject* m_other = nullptr;
};

TEST_F(InstanceCommandTest, CreationRunsItsEventsAndMarksSequenceInstances)
{
    CLayer* layer = Layer_Create(m_room, 300, "Instances", LAYER_KIND_ROOM);
    KVObjectBase* owner = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    // The three variants get the same object and position and differ in where the depth comes
    // from. Only the last one is given an owner, and its layer name differs in case from
    // "Instances", so the lookup must ignore case.
    CInstance* made[] = {
        Command_CreateInstanceDepth(0, 5, 6, -20, nullptr, nullptr),
        Command_CreateInstanceLayer(0, 5, 6, layer->id, nullptr, nullptr),
        Command_CreateInstanceLayerName(0, 5, 6, "iNSTANCES", owner, nullptr),
    };
    for (CInstance* instance : made) {
        ASSERT_NE(instance, nullptr);
        // Pre-create (14) runs before create (0), both for object 0.
        EXPECT_EQ(EventsOf(instance), "14/0 0/0 ");
        EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_CREATE_DONE));
        EXPECT_EQ(instance->x, 5.0f);
    }
    EXPECT_EQ(made[0]->depth, -20.0f);
    // A layer variant takes no depth argument: the instance gets the 300 of its layer.
    EXPECT_EQ(made[1]->depth, 300.0f);
    EXPECT_EQ(made[1]->layer, layer->id);
    // Compared against the whole mask, so all three of its bits must be set with an owner; the
    // check on the first instance requires that none is set without one.
    EXPECT_EQ(made[2]->instanceFlags & 0x830000u, 0x830000u);
    EXPECT_EQ(made[2]->sequenceInstance, owner);
    EXPECT_EQ(made[0]->instanceFlags & 0x830000u, 0u);
}

TEST_F(InstanceCommandTest, CreationFailures)
{
    ScriptErrorCapture capture(ScriptErrorCapture::kRecord);
    // The fixture adds objects 0 and 1 only, so 7 names nothing.
    EXPECT_EQ(Command_CreateInstanceDepth(7, 0, 0, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(Command_CreateInstanceLayer(0, 0, 0, 4321, nullptr, nullptr), nullptr);
    EXPECT_EQ(Command_CreateInstanceLayerName(0, 0, 0, "nowhere", nullptr, nullptr), nullptr);
    // The object is checked before the layer.
    EXPECT_EQ(Command_CreateInstanceLayer(9, 0, 0, 4321, nullptr, nullptr), nullptr);
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{
                                    "Creating instance for non-existing object: 7",
                                    "instance_create_layer :: specified layer (4321) does not exist",
                                    "instance_create_layer :: specified layer \"nowhere\" does not exist",
                                    "Creating instance for non-existing object: 9",
                                }));
    // Without a room every variant gives nothing and raises nothing.
    capture.Clear();
    // With no current room even valid arguments give null, and so does a layer id that would
    // otherwise raise an error.
    Run_SetCurrentRoom(nullptr);
    EXPECT_EQ(Command_CreateInstanceDepth(0, 0, 0, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(Command_CreateInstanceLayer(0, 0, 0, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(Command_CreateInstanceLayerName(0, 0, 0, "x", nullptr, nullptr), nullptr);
    // Put back before the test ends, so the teardown starts with the room it was set up with.
    Run_SetCurrentRoom(m_room);
    EXPECT_TRUE(capture.Errors().empty());
}

TEST_F(InstanceCommandTest, WithARoomChangePendingOnlyTheDepthVariantFinishesTheCreation)
{
    CLayer* layer = Layer_Create(m_room, 0, "L", LAYER_KIND_ROOM);
    KVObjectBase* createStruct = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue value = RValue_MakeReal(42);
    // This field shows how far a creation got: it appears on the instance only if the struct was
    // applied.
    createStruct->AddValue("given", &value);
    // Any creation from here on happens while a change to room 3 is waiting.
    Run_SetPendingRoom(3);
    CInstance* onLayer = Command_CreateInstanceLayer(0, 0, 0, layer->id, nullptr, createStruct);
    CInstance* atDepth = Command_CreateInstanceDepth(0, 0, 0, 0, nullptr, createStruct);
    ASSERT_NE(onLayer, nullptr);
    ASSERT_NE(atDepth, nullptr);
    // The layer variant still returns an instance, but an unfinished one: no struct values and no
    // create-done flag. A caller cannot take a non-null result as a completed creation.
    EXPECT_EQ(Instance_AsObject(onLayer)->FindVarByName("given"), nullptr);
    EXPECT_FALSE(onLayer->HasFlag(INSTANCE_FLAG_CREATE_DONE));
    RValue* given = Instance_AsObject(atDepth)->FindVarByName("given");
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->real, 42.0);
    EXPECT_TRUE(atDepth->HasFlag(INSTANCE_FLAG_CREATE_DONE));
    // Neither variant runs events, so the depth variant sets the create-done flag without
    // pre-create or create having run.
    EXPECT_TRUE(g_eventNotes.empty());
}

TEST_F(InstanceCommandTest, AMethodBoundToTheCreateStructIsBoundToTheInstance)
{
    KVObjectBase* createStruct = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    auto* method = new CScriptRef();
    method->name = "greet";
    // Two methods go into the struct: this one is bound to the struct itself, the other to an
    // unrelated object. Only the first should follow the instance.
    method->SetBoundSelf(createStruct);
    auto* foreign = new CScriptRef();
    KVObjectBase* elsewhere = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    foreign->SetBoundSelf(elsewhere);
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, method);
    createStruct->AddValue("greet", &value);
    RValue_SetObject(&value, foreign);
    createStruct->AddValue("foreign", &value);
    CInstance* instance = Command_CreateInstanceDepth(0, 0, 0, 0, nullptr, createStruct);
    ASSERT_NE(instance, nullptr);
    RValue* copied = Instance_AsObject(instance)->FindVarByName("greet");
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->Kind(), KIND_OBJECT);
    auto* bound = static_cast<CScriptRef*>(copied->obj);
    // The instance holds a new method object with the same name, not the one in the struct.
    EXPECT_NE(bound, method);
    EXPECT_STREQ(bound->name, "greet");
    EXPECT_EQ(bound->boundSelf.obj, Instance_AsObject(instance));
    // The original is bound to the instance as well, so after the creation the create struct's own
    // method no longer acts on the struct.
    EXPECT_EQ(method->boundSelf.obj, Instance_AsObject(instance));
    RValue* kept = Instance_AsObject(instance)->FindVarByName("foreign");
    ASSERT_NE(kept, nullptr);
    // A method bound elsewhere is handed on as the same object with its binding untouched.
    EXPECT_EQ(kept->obj, foreign);
    EXPECT_EQ(foreign->boundSelf.obj, elsewhere);
}

TEST_F(InstanceCommandTest, ChangeRunsTheEventsOfBothObjects)
{
    struct Case {
        const char* what;
        int32_t into;
        bool performEvents;
        bool beingDestroyed;
        const char* events;
    };
    // "1/0 12/0 14/1 0/1 " means destroy and clean-up for the old object 0, then pre-create and
    // create for the new object 1. An instance already being destroyed has had its clean-up, so
    // only the new object's half runs.
    const Case cases[] = {
        {"same object", 0, true, false, ""},
        {"with events", 1, true, false, "1/0 12/0 14/1 0/1 "},
        {"without events", 1, false, false, ""},
        {"being destroyed", 1, true, true, "14/1 0/1 "},
    };
    for (const Case& c : cases) {
        CInstance* instance = MakeInstance(0, 0, 0);
        // The clean-up-done flag is what marks the instance as being destroyed in the last case.
        instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE | (c.beingDestroyed ? INSTANCE_FLAG_CLEANUP_DONE : 0u);
        g_eventNotes.clear();
        Command_ChangeInstance(instance, c.into, c.performEvents);
        EXPECT_EQ(EventsOf(instance), c.events) << c.what;
        // The object index changes even when no events run.
        EXPECT_EQ(instance->objectIndex, c.into) << c.what;
    }
    ScriptErrorCapture capture(ScriptErrorCapture::kRecord);
    CInstance* instance = MakeInstance(0, 0, 0);
    Command_ChangeInstance(instance, 77, true);
    EXPECT_EQ(capture.LastError(), "Asking to change into non-existing object: 77");
    // A missing object is refused before anything changes, so the instance keeps its object.
    EXPECT_EQ(instance->objectIndex, 0);
}

TEST_F(InstanceCommandTest, PositionCommandsMeetOnlyTheInstancesThereAtTheStart)
{
    const int32_t sprite = AddSquareSprite();
    CObject* target = AddObject(2, "obj_square", OBJECT_FLAGS_INITIAL, sprite);
    Object_LinkAll();
    // Each destroyed square makes another one on the same spot.
    int32_t made = 0;
    // Captures the local counter by reference, so the action may only run while this test's frame
    // is alive.
    const int32_t replace = AddAction([this, &made](CInstance*, CInstance*) {
        MakeInstance(100, 100, 2);
        ++made;
    });
    AddHandler(target, EVENT_DESTROY, 0, replace);
    CInstance* hit = MakeInstance(100, 100, 2);
    CInstance* missed = MakeInstance(300, 300, 2);
    Command_PositionDestroy(100, 100);
    // The replacement lies at the same point. If the command met it too, it would make a further
    // one, and the counter would go past 1.
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(hit->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_FALSE(missed->HasFlag(INSTANCE_FLAG_DESTROYED));

    // A change into the same object with events makes more squares there: none of them is changed.
    Command_PositionChange(100, 100, 0, true);
    int32_t changed = 0;
    for (CInstance* instance = m_room->activeInstances.first; instance != nullptr; instance = instance->next) {
        // No instance of object 0 existed before, so each one found here is a changed square.
        changed += instance->objectIndex == 0 ? 1 : 0;
    }
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(missed->objectIndex, 2);
}

// Adds rooms 0 to 2 played in the order 2, 0, 1. Index order and play order differ on purpose: the
// room after 2 is 0, which adding one to the index would not give.
class RoomRequestTest : public InstanceCommandTest {
protected:
    void SetUp() override
    {
        InstanceCommandTest::SetUp();
        Room_Init();
        for (int32_t i = 0; i < 3; ++i) {
            Room_Add();
        }
        static const uint32_t kOrder[] = {2, 0, 1};
        Room_LoadOrder(kOrder, 3);
        Run_SetPendingRoom(ROOM_PENDING_NONE);
    }

    void TearDown() override
    {
        // The order is emptied before the rooms it refers to are freed.
        Room_LoadOrder(nullptr, 0);
        Room_Free();
        Run_SetCurrentRoomIndex(-1);
        InstanceCommandTest::TearDown();
    }
};

TEST_F(RoomRequestTest, RequestsSetThePendingCodeAndABadRoomStops)
{
    ScriptErrorCapture capture(ScriptErrorCapture::kRecord);
    Run_SetCurrentRoomIndex(Room_First());
    Command_RoomGotoNext(0);
    // Only the pending code is set and the current room stays 2, which is why the restart below
    // asks for 2 and not for 0.
    EXPECT_EQ(Run_GetPendingRoom(), 0);
    Command_RoomRestart(0);
    EXPECT_EQ(Run_GetPendingRoom(), 2);
    Command_RoomGotoPrevious(0);
    EXPECT_EQ(capture.LastError(), "Moving to previous room before the first room.");
    // Room 2 is first in the order, so there is nothing before it: the command raises an error and
    // asks the game to stop.
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_STOP);

    struct Case {
        const char* what;
        int32_t current;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*request)();
        const char* error;
    };
    const Case cases[] = {
        {"next after the last", Room_Last(), [] { Command_RoomGotoNext(0); }, "Moving to next room after the last room."},
        {"a room that does not exist", 0, [] { Command_RoomGoto(57, 0); }, "Unexisting room number: 57"},
        {"a negative room", 0, [] { Command_RoomGoto(-5, 0); }, "Unexisting room number: -5"},
    };
    for (const Case& c : cases) {
        // Without this reset the stop left by the previous case would make the check pass by
        // itself.
        Run_SetPendingRoom(ROOM_PENDING_NONE);
        Run_SetCurrentRoomIndex(c.current);
        capture.Clear();
        c.request();
        EXPECT_EQ(capture.LastError(), c.error) << c.what;
        EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_STOP) << c.what;
    }
}

TEST_F(RoomRequestTest, AfterGameEndRoomRequestsAreRefused)
{
    ConsoleCapture console(&DebugConsole);
    Command_GameEnd();
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_END_GAME);
    EXPECT_EQ(GameFile_GetGameEndCount(), -1);
    // Room 1 exists, so the refusal comes from the pending end and not from a bad number.
    Command_RoomGoto(1, 0);
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_END_GAME);
    EXPECT_NE(console.Text().find("Unable to change room when exiting the game\n"), std::string::npos);
    // A stop stays a stop.
    Run_SetPendingRoom(ROOM_PENDING_STOP);
    Command_GameEnd();
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_STOP);
    // The debugger's restart holds the end off.
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    Command_SetDebuggerRestart(true);
    Command_GameEnd();
    // Switched off at once, or later tests could not end the game either.
    Command_SetDebuggerRestart(false);
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_NONE);
    // Ending the game set this count to -1; it is put back because it outlives the fixture.
    GameFile_SetGameEndCount(0);
}

TEST_F(InstanceCommandTest, ManagedInstancesLeaveAndRejoinTheCollisionIndex)
{
    Collision_ExcludeManagedInstances();
    // Only the mask is checked: the managed bit is set by the first call and cleared by the
    // second, and no instance takes part.
    EXPECT_NE(CollisionTree_GetKeepOutMask() & INSTANCE_FLAG_MANAGED, 0u);
    Collision_IncludeManagedInstances();
    EXPECT_EQ(CollisionTree_GetKeepOutMask() & INSTANCE_FLAG_MANAGED, 0u);
}

TEST_F(InstanceCommandTest, StartValuesAndTheirRelease)
{
    Run_InitGlobals();
    // A reference to the live values, not a snapshot, so the checks after the release see what it
    // cleared.
    const RunGameValues& values = Run_GetGameValues();
    EXPECT_EQ(values.lives, -1.0);
    EXPECT_EQ(values.health, 100.0);
    EXPECT_TRUE(values.showScore);
    EXPECT_FALSE(values.showScoreAssigned);
    EXPECT_EQ(values.cursorSprite, -1);
    EXPECT_STREQ(values.captionScore, "Score: '");
    EXPECT_STREQ(values.captionLives, "Lives: ");
    EXPECT_STREQ(values.captionHealth, "Health: ");
    Run_FreeGlobals();
    // The captions are null after the release, so they must not be read as text until the values
    // are set up again.
    EXPECT_EQ(values.captionScore, nullptr);
    EXPECT_FALSE(values.showScore);
}

}  // namespace
