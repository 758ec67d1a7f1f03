// Game start, room start and end, carried instances, acting on the pending room code, and the end of the game.
#include "Files/Run/RunGame.h"

#include <cstring>
#include <initializer_list>

#include "Files/Code/ScriptHost.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunFrame.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/RunHookCall.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunRooms.h"
#include "Files/Run/RunStages.h"
#include "Files/Run/RunTimeSources.h"
#include "Files/Support/ExitCode.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// The collector's generation that stands for everything.
constexpr int32_t kCollectEverything = GC_ALL_GENERATIONS;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// The room start under way: its room, whether it is the game's first, whether it was visited before.
struct RoomStartState {
    // Stays -1 outside a room start, which is what the assertion in Run_EnterLiveRoom relies on.
    int32_t room = -1;
    bool firstRoom = false;
    // Filled in by Run_EnterLiveRoom and read by Run_StartRoomInstances, so the first must run
    // before the second.
    bool visitedBefore = false;
};

// The room end under way: its room, whether the game ends with it, and the pending code kept aside
// while its events run.
struct RoomEndState {
    // Null outside a room end; the room end stages assert on it.
    CRoom* room = nullptr;
    bool gameEnds = false;
    // Stored by Run_SettleLeavingRoom and put back by Run_RoomEndEvents.
    int32_t keptCode = ROOM_PENDING_NONE;
};

struct RunGameState {
    RunGameValues values;
    bool restarting = false;
    RoomStartState roomStart;
    RoomEndState roomEnd;
    int64_t rollbackFrame = -1;
    int64_t rollbackConfirmedFrame = -1;
    bool rollbackEnabled = false;
    int32_t pendingRollbackDestroys = 0;
};

RunGameState* g_game = new RunGameState();

void ReapDestroyed(CRoom* room, bool rollbackNow)
{
    if (room != nullptr) {
        room->RemoveDestroyedInstances(rollbackNow);
    }
}

// The deferred work runs first, so that instances it destroys are removed in the same call. The
// current room is read afterwards, and a null one is accepted.
void DeferredAndReap()
{
    Run_ProcessDeferred();
    ReapDestroyed(Run_CurrentRoom, false);
}

// Runs a piece of code for an instance with the current event set to (object, type, subtype).
void RunInstanceCode(CInstance* instance, CCode* code, int32_t type, int32_t subtype)
{
    if (code == nullptr) {
        return;
    }
    // The previous event is kept and put back at the end, because this code can run in the middle
    // of another event.
    const CurrentEvent saved = Event_SetCurrent(CurrentEvent{type, subtype, instance->objectIndex});
    RValue result{};
    Code_ExecuteOrError(instance, instance, code, &result, 0);
    // The result is not used, but it may hold a reference and has to be freed.
    RValue_Free(&result);
    Event_SetCurrent(saved);
}

// Code of a room start runs only while no room change is pending, unless the instance is persistent
// or on a UI layer, or the room is persistent.
bool MayRunCode(const CInstance* instance, const CRoom* room)
{
    return Run_GetPendingRoom() == ROOM_PENDING_NONE || instance->HasFlag(INSTANCE_FLAG_PERSISTENT) ||
           instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER) || room->persistent;
}

void CreateInstance(CInstance* instance, CRoom* room)
{
    // A carried instance went through its creation in an earlier room. The flag is cleared here,
    // so it skips creation once and can be set again at the next room change.
    if (instance->HasFlag(INSTANCE_FLAG_CARRIED)) {
        instance->instanceFlags &= ~INSTANCE_FLAG_CARRIED;
        return;
    }
    if (instance->HasFlag(INSTANCE_FLAG_DESTROYED) || instance->HasFlag(INSTANCE_FLAG_EXCLUDED)) {
        return;
    }
    // The test is repeated before each of the four pieces, because any of them may ask for a room
    // change. If the pre-create event asks for room 3, an ordinary instance in a room that is not
    // persistent skips the other three, yet is still marked as created.
    if (MayRunCode(instance, room)) {
        PerformEventGuarded(instance, instance, EVENT_PRE_CREATE, 0);
    }
    if (MayRunCode(instance, room)) {
        RunInstanceCode(instance, instance->preCreationCode, EVENT_PRE_CREATE, 0);
    }
    // Set between the pre-create and the create pieces, whether or not their code was allowed to
    // run.
    instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
    if (MayRunCode(instance, room)) {
        PerformEventGuarded(instance, instance, EVENT_CREATE, 0);
    }
    if (MayRunCode(instance, room)) {
        RunInstanceCode(instance, instance->creationCode, EVENT_CREATE, 0);
    }
}

