// Rollback test games: the data file of objects and rooms, and their run in this process.
#include "RollbackGame.h"

#include "Files/BuiltinVariables/BuiltinVariableTable.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Code/VM/VMTestReset.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/AssetModel/Path/CPath.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/InstanceTestSupport.h"
#include "RunTestClock.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/InputRecords.h"
#include "multiplayer/RollbackState.h"

#include <cmath>
#include <limits>

namespace {

// The highest event type a handler of the test games uses (draw).
constexpr size_t kEventTypes = 9;
// Both layer variants built below share this id; only the layer's name differs between them.
constexpr int32_t kInstancesLayerId = 1;

// The player's step: pos += right - left + irandom(3) from its own input; the input struct is let
// go again so the state keeps only numbers.
const char* const kPlayerStep = R"(
    call.i @rollback_get_input 0
    pop.v.v self @inp
    push.v self @inp
    push.i.i -9
    push.v stack @right
    push.v self @inp
    push.i.i -9
    push.v stack @left
    sub.v.v
    push.i.i 3
    conv.i.v
    call.i @irandom 1
    add.v.v
    push.v self @pos
    add.v.v
    pop.v.v self @pos
    push.i.i 0
    pop.v.i self @inp
    exit.i
)";
// The step handler reads pos before it writes it, so pos must already hold a number when the first
// step runs.
const char* const kPlayerCreate = R"(
    push.i.i 0
    pop.v.i self @pos
    exit.i
)";

std::string NumberText(double value)
{
    // Whole numbers strictly between -30000 and 30000 take the integer form: 3 becomes push.i.i 3
    // and then conv.i.v. The magnitude test also keeps the cast to int32_t in range, and NaN and
    // infinity both fail the condition.
    if (value == std::floor(value) && std::fabs(value) < 30000.0) {
        return "push.i.i " + std::to_string(static_cast<int32_t>(value)) + "\nconv.i.v\n";
    }
    return "push.d " + std::to_string(value) + "\n";
}

}  // namespace

// Static because the mismatch handler is a plain function that is given no run object. Each
// constructor sets it back to zero, so read the count before another run is built.
int32_t RollbackGameRun::s_mismatches = 0;

// Returned by value, so a test can add or replace handlers on its copy before passing it to
// RollbackGame_Build.
GameObjectSpec RollbackGame_Player()
{
    GameObjectSpec player;
    player.name = "obj_player";
    player.managed = true;
    player.events[kCreateEvent] = kPlayerCreate;
    player.events[kStepEvent] = kPlayerStep;
    return player;
}

std::string RollbackGame_Call(const std::string& name, const std::vector<double>& args)
{
    std::string text;
    // Arguments are pushed last to first, which leaves the first one on top of the stack for the
    // call. For name f and arguments 1, 2 the text pushes 2, then 1, then runs call.i @f 2; the
    // closing popz.v leaves the stack as it was.
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        text += NumberText(*it);
    }
    return text + "call.i @" + name + " " + std::to_string(args.size()) + "\npopz.v\n";
}

std::vector<uint8_t> RollbackGame_Build(const std::vector<GameObjectSpec>& objects,
                                        const std::vector<GameRoomSpec>& rooms)
{
    DataFileWriter writer;
    DataFileHeader header;
    int32_t placedCount = 0;
    // The placed instances are counted before anything is written, because the header goes first
    // and must already carry the last instance id.
    for (size_t r = 0; r < rooms.size(); ++r) {
        header.roomOrder.push_back(static_cast<uint32_t>(r));
        placedCount += static_cast<int32_t>(rooms[r].placed.size());
    }
    header.gameSpeed = 60.0f;
    // Has to agree with the ids handed out from nextId below: rooms placing 2 and 1 objects use
    // INSTANCE_ID_BASE + 1 to + 3, and the header stores + 3.
    header.lastInstanceId = static_cast<uint32_t>(INSTANCE_ID_BASE + placedCount);
    writer.AddHeader(header);

    std::vector<DataFileCode> codes;
    std::vector<DataFileObject> records;
    for (const GameObjectSpec& object : objects) {
        DataFileObject record;
        record.name = object.name;
        record.managed = object.managed;
        // One handler list for each event type from 0 to 8. The type is used directly as an index
        // into these lists, so an event key's type must stay in that range.
        record.events.resize(kEventTypes);
        for (const auto& [key, text] : object.events) {
            const std::string name = "tdl_Object_" + object.name + "_" + std::to_string(key.first) + "_" +
                                     std::to_string(key.second);
            // The code index is the size of codes before the push below, so the two statements
            // must keep this order. With the player as first object, its create and step handlers
            // get 0 and 1, and the next object's first handler gets 2.
            record.events[static_cast<size_t>(key.first)].push_back(
                DataFileEvent{key.second, static_cast<int32_t>(codes.size())});
            codes.push_back(Asm_DataFileCode(name.c_str(), text));
        }
        records.push_back(record);
    }
    writer.SetCode(codes, true);
    writer.AddObjects(records, header.version);

    std::vector<DataFileRoom> roomRecords;
    // Ids run on from room to room instead of starting again, so an instance id is unique in the
    // whole game.
    int32_t nextId = INSTANCE_ID_BASE + 1;
    for (const GameRoomSpec& spec : rooms) {
        DataFileRoom room;
        room.name = spec.name;
        DataFileLayer layer = DataFile_Layer("Instances", kInstancesLayerId, 2, 0);
        for (int32_t objectIndex : spec.placed) {
            DataFileRoomInstance instance;
            instance.id = nextId++;
            // An index into the objects argument, since the object records are written in that
            // same order.
            instance.objectIndex = objectIndex;
            room.instances.push_back(instance);
            room.creationOrder.push_back(instance.id);
            // The same id goes into the room's instances, its creation order and its layer; keep
            // the three in step when changing how instances are placed.
            layer.instanceIds.push_back(instance.id);
        }
        if (spec.instancesLayer) {
            room.layers.push_back(layer);
        } else {
            // The instances still sit on a layer, but the room then has none named "Instances".
            layer.name = "Elsewhere";
            room.layers.push_back(layer);
        }
        roomRecords.push_back(room);
    }
    writer.AddRooms(roomRecords);
    writer.AddCode();
    writer.AddVariables(0, 0, 0);
    writer.AddFunctions();
    return writer.Finish();
}

