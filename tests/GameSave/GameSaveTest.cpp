// Saved games: a running game's round trip through a buffer and a file, the queued load, refused and damaged saves.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Builtins/GameControlBuiltins.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Script.h"
#include "Files/GameSave/GameSave.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/IO/VirtualKeys.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunRooms.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/TraversalArea.h"

namespace {

constexpr int32_t kSlots = 3;  // rooms 0 and 2 live, slot 1 empty
constexpr int32_t kObjectA = 0;
constexpr int32_t kObjectB = 1;

// Three decimals make float and double fields compare as the same kind of text: 15.5f prints as
// "15.500". A difference below about 0.0005 does not show.
std::string Fixed(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Everything a load must restore, as text so a difference shows where it is.
std::string DescribeInstances(const CRoomInstanceList& list, int32_t hp)
{
    // The stored count is printed beside the instances found by walking the links, so a list whose
    // count and links disagree gives a different text.
    std::string text = std::to_string(list.count) + "[";
    for (CInstance* i = list.first; i != nullptr; i = i->next) {
        // An instance without the variable prints "-", not 0.000, so a lost variable can be told
        // from one restored as zero.
        RValue* value = i->FindVar(hp);
        text += std::to_string(i->id) + ":" + std::to_string(i->objectIndex) + "@" + Fixed(i->x) + "," + Fixed(i->y) +
                " hp=" + (value != nullptr ? Fixed(RValue_ToReal(value)) : "-") +
                (i->HasFlag(INSTANCE_FLAG_DEACTIVATED) ? " off" : "") + " ";
    }
    return text + "]";
}

std::string DescribeRoom(const CRoom* room, int32_t hp)
{
    // An empty slot has its own text, so a load that fills it, or that loses a room, changes the
    // description.
    if (room == nullptr) {
        return "empty";
    }
    // The caption may be null, and a std::string must not be built from a null pointer, so
    // "(none)" stands in for it.
    std::string text = std::string(room->caption != nullptr ? room->caption : "(none)") + " " +
                       std::to_string(room->width) + "x" + std::to_string(room->height) + " speed " +
                       std::to_string(room->speed) + (room->persistent ? " persistent" : "") +
                       (room->viewsEnabled ? " views" : "");
    const RoomView& v = *room->views[0];
    text += " view0 " + std::to_string(v.visible) + " " + Fixed(v.x) + "," + Fixed(v.y) + " " + Fixed(v.width) + "x" +
            Fixed(v.height) + " port " + std::to_string(v.portX) + "," + std::to_string(v.portWidth) + " angle " +
            Fixed(v.angle) + " follow " + std::to_string(v.followedObject);
    return text + " active " + DescribeInstances(room->activeInstances, hp) + " inactive " +
           DescribeInstances(room->inactiveInstances, hp);
}

// The tests share one scheme: BuildGame makes a known game, Describe turns it into text,
// SaveToTable writes it to a buffer, Disturb changes it, and a load is judged by comparing
// Describe again. SetUp and TearDown put the program-wide state in order around each test, since
// rooms, globals, cameras, keys and buffers outlive a fixture.
class GameSaveTest : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        Object_Init();
        for (int32_t index : {kObjectA, kObjectB}) {
            auto* object = new CObject(index);
            object->SetName(index == kObjectA ? "obj_a" : "obj_b");
            Object_AddDefinition(object);
        }
        Run_ClearDeferredLists();
        Run_ResetGameState();
        Variable_SetGameCounts(2, 0);
        Variable_Global_Init();
        // The previous global object is kept aside and put back in TearDown. The replacement is
        // made a GC root because the collector would otherwise be free to take it during a test.
        m_savedGlobal = g_pGlobalObject;
        g_pGlobalObject = KVObjectBase_Create(16, KIND_UNSET, OBJECT_KIND_STRUCT);
        GC_AddRoot(g_pGlobalObject);
        m_level = Code_Variable_FindOrAdd(nullptr, "save_level");
        m_name = Code_Variable_FindOrAdd(nullptr, "save_name");
        m_hp = Code_Variable_FindOrAdd(nullptr, "save_hp");
        // Instance ids start from the same base in each test, so the ids and the last id that
        // Describe prints do not depend on which tests ran before.
        Room_SetLastInstanceId(INSTANCE_ID_BASE);
    }