void CreateRoomInstances(CRoom* room)
{
    for (int32_t i = 0; i < room->creationOrderCount; ++i) {
        // The order holds ids and not pointers: code of an earlier instance may have removed a
        // later one, and an id that is no longer found is passed over.
        CInstance* instance = Script_FindInstance(static_cast<int32_t>(room->creationOrder[i]));
        if (instance != nullptr) {
            CreateInstance(instance, room);
        }
    }
    // The order serves a single creation. With the count back at 0, another call would create
    // nothing.
    MEMORY_FREE(room->creationOrder);
    room->creationOrder = nullptr;
    room->creationOrderCount = 0;
    room->creationOrderCapacity = 0;
}

void RunRoomCreationCode(CRoom* room)
{
    if (room->creationCode == nullptr) {
        return;
    }
    // Room creation code belongs to no object, so subtype and object are both -1.
    const CurrentEvent saved = Event_SetCurrent(CurrentEvent{EVENT_TYPE_ROOM_CREATION, -1, -1});
    RValue holder{};
    KVObjectBase* scope = Script_ReturnNewStruct(holder);
    // The struct serves as self and other for the code. It is a root while the code runs, so that
    // a collection started meanwhile cannot take it; the root goes before the holder is freed.
    GC_AddRoot(scope);
    RValue result{};
    Code_ExecuteOrError(Object_AsInstance(scope), Object_AsInstance(scope), room->creationCode, &result, 0);
    RValue_Free(&result);
    GC_RemoveRoot(scope);
    RValue_Free(&holder);
    Event_SetCurrent(saved);
}

// A persistent room visited before: its instances return to the object lists and the id table.
void ReenterLiveRoom(CRoom* room)
{
    // Undoes ParkPersistentRoom: active instances go back into their object's list and the id
    // table, and get a physics body again. Instances without an object skip the first step.
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->next) {
        if (instance->object != nullptr) {
            instance->object->AddInstance(instance);
        }
        instance->RecreatePhysicsBody(room);
        InstanceIdTable_Add(instance);
        // ParkPersistentRoom emptied the collision tree but left this flag as it was. It must be
        // cleared before the instance is queued, or the instance would claim a place in a tree
        // that no longer holds it.
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
        CollisionTree_RefreshAndQueue(instance);
    }
    // Inactive instances get their body and a cleared tree flag, but are neither listed, entered
    // in the id table nor queued for the tree.
    for (CInstance* instance = room->inactiveInstances.first; instance != nullptr; instance = instance->next) {
        instance->RecreatePhysicsBody(room);
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    }
}

void GrowLiveRooms(int32_t length)
{
    // The table only grows here, so live rooms already in it keep their index. To hold room 4 the
    // length must be 5.
    if (Run_GetLiveRooms().GetLength() < static_cast<uint64_t>(length)) {
        Run_GetLiveRooms().SetLength(static_cast<uint64_t>(length));
    }
}

// Takes the instances of a persistent room off the object lists and the id table while it is left.
void ParkPersistentRoom(CRoom* room)
{
    // An instance with any one of these flags is passed over by the loop below and keeps its
    // entries in the object list and the id table.
    constexpr uint32_t kStays = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT |
                                INSTANCE_FLAG_EXCLUDED | INSTANCE_FLAG_ON_UI_LAYER;
    HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::stashUILayers, room);
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->next) {
        if ((instance->instanceFlags & kStays) != 0) {
            continue;
        }
        if (instance->object != nullptr) {
            instance->object->RemoveInstance(instance);
        }
        InstanceIdTable_RemoveInstance(instance);
    }
    HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::endRoom, room);
    // The tree describes the room being left. The instances keep their tree flag until
    // ReenterLiveRoom clears it.
    CollisionTree_Reset();
}