RollbackGameRun::RollbackGameRun(bool countMismatches)
{
    if (countMismatches) {
        m_mismatch.emplace(&SyncTest_SetMismatchHandler, &RollbackGameRun::CountMismatch);
    }
    s_mismatches = 0;
    TestBuiltins_Get();
    Sprite_Init();
    Path_Init();
    // The games call built-ins of many families: the program's whole registry (and the probes again).
    Function_FreeAll();
    InitTDLFunctions();
    DispatchTest_Install();
    VM_ResetRunStateForTests();
    Event_SetCurrent(CurrentEvent{});
    Event_ResetDispatch();
    Variable_BuiltIn_Init();
    RunTest_ResetAll();
    Run_ResetForTests();
    RoomServiceHooks rooms;
    // Only this hook is set; the others keep the defaults of RoomServiceHooks, and the destructor
    // installs a default struct again.
    rooms.managedObjectLocked = &Rollback_ManagedObjectLocked;
    Room_SetServiceHooks(rooms);
    Run_SetCurrentRoom(nullptr);
    // Together with the null room and no pending change, this keeps a room left by an earlier run
    // from leaking into this one.
    Run_SetCurrentRoomIndex(-1);
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    Rollback_ResetStateForTests();
    RollbackInput_ResetDefinitionsForTests();
    RollbackInput_ResetRecordsForTests();
}

RollbackGameRun::~RollbackGameRun()
{
    // Runs first, while the rollback state, object lists and room hooks are still in place. After
    // a failed Start there is no game to end, but the resets below still run. The image is a
    // member, so it outlives this whole body.
    if (m_started) {
        Run_EndGame();
    }
    Rollback_ResetStateForTests();
    RollbackInput_ResetDefinitionsForTests();
    RollbackInput_ResetRecordsForTests();
    Run_ResetGameState();
    Run_ResetForTests();
    Room_SetServiceHooks(RoomServiceHooks{});
    ObjectLists_Free();
    Run_SetCurrentRoom(nullptr);
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    RunTest_Finish();
    VM_ResetRunStateForTests();
    Sprite_FreeAll();
    Path_Free();
}

bool RollbackGameRun::Start(std::vector<uint8_t> image)
{
    // Moved into the member before loading, so the pointers given to the loader stay valid after
    // Start returns.
    m_image = std::move(image);
    if (!GameFile_PreLoad(m_image.data(), m_image.size()) || !GameFile_LoadChunks(m_image.data(), m_image.size())) {
        return false;
    }
    // Must follow loading, because the speed is read from the loaded header; RollbackGame_Build
    // writes 60 there.
    Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0xFFFFFF, false});
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
    Run_EnterMainLoop();
    // Set only once the main loop has been entered, since the destructor uses it to decide whether
    // to end the game.
    m_started = true;
    return true;
}

void RollbackGameRun::Frames(int count)
{
    // The running check comes before each iteration, so a game that ends itself stops the loop
    // early, and a count of zero or less does nothing.
    for (int i = 0; i < count && Run_IsRunning(); ++i) {
        Run_MainLoopIteration();
    }
}

std::vector<std::string> RollbackGameRun::Errors() const
{
    std::vector<std::string> errors;
    for (const std::string& error : m_errors.Errors()) {
        // rfind with position 0 can match only at the start of the text, so an error that merely
        // mentions this phrase later is kept.
        if (error.rfind("Function_Add being called twice", 0) != 0) {
            errors.push_back(error);
        }
    }
    return errors;
}

std::vector<CInstance*> RollbackGameRun::InstancesOf(int32_t objectIndex)
{
    std::vector<CInstance*> found;
    if (Run_CurrentRoom == nullptr) {
        return found;
    }
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->next) {
        // A destroyed instance can still be linked in the active list, so the flag is checked as
        // well. The pointers are borrowed from the room; fetch them again after running more
        // frames.
        if (instance->objectIndex == objectIndex && !instance->HasFlag(INSTANCE_FLAG_DESTROYED)) {
            found.push_back(instance);
        }
    }
    return found;
}

double RollbackGameRun::Number(KVObjectBase* object, const char* name)
{
    // A null object is accepted, so a failed lookup can be passed straight in. NaN equals no
    // number, so a missing variable cannot be mistaken for 0.
    RValue* value = object != nullptr ? object->FindVarByName(name) : nullptr;
    if (value == nullptr || value->Kind() == KIND_UNSET) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return RValue_ToReal(value);
}

void RollbackGameRun::CountMismatch(const char*)
{
    ++s_mismatches;
}