    void TearDown() override
    {
        // A test may end with a load still queued. Dropping it here keeps it from refusing or
        // replacing the first load of the next test.
        GameSave_Reset();
        Run_SetCurrentRoom(nullptr);
        Run_SetCurrentRoomIndex(-1);
        Run_SetPendingRoom(ROOM_PENDING_NONE);
        Run_ResetGameState();
        Run_ClearDeferredLists();
        CollisionTree_ResetState();
        Object_Free();
        // The root is removed while g_pGlobalObject still names the test's object. Restoring the
        // saved pointer first would unroot the wrong object and leave this one rooted.
        GC_RemoveRoot(g_pGlobalObject);
        g_pGlobalObject = m_savedGlobal;
        Variable_Global_Release();
        Variable_SetGameCounts(0, 0);
        g_CameraManager.Clear();
        VirtualKey_ClearAll();
        Buffer_ResetForTest();
        FileAreaTest::TearDown();
    }

    // The hp value goes in under m_hp, the id DescribeInstances looks up, so each instance carries
    // a script variable through the save as well as its built-in fields.
    CInstance* AddInstance(CRoom* room, float x, float y, int32_t object, double hp)
    {
        CInstance* instance = room->AddNewInstance(x, y, object);
        instance->AddRealById(m_hp, hp);
        return instance;
    }

    // Two live rooms (the first current, with a deactivated instance and a view) and an empty slot,
    // globals, the run state, a camera and a virtual key.
    void BuildGame()
    {
        // Slot 1 gets no room below. Describe prints it as "empty", and DamagedSaveTest names it
        // as the current room to get a refusal.
        cOwningArrayDelete<CRoom*>& live = Run_GetLiveRooms();
        live.SetLength(kSlots);
        auto* first = new CRoom();
        live[0] = first;
        first->caption = String_Duplicate("First room");
        first->width = 800;
        first->persistent = true;
        first->viewsEnabled = true;
        // The position, size and port fields get values that differ from one another, so two
        // fields saved and read in a different order show up in the text.
        RoomView& view = *first->views[0];
        view.visible = true;
        view.x = 12.0f;
        view.y = 34.0f;
        view.width = 320.0f;
        view.height = 240.0f;
        view.portX = 5;
        view.portWidth = 640;
        view.angle = 15.5f;
        view.followedObject = kObjectB;
        Run_SetCurrentRoom(first);
        Run_SetCurrentRoomIndex(0);
        AddInstance(first, 10, 20, kObjectA, 3);
        AddInstance(first, 30, 40, kObjectB, 4);
        CInstance* asleep = AddInstance(first, 50, 60, kObjectA, 5);
        // Setting the flag does not move the instance by itself. UpdateActivation below takes it
        // to the inactive list, where Describe prints it with "off".
        asleep->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
        first->UpdateActivation();
        auto* other = new CRoom();
        live[2] = other;
        other->speed = 45;
        other->persistent = true;
        // This room is not the current one, and its instance is built by hand instead of through
        // AddNewInstance. It therefore takes its id from the room counter here and is rooted here
        // before it joins the list.
        CInstance* away = new CInstance(70, 80, Room_NextInstanceId(), kObjectB, false);
        GC_AddRoot(away);
        other->activeInstances.Append(away);

        g_pGlobalObject->AddRealById(m_level, 7);
        g_pGlobalObject->AddStringById(m_name, "hero");
        // The run values are set to something other than zero, so a field the load leaves out
        // cannot match by accident with a cleared one.
        RunGameValues& v = Run_GetGameValues();
        v.gameId = 4242;
        v.score = 1234;
        v.lives = 3;
        v.health = 55.5;
        v.showLives = true;
        Run_SetCaption(&v.captionScore, "Points: ");
        v.cursorSprite = 2;
        v.transitionKind = 1;
        Run_SetDrawCounter(99);
        Run_SetDrawEventsEnabled(false);
        // Describe looks this camera up as camera 0, which relies on the camera table being empty
        // when the test begins; TearDown clears it.
        g_CameraManager.CreateCamera()->SetViewWidth(256.0f);
        VirtualKeyRecord& key = VirtualKey_GetTable().records[3];
        key.flags = 1;
        key.left = 8;
        key.keyCode = 65;
    }