void LogMemory(const char* format, uint64_t bytes)
{
    // A figure of 0 prints no line. For 1572864 bytes the three values come out as 1572864,
    // 0x00180000 and 1.50MB.
    if (bytes != 0) {
        ReleaseConsole->Output(format, static_cast<long long>(bytes), static_cast<unsigned long long>(bytes),
                               static_cast<double>(static_cast<float>(static_cast<double>(bytes) / kBytesPerMegabyte)));
    }
}

void LogMemoryStatistics()
{
    uint64_t used = 0;
    uint64_t freeBytes = 0;
    uint64_t peak = 0;
    MemoryManager_GetUsage(&used, &freeBytes, &peak);
    LogMemory("Total memory used = %lld (0x%08llx) bytes %.2fMB\n", used);
    LogMemory("Free memory = %lld (0x%08llx) bytes %.2fMB\n", freeBytes);
    LogMemory("Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", peak);
}

// Stops the game: the reason is logged and the loop stops running.
void StopGame(const char* reason, int32_t room)
{
    // The reason is used as the format string, with the room as its one argument, so it must hold
    // no other placeholder than a single %d.
    ErrorConsole->Output(reason, room);
    Run_SetPendingRoom(ROOM_PENDING_STOP);
    Run_SetRunning(false);
}

// A game that cannot start counts as one that could not be loaded: the process ends with code 1.
void RefuseStart(const char* reason, int32_t room)
{
    StopGame(reason, room);
    GameEnd_SetExitCode(1);
}

// The carried instances a start lets go of: all of them, or on a restart the persistent ones.
void ReleaseCarriedAtStart(bool restart)
{
    if (Run_GetCarriedCount() > 0) {
        ReleaseConsole->Output("Doing Persistent Instances\n");
        for (int32_t i = 0; i < Run_GetCarriedCount(); ++i) {
            CInstance* instance = Run_GetCarriedInstance(i);
            // With a persistent and an ordinary instance in the table, a plain start lets go of
            // both and a restart only of the persistent one.
            if (instance != nullptr && (!restart || instance->HasFlag(INSTANCE_FLAG_PERSISTENT))) {
                // The root goes before the slot is cleared, since the slot is where this loop
                // finds the instance.
                GC_RemoveRoot(instance);
                Run_ClearCarriedSlot(i);
            }
        }
        ReleaseConsole->Output("Done Persistent Instances\n");
    }
    // On a restart the table stays, and the instances not released above remain in their slots.
    if (!restart) {
        Run_ResetCarried();
    }
}

// The room the game starts in; -1 (the game stopped or refused to start) when there is none.
int32_t FirstRoomCode()
{
    // A room number that is already pending wins over the first room of the order: with 4 pending
    // the game starts in room 4, with nothing or a restart pending in Room_First().
    int32_t code = Run_GetPendingRoom();
    if (code == ROOM_PENDING_END_GAME || code == ROOM_PENDING_STOP) {
        ErrorConsole->Output("Game ended before loading first room\n");
        Run_SetRunning(false);
        return -1;
    }
    if (code == ROOM_PENDING_NONE || code == ROOM_PENDING_RESTART) {
        code = Room_First();
    }
    // An empty room order or a first room that does not exist leaves nothing to enter.
    if (code < 0) {
        RefuseStart("Unable to start the game: there is no first room (%d)\n", code);
        return -1;
    }
    if (!Room_Exists(code)) {
        RefuseStart("Unable to start the game: the first room %d does not exist\n", code);
        return -1;
    }
    return code;
}

// Puts a carried instance into a room instance that has its id.
void RestoreOnto(CInstance* target, CInstance* carried, int32_t layer)
{
    target->depth = carried->depth;
    HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::removeFromCurrentRoom, target);
    // The copy overwrites the target's state, so the layer, the flags and the physics body have to
    // be set after it.
    target->CopyFrom(carried, false);
    target->RecreatePhysicsBody(Run_CurrentRoom);
    target->layer = layer;
    // The layer flags may come from the carried instance and describe its place in the old room.
    // They are cleared before the hook places the target on its new layer.
    target->instanceFlags &= ~(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_ON_UI_LAYER | INSTANCE_FLAG_ON_UI_LAYER_KIND4);
    // Makes CreateInstance pass over this instance; otherwise its create events would run again in
    // the new room.
    target->instanceFlags |= INSTANCE_FLAG_CARRIED;
    HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::placeInCurrentRoom, target, layer);
    target->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    // The room's instance took the carried one's place: nothing holds the carried one any more, and
    // left a root it would never be collected.
    GC_RemoveRoot(carried);
}

