// The instance and room commands that the instance, position, room and game built-ins call.
#include "Files/Run/Run_Command.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/InstanceDestroy.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunHookCall.h"
#include "Files/Run/RunInstances.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/Console.h"

#include <vector>

namespace {

// Bits 16, 17 and 23: made by a sequence (bit 17 is what in_sequence reports).
constexpr uint32_t kSequenceOwnedFlags = 0x830000;

// True only while Command_GameEnd runs its scripts. It turns a game_end made by one of those
// scripts into a no-op instead of a recursion, and Run_FreeGlobals clears it as well.
bool g_gameEnding = false;
// Set through Command_SetDebuggerRestart and tested by Command_GameEnd. It stays set until that
// setter or Run_FreeGlobals clears it.
bool g_debuggerRestart = false;

// Accepts null and answers false for it. The const_cast is there only because Instance_AsObject
// takes a non-const pointer; nothing is modified.
bool IsInstance(const CInstance* instance)
{
    return instance != nullptr && Instance_AsObject(const_cast<CInstance*>(instance))->kind == OBJECT_KIND_INSTANCE;
}

// Steps 4 to 8 of a creation; the layer variants stop after a suppressed pre-create event.
CInstance* FinishCreation(CInstance* instance, KVObjectBase* owner, KVObjectBase* createStruct, bool needPreCreate)
{
    // The room's creation calls may hand back null, and every caller forwards the result
    // unchecked, so the null case ends here.
    if (instance == nullptr) {
        return nullptr;
    }
    // The owner must be recorded before the first event, so that pre-create code already finds the
    // instance marked as sequence-made. The write barrier follows the store because the instance
    // now refers to another collected object.
    if (owner != nullptr) {
        instance->instanceFlags |= kSequenceOwnedFlags;
        instance->sequenceInstance = owner;
        GC_WriteBarrier(Instance_AsObject(instance), owner);
    }
    Run_InstanceListsChanged = true;
    // The order is fixed: pre-create event, then the struct's variables, then the create event.
    // Struct values therefore overwrite what pre-create assigned, and the create event sees them
    // in place.
    const bool performed = PerformEventGuarded(instance, instance, EVENT_PRE_CREATE, 0);
    // With needPreCreate set, an event that was not performed ends the creation here. The instance
    // is still returned, but without the struct's variables, the create-done flag or a create
    // event. The depth and record variants pass false and carry on regardless.
    if (needPreCreate && !performed) {
        return instance;
    }
    Command_ApplyCreateStruct(instance, createStruct);
    // Set before the create event runs, so code inside that event already sees the flag.
    instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
    PerformEventGuarded(instance, instance, EVENT_CREATE, 0);
    return instance;
}

// Reports a missing object with the caller's message followed by the index, and answers false so
// that the caller leaves before it touches the room or an instance.
bool CheckObject(int32_t objectIndex, const char* message)
{
    if (Object_Exists(objectIndex)) {
        return true;
    }
    VM_Error("%s%d", message, objectIndex);
    return false;
}

// Shared tail of the two layer variants. The caller must already have checked the object, the
// layer and the current room, because the room is dereferenced here without a test.
CInstance* CreateOnLayer(CLayer* layer, int32_t objectIndex, float x, float y, KVObjectBase* owner,
                         KVObjectBase* createStruct)
{
    return FinishCreation(Run_CurrentRoom->CreateInstance(x, y, layer, objectIndex), owner, createStruct, true);
}

// A method bound to the struct, copied bound to the instance.
CScriptRef* RebindCopy(const CScriptRef* method, KVObjectBase* instance)
{
    // A separate method object is needed because the original is still held by the struct. Each
    // field set here belongs to how the method runs, so a field added to CScriptRef has to be
    // considered here too.
    auto* copy = new CScriptRef();
    copy->className = method->className;
    copy->flags = method->flags;
    copy->prototype = method->prototype;
    copy->script = method->script;
    copy->nativeFunction = method->nativeFunction;
    copy->compiledFunction = method->compiledFunction;
    // The scope is an RValue, so it is copied through RValue_Set and not by plain assignment like
    // the scalar fields.
    RValue_Set(&copy->scope, &method->scope);
    copy->SetStaticStruct(method->staticStruct);
    copy->hasInstance = method->hasInstance;
    copy->construct = method->construct;
    copy->name = method->name;
    copy->extensionIndex = method->extensionIndex;
    // The one deliberate difference from the source method: self becomes the instance instead of
    // the create struct.
    copy->SetBoundSelf(instance);
    return copy;
}

// Applies one variable of the create struct. The value is first set like any other assignment, and
// only then is the stored result examined for a method that needs re-binding.
void ApplySlot(CInstance* instance, KVObjectBase* createStruct, int32_t id, RValue* value)
{
    KVObjectBase* target = Instance_AsObject(instance);
    // A refused assignment leaves this variable out; the caller still goes on to the next one.
    if (!Variable_SetValue(target, id, ARRAY_NO_INDEX, value)) {
        return;
    }
    // The slot is looked up again because the assignment may not have left a plain variable under
    // this id, in which case there is nothing to re-bind. Whatever is not a method object is
    // finished at this point.
    RValue* stored = target->FindVar(id);
    if (stored == nullptr || stored->Kind() != KIND_OBJECT || stored->obj == nullptr ||
        stored->obj->kind != OBJECT_KIND_METHOD) {
        return;
    }
    auto* method = static_cast<CScriptRef*>(stored->obj);
    // Only methods bound to the create struct itself are re-bound. A method that is unbound, or
    // bound to some other object, keeps its binding and stays shared with the struct.
    if (method->boundSelf.Kind() != KIND_OBJECT || method->boundSelf.obj != createStruct) {
        return;
    }
    // For a struct with a method f bound to it, the instance's f becomes a new copy bound to the
    // instance. The struct keeps the original object, which is bound to the instance below. The
    // barrier comes after the store because the instance now holds a newly made object.
    RValue_SetObject(stored, RebindCopy(method, target));
    GC_WriteBarrier(target, stored->obj);
    method->SetBoundSelf(target);
}

// Steps 2 to 5 of a change; the object was checked.
void ChangeChecked(CInstance* instance, int32_t objectIndex, bool performEvents)
{
    // Changing into the object the instance already has does nothing at all: no events run and the
    // lists are not marked as changed.
    if (instance->objectIndex == objectIndex) {
        return;
    }
    if (!IsInstance(instance)) {
        VM_Error("not an instance");
        return;
    }
    // The destroy and clean-up events must run before ChangeObject, while the instance is still
    // bound to the old object. The flag test keeps them from running a second time on an instance
    // whose clean-up has already been done.
    if (performEvents && !instance->HasFlag(INSTANCE_FLAG_CLEANUP_DONE)) {
        PerformEventGuarded(instance, instance, EVENT_DESTROY, 0);
        PerformEventGuarded(instance, instance, EVENT_CLEAN_UP, 0);
    }
    // From here on events resolve against the new object, which is why its pre-create and create
    // events come after this call. The lists are marked even when no events are wanted.
    instance->ChangeObject(objectIndex);
    Run_InstanceListsChanged = true;
    if (performEvents) {
        PerformEventGuarded(instance, instance, EVENT_PRE_CREATE, 0);
        PerformEventGuarded(instance, instance, EVENT_CREATE, 0);
    }
}

// The active instances whose precise shape holds the point, taken before any event runs.
std::vector<CInstance*> InstancesAt(float x, float y)
{
    // Collecting first separates the walk from the events: callers run destroy and create code
    // that can alter the active list, which would upset an iteration over its next pointers.
    std::vector<CInstance*> found;
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->next) {
        if (!instance->HasFlag(INSTANCE_FLAG_DESTROYED) && instance->CollisionPoint(x, y, true)) {
            found.push_back(instance);
        }
    }
    return found;
}