    // Equal texts serve as proof both that a load restored the game and that a refused load left
    // it alone. State that is not printed here, such as layers or a view's camera id, needs its
    // own check in a test.
    std::string Describe() const
    {
        const RunGameValues& v = Run_GetGameValues();
        std::string text = "game " + std::to_string(v.gameId) + " room " + std::to_string(Run_GetCurrentRoomIndex()) +
                           " score " + Fixed(v.score) + " lives " + Fixed(v.lives) + " health " + Fixed(v.health) +
                           " showLives " + std::to_string(v.showLives) + " caption " +
                           (v.captionScore != nullptr ? v.captionScore : "(none)") + " cursor " +
                           std::to_string(v.cursorSprite) + " transition " + std::to_string(v.transitionKind) +
                           " drawn " + std::to_string(Run_GetDrawCounter()) + " drawEvents " +
                           std::to_string(Run_GetDrawEventsEnabled()) + " lastId " +
                           std::to_string(Room_GetLastInstanceId()) + "\n";
        RValue* level = g_pGlobalObject->FindVar(m_level);
        // The kind is checked before the text is read, so a global that came back with another
        // type prints "-" and fails the comparison.
        RValue* name = g_pGlobalObject->FindVar(m_name);
        text += "globals " + (level != nullptr ? Fixed(RValue_ToReal(level)) : "-") + " " +
                (name != nullptr && name->Kind() == KIND_STRING ? RValue_StringText(name) : "-") + "\n";
        CCamera* camera = g_CameraManager.GetCamera(0);
        text += "camera " + (camera != nullptr ? Fixed(camera->GetViewWidth()) : "-") + " key " +
                std::to_string(VirtualKey_GetTable().records[3].keyCode) + "\n";
        cOwningArrayDelete<CRoom*>& live = Run_GetLiveRooms();
        // The slot number is part of the text, so a room restored into the wrong slot is noticed
        // even when its contents are right.
        for (uint64_t i = 0; i < live.GetLength(); ++i) {
            text += std::to_string(i) + ": " + DescribeRoom(live[i], m_hp) + "\n";
        }
        return text;
    }

    // Changes every part of the state a save holds.
    void Disturb()
    {
        // BuildGame must have run: the current room, its first active instance and the room in
        // slot 2 are used without a null check.
        RunGameValues& v = Run_GetGameValues();
        v.score = 1;
        v.health = 2;
        Run_SetCaption(&v.captionScore, nullptr);
        Run_SetDrawCounter(1000);
        g_pGlobalObject->AddRealById(m_level, 99);
        CRoom* current = Run_CurrentRoom;
        current->activeInstances.first->x = 999.0f;
        // An instance the save does not know: the load has to drop it, not merely overwrite the
        // instances it has data for.
        AddInstance(current, 1, 1, kObjectA, 0);
        current->views[0]->angle = 0.0f;
        g_CameraManager.Clear();
        VirtualKey_ClearAll();
        // Describe reads only the key code of this record, so it is zeroed directly, whatever
        // VirtualKey_ClearAll leaves in that field.
        VirtualKey_GetTable().records[3].keyCode = 0;
        Run_GetLiveRooms()[2]->speed = 1;
    }

    // The stream of the current game in a new table buffer; its index.
    int32_t SaveToTable()
    {
        // 64 bytes is only the starting size; buffer_grow lets the stream outgrow it.
        const int32_t index = Buffer_Create(64, buffer_grow, 1);
        // This is an EXPECT because GoogleTest's ASSERT macros return without a value and cannot
        // be used in a function returning int32_t. After a failure the index is still returned and
        // the test goes on.
        EXPECT_TRUE(GameSave_SaveBuffer(index));
        return index;
    }