// An object without collision events or tracking of its own takes the tracking of an ancestor.
void InheritCollisionTracking(CObject* object)
{
    constexpr uint32_t kCollisionFlags = OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED;
    // An object that has either flag is left alone, which also makes repeated calls harmless.
    if (object == nullptr || (object->flags & kCollisionFlags) != 0) {
        return;
    }
    for (CObject* ancestor = object->parent; ancestor != nullptr; ancestor = ancestor->parent) {
        if ((ancestor->flags & kCollisionFlags) != 0) {
            // Only the tracked flag is handed down. If the grandparent has collision events and
            // the parent has neither flag, the object becomes tracked but does not gain the events
            // flag, and the search ends at that grandparent.
            object->flags |= OBJECT_FLAG_COLLISION_TRACKED;
            return;
        }
    }
}

void RestoreIntoRoom(CInstance* carried, int32_t layer)
{
    CRoom* room = Run_CurrentRoom;
    // The object may still be null after the lookup, which is why it is tested again below.
    if (carried->object == nullptr) {
        carried->object = Object_Find(carried->objectIndex);
    }
    const bool deactivated = carried->HasFlag(INSTANCE_FLAG_DEACTIVATED);
    // A deactivated instance does not join its object's list.
    if (!deactivated && carried->object != nullptr) {
        carried->object->AddInstance(carried);
    }
    carried->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionTree_MarkMoved(carried);
    const bool onUi = carried->HasFlag(INSTANCE_FLAG_ON_UI_LAYER);
    if (!onUi) {
        HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::removeFromCurrentRoom, carried);
    }
    carried->RecreatePhysicsBody(room);
    // Only an instance that is both deactivated and on a UI layer goes to the inactive list; any
    // other combination, deactivated alone included, goes to the active list.
    CRoomInstanceList& list = deactivated && onUi ? room->inactiveInstances : room->activeInstances;
    list.Prepend(carried);
    InstanceIdTable_Add(carried);
    // An instance on a UI layer keeps its layer and flags; the others are taken off their old
    // layer above and placed on the new one here.
    if (!onUi) {
        carried->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
        carried->layer = layer;
        HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::placeInCurrentRoom, carried, layer);
    }
    carried->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    // As in RestoreOnto, tells CreateInstance that the creation events have already run.
    carried->instanceFlags |= INSTANCE_FLAG_CARRIED;
    InheritCollisionTracking(carried->object);
}

}  // namespace

RunGameValues& Run_GetGameValues()
{
    return g_game->values;
}

void Run_SetCaption(char** caption, const char* text)
{
    // The old text is freed before the new one is copied, so text must not point into the caption
    // being replaced. Null leaves the caption empty.
    MEMORY_FREE(*caption);
    *caption = text != nullptr ? String_Duplicate(text) : nullptr;
}

// Null for a number outside the table as well as for an empty slot, so callers may pass any
// number.
CRoom* Run_GetLiveRoom(int32_t room)
{
    if (room < 0 || static_cast<uint64_t>(room) >= Run_GetLiveRooms().GetLength()) {
        return nullptr;
    }
    return Run_GetLiveRooms()[static_cast<uint64_t>(room)];
}

// Sets only the values named here; the captions, for example, stay as they are.
void Game_Prepare(const GamePrepareSettings& settings)
{
    RunGameValues& values = g_game->values;
    values.drawColour = settings.drawColour;
    GameSpeed_SetFPS(&g_GameSpeed, settings.gameSpeed);
    values.lives = -1.0;
    values.score = 0.0;
    values.gameId = static_cast<int32_t>(GameHeader_Get().gameId);
    Run_SetDrawCounter(0);
    values.transitionKind = 0;
    values.cursorSprite = -1;
}