// Tells whether the pending room code already means leaving the game. A pending restart is not
// counted, so a room request made after it replaces it.
bool ExitRequested()
{
    const int32_t pending = Run_GetPendingRoom();
    return pending == ROOM_PENDING_STOP || pending == ROOM_PENDING_END_GAME;
}

// Native mode looks the index up as it stands, while the other modes first reduce it with
// CODE_INDEX_MASK to get the entry number.
bool CodeBlockExists(uint32_t index)
{
    if (Code_GetGameMode() == CodeGameMode::Native) {
        return Code_GetNativeEntry(index) != nullptr;
    }
    return CodeEntry_Get(static_cast<int32_t>(index & CODE_INDEX_MASK)) != nullptr;
}

void RunGameEndList()
{
    // The count is read once, so the list's length is fixed at the start, but it is tested again
    // before each entry. A count of -1, which Command_GameEnd sets when it finishes, means the
    // list is spent and makes the loop run zero times.
    const int32_t count = GameFile_GetGameEndCount();
    for (int32_t i = 0; i < count && GameFile_GetGameEndCount() >= 0; ++i) {
        const uint32_t index = GameFile_GetGameEndCode(i);
        // An entry without code is reported and skipped, so the remaining scripts still run.
        if (!CodeBlockExists(index)) {
            DebugConsole->Output("Game end code %u names no code block\n", index);
            continue;
        }
        CCode code(index, 0);
        RValue result = RValue_MakeUndefined();
        CInstance* global = Object_AsInstance(g_pGlobalObject);
        // Game-end code belongs to no instance, so the global object serves as both self and
        // other. The result is not used and is freed before the next entry.
        Code_ExecuteOrError(global, global, &code, &result, 0);
        RValue_Free(&result);
    }
}