    KVObjectBase* m_savedGlobal = nullptr;
    int32_t m_level = -1;
    int32_t m_name = -1;
    int32_t m_hp = -1;
};

TEST_F(GameSaveTest, ABufferLoadBringsTheWholeGameBackAtTheNextFrameStart)
{
    BuildGame();
    const std::string saved = Describe();
    const int32_t index = SaveToTable();
    Disturb();
    // If Disturb had changed nothing that Describe prints, the later comparison with the saved
    // text would pass without any load.
    ASSERT_NE(Describe(), saved);
    // The load reads from the start whatever the buffer's position.
    Buffer_Get(index)->Seek(BUFFER_SEEK_START, 17);
    const std::string disturbed = Describe();
    // Loading has two steps: this call only queues the buffer, and GameSave_ProcessPendingLoad
    // does the restoring. The text is compared after each step to tell them apart.
    ASSERT_TRUE(GameSave_LoadBuffer(index));
    EXPECT_EQ(Describe(), disturbed) << "nothing happens before the frame starts";
    ASSERT_TRUE(GameSave_ProcessPendingLoad());
    EXPECT_EQ(Describe(), saved);
    // The queued load is used up by the first call, so a second call has nothing to do and returns
    // false instead of loading again.
    EXPECT_FALSE(GameSave_ProcessPendingLoad());

    // Restored instances of the current room are found by id and belong to their objects' lists;
    // the deactivated one stays out of them.
    CRoom* room = Run_CurrentRoom;
    // The current room pointer and the room table must agree after the load: both have to name the
    // restored room in slot 0.
    ASSERT_EQ(room, Run_GetLiveRooms()[0]);
    for (CInstance* i = room->activeInstances.first; i != nullptr; i = i->next) {
        EXPECT_EQ(Script_FindInstance(i->id), i);
        EXPECT_EQ(i->object, Object_Find(i->objectIndex));
    }
    CInstance* asleep = room->inactiveInstances.first;
    ASSERT_NE(asleep, nullptr);
    EXPECT_TRUE(asleep->HasFlag(INSTANCE_FLAG_ACTIVATION_LISTED));
    // Instances of other rooms stay out of the id table.
    EXPECT_EQ(Script_FindInstance(Run_GetLiveRooms()[2]->activeInstances.first->id), nullptr);
    // The views' cameras were replaced with the camera table.
    EXPECT_EQ(room->views[0]->cameraId, -1);
}

// A damaged save can give two instances of the current room one id: each is entered in the id table
// once, so none of its entries outlives it when the game ends (a later lookup of the id would hand
// out the deleted instance).
TEST_F(GameSaveTest, InstancesSharingAnIdAreEnteredOnceAndLeaveNoEntryBehind)
{
    // The count is taken before BuildGame adds instances, so the last check asks for exactly the
    // entries that were there before the game existed.
    const int32_t empty = InstanceIdTable_Count();
    BuildGame();
    CInstance* first = Run_CurrentRoom->activeInstances.first;
    CInstance* twin = first->next;
    ASSERT_NE(twin, nullptr);
    // The order matters because the table is searched by id: the entry goes out under the old id,
    // then the id changes, then the instance is entered under the shared one. Changing the id
    // first would leave an entry filed under an id its instance no longer has.
    InstanceIdTable_RemoveInstance(twin);
    twin->id = first->id;
    InstanceIdTable_Add(twin);
    const int32_t index = SaveToTable();
    ASSERT_TRUE(GameSave_LoadBuffer(index));
    ASSERT_TRUE(GameSave_ProcessPendingLoad());
    int32_t sharing = 0;
    for (CInstance* i = Run_CurrentRoom->activeInstances.first; i != nullptr; i = i->next) {
        EXPECT_TRUE(InstanceIdTable_Holds(i));
        sharing += i->id == first->id ? 1 : 0;
    }
    // Both instances must come back with the shared id; dropping or renumbering one would give 1.
    EXPECT_EQ(sharing, 2);
    // The current room pointer is cleared before the rooms go, so it is not left naming a deleted
    // room.
    Run_SetCurrentRoom(nullptr);
    Run_GetLiveRooms().Clear();
    EXPECT_EQ(InstanceIdTable_Count(), empty);
}