void Run_CollectPersistentInstances(bool leaving)
{
    CRoom* room = Run_CurrentRoom;
    // Empties the table even when there is no room, so nothing collected earlier is carried a
    // second time.
    Run_ResetCarried();
    if (room == nullptr) {
        return;
    }
    // Keeps a persistent instance from being carried, but does not hold for UI layers, whose
    // instances are taken whatever their flags.
    constexpr uint32_t kNotCarried = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->next) {
        // Done for every instance, carried or not. RestoreOnto, RestoreIntoRoom and
        // ReenterLiveRoom make the bodies again.
        instance->DestroyPhysicsObject();
        const bool onUi = instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER);
        // Without leaving, only UI instances are taken. When leaving, a persistent instance joins
        // them unless it is destroyed, deactivated or excluded.
        if (onUi || (leaving && (instance->instanceFlags & kNotCarried) == 0 && instance->HasFlag(INSTANCE_FLAG_PERSISTENT))) {
            Run_CarryInstance(instance);
        }
    }
    for (CInstance* instance = room->inactiveInstances.first; instance != nullptr; instance = instance->next) {
        instance->DestroyPhysicsObject();
        if (instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER)) {
            Run_CarryInstance(instance);
        }
    }
    // A persistent room lives on after it is left, so the carried instances must be detached from
    // it; otherwise they would belong to it and to the next room at once.
    if (room->persistent) {
        for (int32_t i = 0; i < Run_GetCarriedCount(); ++i) {
            room->DetachPersistentInstance(Run_GetCarriedInstance(i), true);
        }
    }
    Run_ProcessDeferred();
    ReapDestroyed(room, true);
}

void Run_RestorePersistentInstances()
{
    for (int32_t i = 0; i < Run_GetCarriedCount(); ++i) {
        CInstance* carried = Run_GetCarriedInstance(i);
        if (carried == nullptr) {
            continue;
        }
        const int32_t layer =
            HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::layerForCarried, carried, Run_GetCarriedLayerName(i));
        // The lookup comes before the carried instance is added to the id table, so another
        // instance found here is the room's own with the same id. It then takes over the carried
        // state, and no second instance with that id appears.
        CInstance* same = Script_FindInstance(carried->id);
        if (same != nullptr && same != carried) {
            RestoreOnto(same, carried, layer);
        } else {
            RestoreIntoRoom(carried, layer);
        }
        // Cleared once the instance is placed, so the table no longer refers to it when it is
        // freed below.
        Run_ClearCarriedSlot(i);
    }
    Run_FreeCarriedInstances();
}

void Run_RoomStart(int32_t room, bool firstRoom)
{
    // Cleared before the stages, since MayRunCode would otherwise hold back creation code, and a
    // request found afterwards must come from this start.
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    // The outer state is put back at the end, so a start made inside another does not disturb it.
    const RoomStartState outer = g_game->roomStart;
    g_game->roomStart = RoomStartState{room, firstRoom, false};
    Run_RunStages(Run_GetFrameStages().roomStart);
    DeferredAndReap();
    g_game->roomStart = outer;
}

bool Run_IsStartingFirstRoom()
{
    return g_game->roomStart.firstRoom;
}

void Run_EnterLiveRoom()
{
    const int32_t room = g_game->roomStart.room;
    SUPPORT_ASSERT(room >= 0);  // a row of Run_RoomStart only
    // Must come before the table is indexed: room 5 needs a length of 6.
    GrowLiveRooms(room + 1);
    Run_SetCurrentRoomIndex(room);
    CRoom* live = Run_GetLiveRooms()[static_cast<uint64_t>(room)];
    // A slot that is filled means the room was left as a persistent one, so its instances are not
    // created again.
    g_game->roomStart.visitedBefore = live != nullptr;
    if (live != nullptr) {
        Run_SetCurrentRoom(live);
        ReenterLiveRoom(live);
    } else {
        live = new CRoom();
        Run_GetLiveRooms()[static_cast<uint64_t>(room)] = live;
        Run_SetCurrentRoom(live);
        // The copy is made after the new room became the current one.
        live->CopyFrom(Room_Get(room), false, true);
    }
    CollisionTree_Rebuild(false);
}

void Run_StartRoomInstances()
{
    CRoom* live = Run_CurrentRoom;
    // A copy, so that events run below cannot change what this start goes by.
    const RoomStartState start = g_game->roomStart;
    // The order is create events, game start for the first room, room creation code, then room
    // start. A room visited before gets only the room start event, plus game start if it is the
    // first.
    if (!start.visitedBefore) {
        CreateRoomInstances(live);
    }
    DeferredAndReap();
    Run_ResetCarried();
    if (start.firstRoom) {
        PerformEventAll(EVENT_OTHER, EVENT_OTHER_GAME_START);
        DeferredAndReap();
    }
    if (!start.visitedBefore) {
        RunRoomCreationCode(live);
    }
    PerformEventAll(EVENT_OTHER, EVENT_OTHER_ROOM_START);
}