// Null counts as inactive, which lets the callers pass lookup results straight in.
bool IsActive(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & INSTANCE_FLAGS_INACTIVE) == 0;
}

// Without a resolved object pointer the ancestry cannot be walked, so only an exact match of the
// index counts.
bool DescendsFrom(const CInstance* instance, int32_t objectIndex)
{
    return instance->object != nullptr ? instance->object->IsOrDescendsFrom(objectIndex)
                                       : instance->objectIndex == objectIndex;
}

// Adds three sources: the object's own list, the pending object changes and the pending
// activations. For example, two settled instances, one just changed into a child object and one
// just activated give 4.
int32_t CountObjectInstances(int32_t objectIndex)
{
    CObject* definition = Object_Find(objectIndex);
    if (definition == nullptr) {
        return 0;
    }
    int32_t count = 0;
    for (CObjectInstanceNode* node = definition->allInstances.first; node != nullptr; node = node->next) {
        const CInstance* instance = node->instance;
        // An instance with a pending object change is left out here because its place in this list
        // may reflect the old object. The next loop counts it by the object it has now.
        count += IsActive(instance) && !instance->HasFlag(INSTANCE_FLAG_OBJECT_CHANGED) ? 1 : 0;
    }
    for (int32_t i = 0; i < Run_GetObjectChangeCount(); ++i) {
        const CInstance* instance = Run_GetObjectChange(i);
        count += IsActive(instance) && DescendsFrom(instance, objectIndex) ? 1 : 0;
    }
    for (int32_t i = 0; i < Run_GetActivationChangeCount(); ++i) {
        const CInstance* instance = Run_GetActivationChange(i);
        // The flag test skips entries of the activation list that no longer carry the listed mark.
        count += IsActive(instance) && instance->HasFlag(INSTANCE_FLAG_ACTIVATION_LISTED) &&
                         DescendsFrom(instance, objectIndex)
                     ? 1
                     : 0;
    }
    return count;
}

// Walks the candidates of -3 or an object index; better(distance, best) decides a new winner.
template <class Better>
CInstance* FindExtreme(float x, float y, int32_t target, float start, Better better)
{
    // Instance ids are rejected before the object lookup, so a target is either -3 or treated as
    // an object index. An index without a definition leaves the winner null.
    if (Run_CurrentRoom == nullptr || target >= INSTANCE_ID_BASE) {
        return nullptr;
    }
    CInstance* winner = nullptr;
    float best = start;
    auto consider = [&](CInstance* instance) {
        if (!IsActive(instance)) {
            return;
        }
        const float dx = x - instance->x;
        const float dy = y - instance->y;
        // Squared distance orders candidates just as the real distance would and needs no square
        // root. From point (0, 0), an instance at (3, 4) gives 9 + 16 = 25.
        const float distance = dx * dx + dy * dy;
        // Both callers compare strictly, so a later candidate at an equal distance does not
        // replace the earlier winner.
        if (better(distance, best)) {
            best = distance;
            winner = instance;
        }
    };
    if (target == -3) {
        for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->next) {
            consider(instance);
        }
    } else if (CObject* definition = Object_Find(target)) {
        for (CObjectInstanceNode* node = definition->allInstances.first; node != nullptr; node = node->next) {
            consider(node->instance);
        }
    }
    return winner;
}

// The searches' starting distances: the largest finite float, and one below any distance.
constexpr float kNearestStart = 3.4028235e38f;
// Zero would not do as a start: an instance exactly on the point has distance 0, and 0 > 0 fails,
// whereas 0 > -1 lets it win when it is the only candidate.
constexpr float kFurthestStart = -1.0f;

// The setting has to change before the rebuild, so that the new index is built under it.
void SetManagedKeptOut(bool keptOut)
{
    CollisionTree_SetManagedKeptOut(keptOut);
    CollisionTree_Rebuild(false);
}

}  // namespace

CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth, KVObjectBase* owner,
                                       KVObjectBase* createStruct)
{
    // The room is tested first, so without one the call returns null quietly, even for a bad
    // object index. The layer variants test in the opposite order and raise for the object first.
    if (Run_CurrentRoom == nullptr ||
        !CheckObject(objectIndex, "Creating instance for non-existing object: ")) {
        return nullptr;
    }
    CInstance* instance = Run_CurrentRoom->CreateInstanceAtDepth(x, y, depth, objectIndex);
    return FinishCreation(instance, owner, createStruct, false);
}

CInstance* Command_CreateRecordedInstance(const RoomInstanceRecord& record)
{
    // Uses Object_Find rather than CheckObject so that a record with an undefined object is passed
    // over without an error.
    if (Run_CurrentRoom == nullptr || Object_Find(record.objectIndex) == nullptr) {
        return nullptr;
    }
    return FinishCreation(Run_CurrentRoom->InstantiateRecord(record), nullptr, nullptr, false);
}

CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId, KVObjectBase* owner,
                                       KVObjectBase* createStruct)
{
    if (!CheckObject(objectIndex, "Creating instance for non-existing object: ") || Run_CurrentRoom == nullptr) {
        return nullptr;
    }
    // The layer is looked up in the current room only, so an id that belongs to another room is
    // reported as missing.
    CLayer* layer = RoomLayers_FindByID(Run_CurrentRoom, layerId);
    if (layer == nullptr) {
        VM_Error("instance_create_layer :: specified layer (%d) does not exist", layerId);
        return nullptr;
    }
    return CreateOnLayer(layer, objectIndex, x, y, owner, createStruct);
}

CInstance* Command_CreateInstanceLayerName(int32_t objectIndex, float x, float y, const char* layerName,
                                           KVObjectBase* owner, KVObjectBase* createStruct)
{
    if (!CheckObject(objectIndex, "Creating instance for non-existing object: ") || Run_CurrentRoom == nullptr) {
        return nullptr;
    }
    // A null name is treated like a name that matches no layer, and the message then shows an
    // empty string in its place.
    CLayer* layer = layerName != nullptr ? RoomLayers_FindByName(Run_CurrentRoom, layerName) : nullptr;
    if (layer == nullptr) {
        VM_Error("instance_create_layer :: specified layer \"%s\" does not exist", layerName != nullptr ? layerName : "");
        return nullptr;
    }
    return CreateOnLayer(layer, objectIndex, x, y, owner, createStruct);
}

void Command_ApplyCreateStruct(CInstance* instance, KVObjectBase* createStruct)
{
    // A null or empty struct is an ordinary case, since creation without a struct passes null
    // through here.
    if (instance == nullptr || createStruct == nullptr || createStruct->VariableCount() == 0) {
        return;
    }
    // The table is read first: a setter may add variables to the struct meanwhile.
    std::vector<std::pair<int32_t, RValue*>> slots;
    for (auto& entry : *createStruct->variables) {
        slots.emplace_back(entry.key, entry.value);
    }
    for (auto& [id, value] : slots) {
        ApplySlot(instance, createStruct, id, value);
    }
}

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents)
{
    if (!CheckObject(objectIndex, "Asking to change into non-existing object: ")) {
        return;
    }
    if (instance == nullptr) {
        VM_Error("not an instance");
        return;
    }
    ChangeChecked(instance, objectIndex, performEvents);
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents)
{
    // The object is checked once for the whole batch, so a bad index raises a single error and no
    // instance is touched.
    if (!CheckObject(objectIndex, "Asking to change into non-existing object: ") || Run_CurrentRoom == nullptr) {
        return;
    }
    for (CInstance* instance : InstancesAt(x, y)) {
        ChangeChecked(instance, objectIndex, performEvents);
    }
}

void Command_PositionDestroy(float x, float y)
{
    if (Run_CurrentRoom == nullptr) {
        return;
    }
    for (CInstance* instance : InstancesAt(x, y)) {
        Command_Destroy(instance);
    }
}