TEST_F(GameSaveTest, ASecondQueuedLoadIsRefusedAndAGoneBufferLoadsNothing)
{
    BuildGame();
    const int32_t index = SaveToTable();
    ConsoleCapture console(&ErrorConsole);
    // No buffer has been made at this index. The refusal must also leave nothing queued, or the
    // valid load below would itself be refused.
    EXPECT_FALSE(GameSave_LoadBuffer(index + 5));
    EXPECT_TRUE(console.Contains("WARNING: No buffer available for " + std::to_string(index + 5) + "\n"));
    EXPECT_FALSE(GameSave_HasPendingLoad());
    ASSERT_TRUE(GameSave_LoadBuffer(index));
    // Even the same buffer is refused while a load is waiting; the first request stays queued.
    EXPECT_FALSE(GameSave_LoadBuffer(index));
    EXPECT_TRUE(console.Contains("WARNING: Load game being ignored due to load game already queued\n"));

    // A buffer deleted (and its slot reused) before the frame is not read.
    Disturb();
    const std::string disturbed = Describe();
    Buffer_Delete(index);
    const int32_t reused = Buffer_Create(16, buffer_grow, 1);
    // The new buffer has the same number as the deleted one, so the index alone cannot tell them
    // apart. The pending load must notice that its own buffer is gone and not read the 16-byte
    // newcomer.
    ASSERT_EQ(reused, index);
    console.Clear();
    EXPECT_FALSE(GameSave_ProcessPendingLoad());
    EXPECT_TRUE(console.Contains("WARNING: No buffer available for " + std::to_string(index) + "\n"));
    EXPECT_EQ(Describe(), disturbed);
}

TEST_F(GameSaveTest, AFileSaveLoadsBackAndMissingFilesAreReported)
{
    BuildGame();
    const std::string saved = Describe();
    ASSERT_TRUE(GameSave_SaveFile("slot1.sav"));
    EXPECT_TRUE(LoadSave_SaveFileExists("slot1.sav"));
    Disturb();
    ConsoleCapture console(&ErrorConsole);
    GameSave_LoadFile("slot1.sav");
    GameSave_LoadFile("slot1.sav");  // refused: one load at a time, nothing left behind
    EXPECT_TRUE(console.Contains("WARNING: Load game being ignored due to load game already queued\n"));
    ASSERT_TRUE(GameSave_ProcessPendingLoad());
    EXPECT_EQ(Describe(), saved);
    EXPECT_FALSE(GameSave_HasPendingLoad());

    console.Clear();
    // The queue is empty at this point, so the warning can only come from the missing file and not
    // from a load already waiting.
    GameSave_LoadFile("nowhere.sav");
    EXPECT_TRUE(console.Contains("WARNING: Game load failed,  not found\n"));
    GameSave_LoadFile(nullptr);
    EXPECT_TRUE(console.Contains("WARNING: Game load failed, null filename passed\n"));
    EXPECT_FALSE(GameSave_HasPendingLoad());

    // Room code -300 loads the pending name.
    Disturb();
    GameSave_SetPendingLoadName("slot1.sav");
    // The stored name is only turned into a queued load here; as with the other ways in, the game
    // changes when the pending load is processed.
    GameSave_LoadPendingSave();
    ASSERT_TRUE(GameSave_ProcessPendingLoad());
    EXPECT_EQ(Describe(), saved);
}

TEST_F(GameSaveTest, TheGameFamilysRowsSaveAndLoadARealFile)
{
    BuildGame();
    const std::string saved = Describe();
    const auto call = [](BuiltinFunction function, const char* name) {
        RValue arg = RValue_MakeUndefined();
        RValue_SetString(&arg, name);
        // The result starts as undefined, so the check for KIND_UNDEFINED below shows that the
        // builtin put no other kind of value in it.
        RValue result = RValue_MakeUndefined();
        function(result, nullptr, nullptr, 1, &arg);
        RValue_Free(&arg);
        return result;
    };
    EXPECT_EQ(call(&F_GameSave, "row.sav").Kind(), KIND_UNDEFINED) << "no result";
    EXPECT_TRUE(LoadSave_SaveFileExists("row.sav"));
    Disturb();
    call(&F_GameLoad, "row.sav");
    EXPECT_TRUE(GameSave_HasPendingLoad()) << "queued for the frame's safe point";
    ASSERT_TRUE(GameSave_ProcessPendingLoad());
    EXPECT_EQ(Describe(), saved);
}