void Run_RoomEnd(bool gameEnds)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return;
    }
    const RoomEndState outer = g_game->roomEnd;
    g_game->roomEnd = RoomEndState{room, gameEnds, ROOM_PENDING_NONE};
    Run_RunStages(Run_GetFrameStages().roomEnd);
    g_game->roomEnd = outer;
}

void Run_SettleLeavingRoom()
{
    RoomEndState& end = g_game->roomEnd;
    SUPPORT_ASSERT(end.room != nullptr);  // a row of Run_RoomEnd only
    Run_ProcessDeferred();
    ReapDestroyed(end.room, true);
    // The code is set aside so that room end events run with nothing pending, and a request they
    // raise can be told from the one that led here.
    end.keptCode = Run_GetPendingRoom();
    Run_SetPendingRoom(ROOM_PENDING_NONE);
}

void Run_RoomEndEvents()
{
    // A copy, so the kept code and the room stay the same while events run.
    const RoomEndState end = g_game->roomEnd;
    SUPPORT_ASSERT(end.room != nullptr);
    PerformEventAll(EVENT_OTHER, EVENT_OTHER_ROOM_END);
    DeferredAndReap();
    // Game end comes after room end, and after the instances destroyed there are removed.
    if (end.gameEnds) {
        PerformEventAll(EVENT_OTHER, EVENT_OTHER_GAME_END);
        end.room->CleanUpPersistentInstances();
        DeferredAndReap();
    }
    // A stop or a game end raised by those events wins over the kept code.
    const int32_t raised = Run_GetPendingRoom();
    // With room 5 kept, an event that asks for room 7 is overruled and 5 is put back; an event
    // that ends the game keeps its own code.
    if (raised != ROOM_PENDING_STOP && raised != ROOM_PENDING_END_GAME) {
        Run_SetPendingRoom(end.keptCode);
    }
}

void Run_LeaveRoom()
{
    CRoom* room = g_game->roomEnd.room;
    SUPPORT_ASSERT(room != nullptr);
    Run_ApplyActivationChanges();
    // Works on the current room, so it must run before that is set to null below. It also has to
    // precede parking, which expects the carried instances to be gone from the room.
    Run_CollectPersistentInstances(true);
    // Read before the room is given up, to find its slot in the table.
    const int32_t index = Run_GetCurrentRoomIndex();
    // A persistent room keeps its slot, and so Run_EnterLiveRoom finds it again as visited; any
    // other room gives its slot up.
    if (!room->persistent) {
        HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::endRoom, room);
        Run_SetCurrentRoom(nullptr);
        if (index >= 0 && static_cast<uint64_t>(index) < Run_GetLiveRooms().GetLength()) {
            Run_GetLiveRooms().DeleteElement(static_cast<uint64_t>(index));
        }
    } else {
        ParkPersistentRoom(room);
    }
    Run_ClearActivationChanges();
}

void Run_SwitchRoom(int32_t room)
{
    // A code from a save or a rollback may name no room: indexing the live rooms with it would
    // run past the table.
    if (room < 0 || !Room_Exists(room)) {
        StopGame("Unexisting room number: %d\n", room);
        return;
    }
    if (!Run_GetLoopConfig().debuggingDisabled) {
        // Must come before the room end and start below, while the current index still names the
        // room being left.
        RunHook_Call(&RunHooks::debugRoomSwitch, Room_GetName(Run_GetCurrentRoomIndex()), Room_GetName(room));
    }
    Run_RoomEnd(false);
    Run_RoomStart(room, false);
}

void Run_Start(bool restart)
{
    // Code in the stages asks Run_IsRestarting, so the flag is set for exactly the time they run
    // and the outer value comes back afterwards.
    const bool outer = g_game->restarting;
    g_game->restarting = restart;
    Run_RunStages(Run_GetFrameStages().gameStart);
    g_game->restarting = outer;
}

bool Run_IsRestarting()
{
    return g_game->restarting;
}

void Run_StartAgain()
{
    Run_Start(true);
}