void Command_RoomGoto(int32_t room, int32_t /*transitionKind*/)
{
    // Once a stop or game end is pending, no room request may overwrite it, or the game would
    // carry on in the new room.
    if (ExitRequested()) {
        DebugConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    // A bad index never becomes the pending code: the run loop would index the rooms with it.
    if (!Room_Exists(room)) {
        VM_Error("Unexisting room number: %d", room);
        Run_SetPendingRoom(ROOM_PENDING_STOP);
        return;
    }
    // The transition kind is stored as 0 whatever the caller passed.
    Run_GetGameValues().transitionKind = 0;
    Run_SetPendingRoom(room);
}

void Command_RoomGotoNext(int32_t transitionKind)
{
    const int32_t current = Run_GetCurrentRoomIndex();
    // The last room is tested before Room_Next is asked, because there is no room after it.
    // Otherwise the request goes through Command_RoomGoto and gets its exit and existence checks.
    if (current == Room_Last()) {
        VM_Error("Moving to next room after the last room.");
        Run_SetPendingRoom(ROOM_PENDING_STOP);
        return;
    }
    Command_RoomGoto(Room_Next(current), transitionKind);
}

void Command_RoomGotoPrevious(int32_t transitionKind)
{
    const int32_t current = Run_GetCurrentRoomIndex();
    if (current == Room_First()) {
        VM_Error("Moving to previous room before the first room.");
        Run_SetPendingRoom(ROOM_PENDING_STOP);
        return;
    }
    Command_RoomGoto(Room_Previous(current), transitionKind);
}

void Command_RoomRestart(int32_t transitionKind)
{
    // A restart is a request for the room already running, so it can be refused or replaced like
    // any other room request.
    Command_RoomGoto(Run_GetCurrentRoomIndex(), transitionKind);
}

void Command_GameEnd()
{
    if (g_debuggerRestart || g_gameEnding) {
        return;
    }
    g_gameEnding = true;
    // The list runs at most once, and the end is requested also when a game-end script throws.
    struct Finish {
        ~Finish()
        {
            GameFile_SetGameEndCount(-1);
            g_gameEnding = false;
            // A pending stop is kept. Anything else is replaced, including a room a game-end
            // script asked for: a request for room 3 made there is overwritten by the end-game
            // code.
            if (Run_GetPendingRoom() != ROOM_PENDING_STOP) {
                Run_SetPendingRoom(ROOM_PENDING_END_GAME);
            }
        }
    } finish;
    RunGameEndList();
}

void Run_RequestRestart()
{
    // Written straight to the pending code without the exit check of Command_RoomGoto, so it
    // replaces whatever was pending.
    Run_SetPendingRoom(ROOM_PENDING_RESTART);
    if (!GameHeader_Get().debuggerDisabled) {
        RunHook_Call(&RunHooks::debugGameRestarted);
    }
}

void Command_SetDebuggerRestart(bool restarting)
{
    g_debuggerRestart = restarting;
}

void Collision_ExcludeManagedInstances()
{
    SetManagedKeptOut(true);
}

void Collision_IncludeManagedInstances()
{
    SetManagedKeptOut(false);
}

int32_t Command_InstanceNumber(int32_t target)
{
    if (Run_CurrentRoom == nullptr) {
        return 0;
    }
    // The target ranges are tested in order: -3 for the whole room, then ids from INSTANCE_ID_BASE
    // up, then object indices from 0. Other negative targets give 0, and so does the id of a
    // deactivated instance.
    if (target == -3) {
        int32_t count = 0;
        for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->next) {
            count += IsActive(instance) ? 1 : 0;
        }
        return count;
    }
    if (target >= INSTANCE_ID_BASE) {
        return IsActive(Instance_Find(target)) ? 1 : 0;
    }
    return target >= 0 ? CountObjectInstances(target) : 0;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    return FindExtreme(x, y, target, kNearestStart, [](float distance, float best) { return distance < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    return FindExtreme(x, y, target, kFurthestStart, [](float distance, float best) { return distance > best; });
}

void Run_InitGlobals()
{
    RunGameValues& values = Run_GetGameValues();
    values.score = 0.0;
    values.lives = -1.0;
    values.health = 100.0;
    values.showScore = true;
    values.showLives = false;
    values.showHealth = false;
    values.showScoreAssigned = false;
    values.transitionKind = 0;
    values.cursorSprite = -1;
    values.gameId = 0;
    Run_SetCaption(&values.captionScore, "Score: '");
    Run_SetCaption(&values.captionLives, "Lives: ");
    Run_SetCaption(&values.captionHealth, "Health: ");
    Run_SetDrawEventsEnabled(true);
}

void Run_FreeGlobals()
{
    // Both flags are cleared along with the game state, so that in the next pass a leftover flag
    // cannot make Command_GameEnd return without doing anything.
    Run_ResetGameState();
    g_gameEnding = false;
    g_debuggerRestart = false;
}