TEST_F(GameSaveTest, NamesOutsideTheSaveAreaAreRefused)
{
    BuildGame();
    ConsoleCapture console(&ErrorConsole);
    // The name is made of plain letters with no folder parts, so its length of 1500 is what the
    // refusal has to rest on.
    EXPECT_FALSE(GameSave_SaveFile(std::string(1500, 'a').c_str()));
    EXPECT_FALSE(GameSave_SaveFile(nullptr));
    EXPECT_TRUE(console.Contains("ERROR: Game save failed"));
}

// game_save and game_load driven with every way out of the save area and the bundle, with the save
// folder missing and present: a load that queued read the planted save.
TEST_F(GameSaveTest, SavesAndLoadsStayInTheSaveAreaAndTheBundle)
{
    BuildGame();
    ConsoleCapture console(&ErrorConsole);
    // The bytes of a genuine save are planted for the load probe, so a load that reaches a planted
    // file finds content it can accept.
    ASSERT_TRUE(GameSave_SaveFile("real.sav"));
    const std::string saved = ScratchFolder::ReadFile(m_save / "real.sav");
    ASSERT_FALSE(saved.empty());
    const auto call = [](BuiltinFunction function, const std::string& name) {
        RValue arg = RValue_MakeUndefined();
        RValue_SetString(&arg, name.c_str());
        RValue result = RValue_MakeUndefined();
        function(result, nullptr, nullptr, 1, &arg);
        RValue_Free(&arg);
        RValue_Free(&result);
    };
    TraversalProbe_Run({"game_save", ".sav", "", false, [&](TraversalArea&, const std::string& name) {
                            // A save gives the script no data back, so this probe reports Nothing
                            // for each name.
                            call(&F_GameSave, name);
                            return ProbeResult::Nothing;
                        }});
    TraversalProbe_Run({"game_load", ".sav", saved, false, [&](TraversalArea&, const std::string& name) {
                            call(&F_GameLoad, name);
                            // The queue state is read before GameSave_Reset clears it. The reset
                            // is needed for the next name: a load left waiting would make
                            // HasPendingLoad true again whatever that name led to.
                            const bool queued = GameSave_HasPendingLoad();
                            GameSave_Reset();
                            return queued ? ProbeResult::Read : ProbeResult::Nothing;
                        }});
}