void Run_EnterFirstRoom()
{
    const bool restart = g_game->restarting;
    if (restart) {
        Room_SetFirstRoomVisited(false);
    }
    // Makes room for the whole room count at once; rooms already in the table stay.
    GrowLiveRooms(Room_Count());
    ReleaseCarriedAtStart(restart);
    // With a debugger expected, the carried instances are released but no room is started here.
    if (Run_IsDebuggerExpected()) {
        LogMemoryStatistics();
        return;
    }
    const int32_t code = FirstRoomCode();
    if (code < 0) {
        return;
    }
    ReleaseConsole->Output("About to startroom\n");
    Run_RoomStart(code, true);
    // Code of the first room may ask for another at once. One such request is followed here; a
    // later one, or a code below 0 such as a stop, stays pending for Run_ProcessRoomChange.
    const int32_t requested = Run_GetPendingRoom();
    if (requested >= 0) {
        Run_SwitchRoom(requested);
    }
    LogMemoryStatistics();
}

// True means the game has stopped running. A load or a restart returns false, and so does a room
// switch that succeeds.
bool Run_ProcessRoomChange()
{
    const int32_t code = Run_GetPendingRoom();
    switch (code) {
    case ROOM_PENDING_NONE:
        return false;
    case ROOM_PENDING_STOP:
    case ROOM_PENDING_END_GAME:
        Run_SetRunning(false);
        return true;
    case ROOM_PENDING_LOAD_GAME:
        // Cleared before the stages, so that a code they set themselves is not lost and the load
        // is not repeated.
        Run_SetPendingRoom(ROOM_PENDING_NONE);
        Run_RunStages(Run_GetFrameStages().gameLoad);
        return false;
    // The code is not cleared here: FirstRoomCode takes it as a request for the first room, and
    // Run_RoomStart clears it.
    case ROOM_PENDING_RESTART:
        Run_RunStages(Run_GetFrameStages().gameRestart);
        return false;
    default:
        Run_SwitchRoom(code);
        // Run_SwitchRoom stops the game when the room does not exist, which is reported here.
        return !Run_IsRunning();
    }
}

void Run_EndGame()
{
    Run_RunStages(Run_GetFrameStages().gameEnd);
}

void Run_EndLastRoom()
{
    // The room end still needs the live rooms and the current room, so both are given up only
    // after it.
    Run_RoomEnd(true);
    Run_GetLiveRooms().Clear();
    Run_SetCurrentRoom(nullptr);
}

void Run_CollectEverything()
{
    GC_Collect(kCollectEverything);
}

void Run_SetRollbackFrame(int64_t frame)
{
    g_game->rollbackFrame = frame;
}

int64_t Run_GetRollbackFrame()
{
    return g_game->rollbackFrame;
}

void Run_SetRollbackConfirmedFrame(int64_t frame)
{
    g_game->rollbackConfirmedFrame = frame;
}

int64_t Run_GetRollbackConfirmedFrame()
{
    return g_game->rollbackConfirmedFrame;
}

void Run_SetRollbackEnabled(bool enabled)
{
    g_game->rollbackEnabled = enabled;
}

bool Run_IsRollbackEnabled()
{
    return g_game->rollbackEnabled;
}

void Run_NotePendingRollbackDestroy()
{
    ++g_game->pendingRollbackDestroys;
}

int32_t Run_GetPendingRollbackDestroyCount()
{
    return g_game->pendingRollbackDestroys;
}

void Run_SetPendingRollbackDestroyCount(int32_t count)
{
    g_game->pendingRollbackDestroys = count;
}

// Leaves the restart flag and the room start and end states alone; the functions that set those
// put the outer values back themselves.
void Run_ResetGameState()
{
    Run_FreeCarriedInstances();
    Run_GetLiveRooms().Clear();
    RunGameValues& values = g_game->values;
    // The captions own their text, so it is freed before the values are overwritten; afterwards
    // the pointers would be lost.
    for (char** caption : {&values.captionScore, &values.captionLives, &values.captionHealth}) {
        Run_SetCaption(caption, nullptr);
    }
    values = RunGameValues{};
    g_game->rollbackFrame = -1;
    g_game->rollbackConfirmedFrame = -1;
    g_game->rollbackEnabled = false;
    g_game->pendingRollbackDestroys = 0;
}