TEST_F(GameSaveTest, InstancesOnUILayersSurviveALoad)
{
    BuildGame();
    const int32_t index = SaveToTable();
    // The instance is added after the stream was written, so the save knows nothing of it. It can
    // only be there afterwards if the load carries the live instance over.
    CInstance* ui = AddInstance(Run_CurrentRoom, 5, 5, kObjectA, 1);
    ui->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    ASSERT_TRUE(GameSave_LoadBuffer(index));
    ASSERT_TRUE(GameSave_ProcessPendingLoad());
    bool found = false;
    for (CInstance* i = Run_CurrentRoom->activeInstances.first; i != nullptr; i = i->next) {
        // The comparison is by pointer: the very same instance must remain in the list, not a copy
        // with the same id.
        found = found || i == ui;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(Script_FindInstance(ui->id), ui);
}

TEST_F(GameSaveTest, LayersComeBackBuiltInTheCurrentRoomAndUnbuiltElsewhere)
{
    BuildGame();
    CRoom* current = Run_CurrentRoom;
    CLayer* scenery = Layer_Create(current, 50, "scenery", LAYER_KIND_ROOM);
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    sprite->spriteIndex = 3;
    Layer_AddElement(current, scenery, sprite, true);
    CRoom* away = Run_GetLiveRooms()[2];
    Layer_AddElement(away, Layer_Create(away, 5, "far", LAYER_KIND_ROOM), Layer_NewTileElement(), false);
    // The id is copied now because the layer itself is destroyed before the load, and the restored
    // layer must have the same id.
    const int32_t sceneryId = scenery->id;
    const int32_t index = SaveToTable();
    // With the live layer gone, finding "scenery" after the load proves that it came from the
    // stream.
    Layer_Destroy(current, sceneryId);
    ASSERT_TRUE(GameSave_LoadBuffer(index));
    ASSERT_TRUE(GameSave_ProcessPendingLoad());

    const CLayer* back = Layer_FindByName(Run_CurrentRoom, "scenery");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, sceneryId);
    // The cast below relies on the one restored element being the sprite element added above.
    ASSERT_EQ(back->elements.count, 1);
    const auto* element = static_cast<const CLayerSpriteElement*>(back->elements.first);
    EXPECT_EQ(element->spriteIndex, 3);
    EXPECT_EQ(element->runtimeBuilt, 1) << "built once the room is current";
    const CLayer* far = Layer_FindByName(Run_GetLiveRooms()[2], "far");
    ASSERT_NE(far, nullptr);
    // The room in slot 2 is not current, so its element is restored as data and stays unbuilt.
    EXPECT_EQ(far->elements.first->runtimeBuilt, 0);
    for (CInstance* i = Run_CurrentRoom->activeInstances.first; i != nullptr; i = i->next) {
        EXPECT_TRUE(i->HasFlag(INSTANCE_FLAG_ON_LAYER)) << "every instance of the current room is on a layer";
    }
}

TEST_F(GameSaveTest, ARoomWithPhysicsRefusesToBeSaved)
{
    BuildGame();
    // The physics world belongs to the room in slot 2, not to the current one, so the refusal has
    // to consider rooms beyond the one being played.
    Run_GetLiveRooms()[2]->CreatePhysicsWorld(30);
    const int32_t index = Buffer_Create(64, buffer_grow, 1);
    ScriptErrorCapture errors;
    EXPECT_FALSE(GameSave_SaveBuffer(index));
    EXPECT_EQ(errors.LastError(), "ERROR: game_save unavailable for rooms using physics");
    EXPECT_FALSE(GameSave_SaveFile("physics.sav"));
    // The refusal must come without leaving a file behind, since an incomplete one would look like
    // a save to later calls.
    EXPECT_FALSE(LoadSave_SaveFileExists("physics.sav"));
}

// The collected instances that name an object definition.
std::set<const CInstance*> BoundInstances()
{
    std::set<const CInstance*> bound;
    // The registry is walked instead of the room lists because instances dropped by a failed load
    // are in no room but may still await the collector. Slots can be empty, hence the null check,
    // and the kind is checked before the cast to CInstance.
    for (int32_t slot = 0; slot < g_GCRegistry.capacity; ++slot) {
        const KVObjectBase* object = g_GCRegistry.objects[slot];
        if (object != nullptr && object->kind == OBJECT_KIND_INSTANCE &&
            static_cast<const CInstance*>(object)->object != nullptr) {
            bound.insert(static_cast<const CInstance*>(object));
        }
    }
    return bound;
}

// Damaged streams: every cut, and hostile values at known places, fail with a message and change nothing.
class DamagedSaveTest : public GameSaveTest {
protected:
    void SetUp() override
    {
        GameSaveTest::SetUp();
        BuildGame();
        Buffer_Standard buffer(64, buffer_grow, 1);
        // The parts before the rooms are written once just to learn where the rooms begin. This
        // depends on GameSave_WriteStream writing header, globals and cameras in this same order;
        // a part added before the rooms there must be added here too.
        GameSave_WriteHeader(&buffer);
        Variable_SaveGlobals(&buffer);
        g_CameraManager.Serialise(&buffer);
        m_roomsOffset = buffer.position;
        // The trial parts are overwritten from the start by the full stream, so they do not end up
        // in front of it.
        buffer.Seek(BUFFER_SEEK_START, 0);
        ASSERT_TRUE(GameSave_WriteStream(&buffer));
        // The position after writing is the length of the stream. The buffer may have grown beyond
        // it, and those spare bytes must not count as part of the save.
        m_stream.assign(buffer.data, buffer.data + buffer.position);
        // The game is moved away from the saved state before any damaged load, so a load that
        // restored even some of the printed values would differ from m_disturbed.
        Disturb();
        m_disturbed = Describe();
    }

    // Loads the bytes as a game buffer; the load must fail and leave the game as it was.
    void ExpectRefused(const std::vector<uint8_t>& bytes, const std::string& what)
    {
        // The extra byte keeps the allocation from being zero bytes long for the cut at length 0.
        // The buffer is still given the exact size, so a read past the cut is a read past its end.
        void* copy = MEMORY_ALLOC(bytes.size() + 1);
        std::memcpy(copy, bytes.data(), bytes.size());
        const int32_t index = Buffer_CreateFromMemory(copy, static_cast<int32_t>(bytes.size()), true, buffer_fixed, 1);
        ConsoleCapture console(&ErrorConsole);
        const VMMessageHandler before = VM_GetErrorHandler();
        // The set is taken before the load and compared afterwards, so instances that were already
        // bound to an object do not count against it.
        const std::set<const CInstance*> bound = BoundInstances();
        // Queuing succeeds even for damaged bytes, since the stream is only examined when the
        // pending load is processed.
        ASSERT_TRUE(GameSave_LoadBuffer(index)) << what;
        EXPECT_FALSE(GameSave_ProcessPendingLoad()) << what;
        EXPECT_TRUE(console.Contains("ERROR: Game load failed: ")) << what;
        EXPECT_EQ(Describe(), m_disturbed) << what;
        // The staging's error hook never outlives the load.
        EXPECT_EQ(VM_GetErrorHandler(), before) << what;
        // The instances it read go to the collector naming no object: no object list holds them, and
        // the definition they named may be freed before they are (their release walked its lists).
        EXPECT_EQ(BoundInstances(), bound) << what;
        // The helper runs once for each cut, so its buffer is given back each time instead of
        // filling the table.
        Buffer_Delete(index);
    }

    // Four bytes are replaced in a copy, in the machine's own byte order. The offset must leave
    // room for all four, which is not checked here.
    std::vector<uint8_t> With(uint32_t offset, int32_t value) const
    {
        std::vector<uint8_t> bytes = m_stream;
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    }

    std::vector<uint8_t> m_stream;
    std::string m_disturbed;
    uint32_t m_roomsOffset = 0;
};

TEST_F(DamagedSaveTest, EveryCutStreamFailsAndChangesNothing)
{
    // The lengths run from 0 to one byte short of the whole stream; the full length is left out
    // because it is a valid save.
    for (size_t length = 0; length < m_stream.size(); ++length) {
        ExpectRefused(std::vector<uint8_t>(m_stream.begin(), m_stream.begin() + static_cast<std::ptrdiff_t>(length)),
                      "cut at " + std::to_string(length));
        // A failed ASSERT inside ExpectRefused only leaves that function, so the loop has to stop
        // itself or it would repeat the failure for each remaining length.
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_F(DamagedSaveTest, HostileValuesFailAndChangeNothing)
{
    // Offsets of the run state: mark at 0, room at 8.
    struct Case {
        const char* what;
        uint32_t offset;
        int32_t value;
    };
    // Each case spoils one value of an otherwise valid stream. With kSlots at 3 the room indexes
    // are 0 to 2, so 3 is the first one past the table, while 1 lies inside it but has no room.
    const Case cases[] = {
        {"a wrong mark", 0, 853},
        {"a room past the table", 8, kSlots},
        {"a negative room", 8, -1},
        {"the empty slot as the room", 8, 1},
    };
    for (const Case& c : cases) {
        ExpectRefused(With(c.offset, c.value), c.what);
    }
    // The first value of the rooms part is replaced by the largest int32_t, and below by -3, which
    // would read as 4294967293 if taken as unsigned. Both have to be refused with the live rooms
    // untouched.
    ExpectRefused(With(m_roomsOffset, 0x7FFFFFFF), "a huge slot count");
    ExpectRefused(With(m_roomsOffset, -3), "a negative slot count");
}

}  // namespace
