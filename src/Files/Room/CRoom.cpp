// Rooms: construction and teardown, copying and instantiation, instance lists and records, the reap and activation.
#include "Files/Room/CRoom.h"

#include <cmath>
#include <cstring>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomData.h"
#include "Files/Room/RoomServices.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/InstanceDestroy.h"
#include "Files/Run/RunPhysics.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunRooms.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// First allocation of the creation order without a useful hint, and its growth step: a room's
// instances are usually a few hundred.
constexpr int32_t kCreationOrderStep = 256;
// Parent chains are short; a longer walk means a cycle in hostile data and ends the walk.
constexpr int32_t kAncestorLimit = 10000;
// Flags that keep an active instance from its clean-up event when the room goes: destroyed,
// deactivated, persistent, on a UI layer (inactive instances are deactivated by definition).
constexpr uint32_t kNoActiveCleanUp =
    INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_ON_UI_LAYER;
constexpr uint32_t kNoInactiveCleanUp = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_ON_UI_LAYER;
// Alpha of a record colour: its top byte over this.
constexpr float kAlphaScale = 255.0f;

// Null stays null. The copy includes the terminator and belongs to the caller, who releases it
// with FreeText.
char* CopyText(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length));
    std::memcpy(copy, text, length);
    return copy;
}

// A text inside the game data image is left alone. The pointer is nulled either way, so a second
// call, as when the destructor goes on to Clear, does nothing.
void FreeText(char*& text)
{
    if (text != nullptr && !GameData_Contains(text)) {
        MEMORY_FREE(text);
    }
    text = nullptr;
}

// When the instance's object takes part in collisions only through an ancestor, the object is
// marked collision-tracked itself.
void InheritCollisionFlags(CInstance* instance)
{
    // The walk starts at the object itself and stops at the first definition with either flag. If
    // that is the object, nothing needs changing; if it is an ancestor, the object gets the
    // tracked flag.
    CObject* object = instance->object;
    int32_t depthLeft = kAncestorLimit;
    for (CObject* definition = object; definition != nullptr && depthLeft-- > 0; definition = definition->parent) {
        if ((definition->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED)) != 0) {
            if (definition != object) {
                object->flags |= OBJECT_FLAG_COLLISION_TRACKED;
            }
            return;
        }
    }
}

void CleanUp(CInstance* instance)
{
    // Raised before the event runs, so the mark is already visible to the event's code.
    // CarryOutRollbackDestroys tests it to avoid a second clean-up.
    instance->instanceFlags |= INSTANCE_FLAG_CLEANUP_DONE;
    PerformEventGuarded(instance, instance, EVENT_CLEAN_UP, 0);
}

// Lets InstantiateRecords skip a record whose instance is already being carried, which would
// otherwise exist twice under one id. Empty carried slots are passed over.
bool IsCarriedId(int32_t id)
{
    for (int32_t i = 0; i < Run_GetCarriedCount(); ++i) {
        CInstance* carried = Run_GetCarriedInstance(i);
        if (carried != nullptr && carried->id == id) {
            return true;
        }
    }
    return false;
}

// A managed instance made while the rollback lock is held is reported as a run-time error.
void CheckManagedCreation(CInstance* instance)
{
    // Stays null when the lock check supplies no reason; the message then ends with an empty text.
    const char* reason = nullptr;
    if (instance->HasFlag(INSTANCE_FLAG_MANAGED) && Room_ManagedObjectLocked(&reason)) {
        VM_Error("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
                 reason != nullptr ? reason : "");
    }
}

// A managed instance whose destroy the rollback layer put off (it may yet be rolled back) is destroyed
// once its frame lies below the due frame: with its events when its destroy asked for them, else
// with its clean-up event only. The count of pending destroys becomes what is left pending (a state
// loaded since may have brought back an instance whose destroy was pending).
void CarryOutRollbackDestroys(const CRoomInstanceList& active, const CRoomInstanceList& inactive, int64_t dueFrame)
{
    int32_t pending = 0;
    for (CInstance* instance = active.first; instance != nullptr;) {
        // Read before any event runs, so the walk does not depend on the instance's links
        // afterwards.
        CInstance* next = instance->next;
        const bool waiting = instance->HasFlag(INSTANCE_FLAG_EXCLUDED) && !instance->HasFlag(INSTANCE_FLAG_DESTROYED);
        if (waiting && instance->pendingDestroyFrame < dueFrame) {
            if (instance->HasFlag(INSTANCE_FLAG_PENDING_DESTROY_EVENTS)) {
                Command_Destroy(instance);
            } else if (!instance->HasFlag(INSTANCE_FLAG_CLEANUP_DONE)) {
                CleanUp(instance);
                // The instance is marked and counted here but stays listed;
                // RemoveDestroyedInstances unlinks it later in the same call.
                instance->instanceFlags |= INSTANCE_FLAG_DESTROYED;
                Room_NoteInstanceDestroyed();
            }
        } else if (waiting) {
            ++pending;
        }
        instance = next;
    }
    // Inactive instances are counted whatever their frame, but not destroyed here, so their
    // pending destroys stay pending.
    for (CInstance* instance = inactive.first; instance != nullptr; instance = instance->next) {
        pending += instance->HasFlag(INSTANCE_FLAG_EXCLUDED) && !instance->HasFlag(INSTANCE_FLAG_DESTROYED) ? 1 : 0;
    }
    Run_SetPendingRollbackDestroyCount(pending);
}

// Unlinks the instance from its object's lists; the binding itself is kept when asked.
void UnlinkFromObject(CInstance* instance, bool keepBinding)
{
    if (instance->object != nullptr) {
        instance->object->RemoveInstance(instance);
    }
    // DetachPersistentInstance asks to keep the pointer, because the instance lives on after
    // leaving the room and must still know its object.
    if (!keepBinding) {
        instance->object = nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and teardown

CRoom::CRoom()
{
    // The views must exist before Clear, which resets them through these pointers.
    for (RoomView*& view : views) {
        view = new RoomView();
    }
    Clear();
}

CRoom::~CRoom()
{
    // Clean-up events run with this room as the current one; the previous room is put back at the
    // end.
    CRoom* previous = Run_CurrentRoom;
    Run_CurrentRoom = this;
    for (CInstance* instance = activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        // Checked one by one, so an instance with any of these flags gets no clean-up event here.
        // The persistent ones get theirs from CleanUpPersistentInstances.
        if ((instance->instanceFlags & kNoActiveCleanUp) == 0) {
            CleanUp(instance);
        }
        instance = next;
    }
    for (CInstance* instance = inactiveInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if ((instance->instanceFlags & kNoInactiveCleanUp) == 0) {
            CleanUp(instance);
        }
        instance = next;
    }
    // Has to come before Clear, which would drop carried instances still on this room's lists
    // along with their roots and object bindings. Detaching keeps both.
    for (int32_t i = 0; i < Run_GetCarriedCount(); ++i) {
        CInstance* carried = Run_GetCarriedInstance(i);
        if (carried != nullptr) {
            DetachPersistentInstance(carried, true);
        }
    }
    // With the ownership flag lowered here, the Clear below also resets roomDataBase, which would
    // otherwise still point into the freed block.
    if (ownsRoomData) {
        ClearInstanceRecords();
        MEMORY_FREE(roomData);
        roomData = nullptr;
        ownsRoomData = false;
    }
    FreeText(caption);
    FreeText(creationCodeText);
    // The name is released here because Clear leaves it in place.
    FreeText(name);
    // Runs while the views still exist, since it resets them; they are deleted afterwards.
    Clear();
    for (RoomView*& view : views) {
        delete view;
        view = nullptr;
    }
    // Clear touches neither the physics world nor the storage of the two id lists below, so they
    // are released separately.
    delete physicsWorld;
    physicsWorld = nullptr;
    MEMORY_FREE(sequenceElements);
    MEMORY_FREE(effectLayers);
    // If this room was the current one, the pointer becomes null rather than leading to a deleted
    // room.
    Run_CurrentRoom = previous == this ? nullptr : previous;
}

// Returns the room to its defaults and empties it, but keeps its name, view objects, physics world
// and any room data it owns. Everything borrowed is forgotten without being freed.
void CRoom::Clear()
{
    width = ROOM_DEFAULT_WIDTH;
    height = ROOM_DEFAULT_HEIGHT;
    speed = ROOM_DEFAULT_SPEED;
    persistent = false;
    viewsEnabled = false;
    clearViewportBackground = false;
    clearDisplayBuffer = false;
    physicsWorldEnabled = false;
    // Texts are owned copies: freed here rather than dropped, so a cleared room leaks nothing.
    FreeText(caption);
    FreeText(creationCodeText);
    roomData = ownsRoomData ? roomData : nullptr;
    roomDataBase = ownsRoomData ? roomDataBase : nullptr;
    if (!ownsRoomData) {
        DropInstanceRecords();
    }
    for (RoomView* view : views) {
        view->SetDefaults();
    }
    // With false, instances on UI layers go as well.
    ClearActiveInstances(false);
    ClearInactiveInstances(false);
    MEMORY_FREE(creationOrder);
    creationOrder = nullptr;
    creationOrderCount = 0;
    creationOrderCapacity = 0;
    RoomLayers_FreeAll(this);
    // Just the count is reset; the array and its capacity stay for AppendId to fill again.
    sequenceElementCount = 0;
    // Done after both instance lists are emptied, so the rebuilt tree holds none of the dropped
    // instances.
    CollisionTree_Rebuild(false);
    g_CollisionAllInstancesMode = false;
}

// Overwrites roomData without freeing it, so call this on a room that owns no data yet.
void CRoom::CreateEmptyRoomData()
{
    roomData = RoomData_CreateOwn(ROOM_DEFAULT_SPEED);
    roomDataBase = roomData;
    ownsRoomData = true;
}

void CRoom::CreatePhysicsWorld(int32_t updateSpeed)
{
    // The old world goes first, so a rejected scale leaves the room with no world rather than an
    // outdated one. The test below asks for "not greater than zero" because that also catches a
    // NaN, for which every ordered comparison is false.
    delete physicsWorld;
    physicsWorld = nullptr;
    // Every conversion divides by the scale.
    if (!(physicsPixelsToMetres > 0.0f) || !std::isfinite(physicsPixelsToMetres)) {
        ErrorConsole->Output("Room %s: physics scale %g is not a positive number: the room has no physics world\n",
                             name != nullptr ? name : "", static_cast<double>(physicsPixelsToMetres));
        return;
    }
    physicsWorld = new CPhysicsWorld(physicsPixelsToMetres, updateSpeed, Run_GetPhysicsListener());
    physicsWorld->SetGravity(static_cast<float>(physicsGravityX), static_cast<float>(physicsGravityY));
}

int32_t CRoom::GetRoomDataSpeed() const
{
    // Without room data the default speed stands in; CopyRoomData uses this result for the block
    // of an owning room.
    return roomData != nullptr ? RoomData_ReadI32(roomData, ROOM_RECORD_SPEED) : ROOM_DEFAULT_SPEED;
}

// ---------------------------------------------------------------------------------------------
// Copying

void CRoom::CopyFrom(CRoom* source, bool clearFirst, bool instantiate)
{
    // Without clearing, the instances already here stay and the new ones are appended behind them.
    // A null source with clearFirst simply gives an empty room.
    if (clearFirst) {
        Clear();
    }
    if (source == nullptr) {
        return;
    }
    // The old text is freed before the source's is copied, so source must be a different room.
    FreeText(caption);
    caption = CopyText(source->caption);
    width = source->width;
    height = source->height;
    speed = source->speed;
    persistent = source->persistent;
    FreeText(creationCodeText);
    creationCodeText = CopyText(source->creationCodeText);
    creationCode = source->creationCode;
    physicsWorldEnabled = source->physicsWorldEnabled;
    physicsGravityX = source->physicsGravityX;
    physicsGravityY = source->physicsGravityY;
    physicsPixelsToMetres = source->physicsPixelsToMetres;
    viewsEnabled = source->viewsEnabled;
    clearViewportBackground = source->clearViewportBackground;
    clearDisplayBuffer = source->clearDisplayBuffer;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        views[i]->CopySettingsFrom(*source->views[i]);
        // Set after the settings, so the id of this room's own camera clone stands whatever the
        // settings copy wrote.
        views[i]->cameraId = Room_CloneViewCamera(source->views[i]->cameraId);
    }
    if (source->physicsWorld != nullptr) {
        // The existing world is replaced only when the source has one; otherwise this room keeps
        // what it had.
        delete physicsWorld;
        physicsWorld = new CPhysicsWorld(*source->physicsWorld);
    }
    // Layers come before the records, because InstantiateRecord looks up each instance's layer by
    // id in this room.
    RoomLayers_Copy(this, source);
    CopyRoomData(source);

    const bool sourceIsFirst = Room_SharesFirstRoomData(source);
    // On the first visit to the first room, the creation order is taken whole from the source's
    // list. InstantiateRecords tests the same conditions and then adds no ids, so none is entered
    // twice.
    if (source->creationOrder != nullptr && !Room_FirstRoomVisited() && sourceIsFirst) {
        for (int32_t i = 0; i < source->creationOrderCount; ++i) {
            AddCreationOrderId(source->creationOrder[i], source->creationOrderCount);
        }
    }
    if (instantiate && source->instanceRecords != nullptr) {
        InstantiateRecords(source);
    }
    // Marked only now, because the creation order tests above and in InstantiateRecords must still
    // see the room as unvisited.
    if (Room_SharesFirstRoomData(this)) {
        Room_SetFirstRoomVisited(true);
    }
    CopyLiveInstances(source);
}

void CRoom::CopyRoomData(CRoom* source)
{
    // A room without its own data borrows the source's data and record table. DropInstanceRecords
    // has lowered m_ownsRecordTable by then, so the borrowed table is not freed from here.
    if (!ownsRoomData) {
        roomData = source->roomData;
        roomDataBase = source->roomDataBase;
        DropInstanceRecords();
        instanceRecords = source->instanceRecords;
        return;
    }
    ClearInstanceRecords();
    MEMORY_FREE(roomData);
    // An owning room gets a new block carrying the source's speed and its own copy of the records,
    // so later changes to either room's table do not reach the other.
    roomData = RoomData_CreateOwn(source->GetRoomDataSpeed());
    roomDataBase = roomData;
    instanceRecords = RoomInstanceRecords_Copy(source->instanceRecords, 0);
    m_ownsRecordTable = instanceRecords != nullptr;
}

CInstance* CRoom::InstantiateRecord(const RoomInstanceRecord& record)
{
    auto* instance = new CInstance(static_cast<float>(record.x), static_cast<float>(record.y), record.id,
                                   record.objectIndex, true);
    instance->creationCode = Code_Get(record.creationCode);
    instance->preCreationCode = Code_Get(record.preCreationCode);
    instance->SetImageXScale(record.xscale);
    instance->SetImageYScale(record.yscale);
    instance->imageSpeed = record.imageSpeed;
    instance->imageIndex = static_cast<float>(record.imageIndex);
    // The low 24 bits are the blend colour and the top byte is the alpha: 0x80FF0000 gives blend
    // 0xFF0000 and alpha 128 / 255, about 0.502.
    instance->imageBlend = record.colour & 0xFFFFFF;
    instance->imageAlpha = static_cast<float>(record.colour >> 24) / kAlphaScale;
    instance->SetImageAngle(record.angle);
    instance->UpdateSimpleDrawFlag();
    // Only the object index is replaced; the other fields of the current event are read back and
    // kept.
    CurrentEvent event = Event_GetCurrent();
    event.objectIndex = record.objectIndex;
    Event_SetCurrent(event);
    instance->CreatePhysicsFixture(this);
    CLayer* layer = RoomLayers_FindByID(this, RoomLayers_GetInstanceLayerID(this, record.id));
    // An instance whose layer cannot be found still enters the room's lists, just without being
    // placed on a layer here.
    if (layer != nullptr) {
        RoomLayers_AddInstanceToLayer(this, layer, instance, 0);
    }
    // The same three registrations as FinishNewInstance, done before the collision refresh so that
    // it works on a listed instance.
    GC_AddRoot(instance);
    activeInstances.Append(instance);
    InstanceIdTable_Add(instance);
    CollisionTree_RefreshAndQueue(instance);
    return instance;
}

void CRoom::InstantiateRecords(CRoom* source)
{
    const bool sourceIsFirst = Room_SharesFirstRoomData(source);
    const uint64_t count = source->instanceRecords->count;
    RoomInstanceRecord** entries = source->instanceRecords->Entries();
    for (uint64_t j = 0; j < count; ++j) {
        const RoomInstanceRecord& record = *entries[j];
        // A record whose object has no definition makes no instance.
        if (Object_Find(record.objectIndex) == nullptr || IsCarriedId(record.id)) {
            continue;
        }
        InstantiateRecord(record);
        // The first room's order comes from its creation order list; without one (records below
        // version 4) the record order stands in, so its create events still run.
        if (Room_FirstRoomVisited() || !sourceIsFirst || source->creationOrder == nullptr) {
            // The record count serves as the first allocation's size: with 300 records the list
            // starts at 300 slots and does not grow during this loop.
            AddCreationOrderId(static_cast<uint32_t>(record.id), static_cast<int32_t>(count));
        }
    }
}

void CRoom::CopyLiveInstances(CRoom* source)
{
    // Copies keep the original's id, position and object index and are appended in the source's
    // order. The originals stay in the source room.
    for (CInstance* original = source->activeInstances.first; original != nullptr; original = original->next) {
        auto* copy = new CInstance(original->x, original->y, original->id, original->objectIndex, false);
        copy->CopyFrom(original, true);
        GC_AddRoot(copy);
        activeInstances.Append(copy);
        InstanceIdTable_Add(copy);
    }
    for (CInstance* original = source->inactiveInstances.first; original != nullptr; original = original->next) {
        auto* copy = new CInstance(original->x, original->y, original->id, original->objectIndex, false);
        copy->CopyFrom(original, false);
        // Marks the copy as being on the inactive list, as UpdateActivation does when it moves an
        // instance there.
        copy->instanceFlags |= INSTANCE_FLAG_ACTIVATION_LISTED;
        GC_AddRoot(copy);
        inactiveInstances.Append(copy);
        InstanceIdTable_Add(copy);
    }
}

// ---------------------------------------------------------------------------------------------
// Instance creation

void CRoom::FinishNewInstance(CInstance* instance)
{
    // The root, the active list and the id table are the registrations shared by the creation
    // methods and AddInstance. Callers then add the layer, the inherited collision flag and the
    // collision tree entry.
    GC_AddRoot(instance);
    activeInstances.Append(instance);
    InstanceIdTable_Add(instance);
}

CInstance* CRoom::AddNewInstance(float x, float y, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, Room_NextInstanceId(), objectIndex, true);
    instance->CreatePhysicsFixture(this);
    FinishNewInstance(instance);
    RoomLayers_AddInstance(this, instance);
    // Comes before the collision refresh, so the object already carries an inherited tracking flag
    // when the tree looks at the instance.
    InheritCollisionFlags(instance);
    CollisionTree_RefreshAndQueue(instance);
    return instance;
}

CInstance* CRoom::CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, Room_NextInstanceId(), objectIndex, true);
    instance->CreatePhysicsFixture(this);
    FinishNewInstance(instance);
    // Set before RoomLayers_AddInstance, which is passed no depth and has just the instance itself
    // to go by.
    instance->depth = static_cast<float>(depth);
    RoomLayers_AddInstance(this, instance);
    InheritCollisionFlags(instance);
    CollisionTree_RefreshAndQueue(instance);
    // Checked last, so by the time the error is raised the instance is fully registered in the
    // room.
    CheckManagedCreation(instance);
    return instance;
}

CInstance* CRoom::CreateInstance(float x, float y, CLayer* layer, int32_t objectIndex)
{
    // Returning before Room_NextInstanceId means a failed call uses up no id.
    if (layer == nullptr) {
        return nullptr;
    }
    auto* instance = new CInstance(x, y, Room_NextInstanceId(), objectIndex, true);
    instance->CreatePhysicsFixture(this);
    FinishNewInstance(instance);
    // The depth is taken from the layer, so the instance agrees with the layer it is put on.
    instance->depth = static_cast<float>(RoomLayers_GetDepth(layer));
    RoomLayers_AddInstanceToLayer(this, layer, instance, 0);
    InheritCollisionFlags(instance);
    CollisionTree_RefreshAndQueue(instance);
    CheckManagedCreation(instance);
    return instance;
}

// Takes in an instance that already exists: its id stays and no physics fixture is made. The
// collision tree is told that it moved instead of being refreshed for a new instance.
void CRoom::AddInstance(CInstance* instance)
{
    FinishNewInstance(instance);
    RoomLayers_AddInstance(this, instance);
    InheritCollisionFlags(instance);
    CollisionTree_MarkMoved(instance);
}

// ---------------------------------------------------------------------------------------------
// Instance records

int64_t CRoom::GetInstanceRecordCount() const
{
    // Signed, so that GetInstanceRecord can reject negative indices and indices past the end with
    // plain comparisons.
    return instanceRecords != nullptr ? static_cast<int64_t>(instanceRecords->count) : 0;
}

RoomInstanceRecord* CRoom::GetInstanceRecord(int64_t index) const
{
    if (index < 0 || index >= GetInstanceRecordCount()) {
        return nullptr;
    }
    // The pointer leads into the table itself and holds only until the table is replaced, which
    // AddInstanceRecord does on each call.
    return instanceRecords->Entries()[index];
}

int32_t CRoom::AddInstanceRecord(int32_t x, int32_t y, int32_t objectIndex)
{
    // The present table may be shared with another room, so it is not extended in place. A copy
    // with one spare entry is made: three records become four, and the new one is at index 3.
    RoomInstanceRecordTable* table = RoomInstanceRecords_Copy(instanceRecords, 1);
    RoomInstanceRecord* record = table->Entries()[table->count - 1];
    const int32_t id = Room_NextInstanceId();
    *record = RoomInstanceRecord{x, y, objectIndex, id, -1, 1.0f, 1.0f,
                                 1.0f, 0, 0xFFFFFFFF, 0.0f, -1};
    // Dropped only after the copy is complete, since the copy reads from it.
    DropInstanceRecords();
    instanceRecords = table;
    m_ownsRecordTable = true;
    // Until the first room has been visited, CopyFrom takes its order from the creation order
    // list, so a record added at run time must be entered there too.
    if (!Room_FirstRoomVisited() && Room_SharesFirstRoomData(this)) {
        AddCreationOrderId(static_cast<uint32_t>(id), 0);
    }
    return id;
}

void CRoom::ClearInstanceRecords()
{
    DropInstanceRecords();
}

// A table another room shares, or one in the game data image, is never freed here.
void CRoom::DropInstanceRecords()
{
    if (m_ownsRecordTable && !GameData_Contains(instanceRecords)) {
        MEMORY_FREE(instanceRecords);
    }
    instanceRecords = nullptr;
    m_ownsRecordTable = false;
}

void CRoom::TakeInstanceRecords(RoomInstanceRecordTable* table)
{
    // Ownership of the new table passes to the room, and null leaves it without records. The table
    // must not be the one the room already owns, which is freed here.
    DropInstanceRecords();
    instanceRecords = table;
    m_ownsRecordTable = table != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Removal

void CRoom::RemoveInstanceKeeping(CInstance* instance, bool dropRoot, bool leaveLayer, bool mustBeListed,
                                  bool keepBinding)
{
    // Dropping the root always takes the instance off its layer too, so no layer element is left
    // for an instance that may be collected.
    if (dropRoot || leaveLayer) {
        RoomLayers_RemoveInstance(this, instance);
    }
    InstanceIdTable_RemoveInstance(instance);
    UnlinkFromObject(instance, keepBinding);
    if (dropRoot) {
        GC_RemoveRoot(instance);
    }
    // The list is picked by the flag, not searched for. With mustBeListed an instance missing from
    // it is skipped, because Unlink makes no check itself and would lower the count regardless.
    CRoomInstanceList& list = instance->HasFlag(INSTANCE_FLAG_DEACTIVATED) ? inactiveInstances : activeInstances;
    if (!mustBeListed || list.Contains(instance)) {
        list.Unlink(instance);
    }
}

void CRoom::RemoveInstance(CInstance* instance, bool dropRoot, bool leaveLayer, bool mustBeListed)
{
    RemoveInstanceKeeping(instance, dropRoot, leaveLayer, mustBeListed, false);
}

void CRoom::DetachPersistentInstance(CInstance* instance, bool leaveLayer)
{
    // Instances on a UI layer stay on their layer even when the caller asks for the layer to be
    // left.
    bool leave = leaveLayer && !instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER);
    // The root and the object binding are kept, since the instance goes on living outside this
    // room's lists.
    RemoveInstanceKeeping(instance, false, leave, true, true);
}

// Searches both lists instead of relying on the deactivated flag, and does nothing when the
// instance is on neither. Its layer, id table entry and object binding are left as they are.
void CRoom::UnlinkInstance(CInstance* instance)
{
    if (inactiveInstances.Contains(instance)) {
        inactiveInstances.Unlink(instance);
    } else if (activeInstances.Contains(instance)) {
        activeInstances.Unlink(instance);
    } else {
        return;
    }
    GC_RemoveRoot(instance);
}

// Undoes every registration but does not delete the instance; it merely stops being a root. The
// caller must have saved the next pointer, as Unlink clears it, and must pass the list the
// instance is really on.
void CRoom::DropInstance(CInstance* instance, CRoomInstanceList& list)
{
    RoomLayers_RemoveInstance(this, instance);
    InstanceIdTable_RemoveInstance(instance);
    UnlinkFromObject(instance, false);
    GC_RemoveRoot(instance);
    list.Unlink(instance);
}

void CRoom::ClearActiveInstances(bool keepUI)
{
    for (CInstance* instance = activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (!(keepUI && instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER))) {
            // Taken off the deferred lists before it is dropped, so no later work there refers to
            // it.
            Run_RemoveFromDeferredLists(instance);
            DropInstance(instance, activeInstances);
        }
        instance = next;
    }
    // Kept UI instances still need the list's ends and count, so the list is reset only when
    // nothing was kept.
    if (!keepUI) {
        activeInstances = CRoomInstanceList();
    }
}

void CRoom::ClearInactiveInstances(bool keepUI)
{
    for (CInstance* instance = inactiveInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (!(keepUI && instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER))) {
            DropInstance(instance, inactiveInstances);
        }
        instance = next;
    }
    if (!keepUI) {
        inactiveInstances = CRoomInstanceList();
    }
}

void CRoom::RemoveManagedInstances()
{
    for (CInstance* instance = activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (instance->HasFlag(INSTANCE_FLAG_MANAGED)) {
            // Being persistent does not spare a managed instance here; the flag is cleared and it
            // is dropped with the others.
            instance->instanceFlags &= ~INSTANCE_FLAG_PERSISTENT;
            Run_RemoveFromDeferredLists(instance);
            DropInstance(instance, activeInstances);
        }
        instance = next;
    }
}

void CRoom::RemoveDestroyedInstances(bool rollbackNow)
{
    // Due: what the session has confirmed, or, when the room is left, everything up to this frame.
    if (Run_GetPendingRollbackDestroyCount() > 0) {
        // The due frame itself is excluded, hence the + 1: leaving the room at frame 100 gives
        // 101, which still takes in destroys put off at frame 100. Otherwise a confirmed frame of
        // 100 takes in those up to 99.
        const int64_t due = rollbackNow ? Run_GetRollbackFrame() + 1 : Run_GetRollbackConfirmedFrame();
        CarryOutRollbackDestroys(activeInstances, inactiveInstances, due);
    }
    // Read after the pending destroys were carried out, so the instances they marked are reaped in
    // this call.
    const int32_t destroyed = Room_GetDestroyedCount();
    const bool rebuild = destroyed > ROOM_REAP_REBUILD_THRESHOLD;
    if (rebuild) {
        // Each removal below then finds no tree to update; one rebuild follows.
        CollisionTree_FreeAll();
    }
    // With nothing destroyed, neither list is walked. Otherwise both are, as a deactivated
    // instance can be destroyed too.
    if (destroyed > 0) {
        for (CRoomInstanceList* list : {&activeInstances, &inactiveInstances}) {
            for (CInstance* instance = list->first; instance != nullptr;) {
                CInstance* next = instance->next;
                if (instance->HasFlag(INSTANCE_FLAG_DESTROYED)) {
                    Run_RemoveFromDepthChanges(instance);
                    CollisionTree_RemoveInstance(instance);
                    DropInstance(instance, *list);
                    Room_NoteInstanceReaped();
                }
                instance = next;
            }
        }
    }
    if (rebuild) {
        // Runs after the loops, so the new tree is built once and without the reaped instances.
        CollisionTree_Rebuild(false);
        Room_ResetDestroyedCount();
    }
}

// Brings the two lists into line with the deactivated flag, which elsewhere is merely set or
// cleared. Activations are handled first, then deactivations; a moved instance goes to the end of
// its new list, so it does not get its old place back.
void CRoom::UpdateActivation()
{
    for (CInstance* instance = inactiveInstances.first; instance != nullptr;) {
        // Saved before the move, because Append resets the instance's next pointer.
        CInstance* next = instance->next;
        if (!instance->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
            inactiveInstances.Unlink(instance);
            activeInstances.Append(instance);
            instance->instanceFlags &= ~INSTANCE_FLAG_ACTIVATION_LISTED;
            // An object's own instance lists hold active instances, so it is entered again here
            // and taken out in the second loop.
            if (instance->object != nullptr) {
                instance->object->AddInstance(instance);
            }
            // Called after the lists and the flag are settled, so the layer sees the instance's
            // new state.
            RoomLayers_ReorderInstanceElement(this, instance);
        }
        instance = next;
    }
    for (CInstance* instance = activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (instance->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
            activeInstances.Unlink(instance);
            inactiveInstances.Append(instance);
            if (instance->object != nullptr) {
                instance->object->RemoveInstance(instance);
            }
            instance->instanceFlags |= INSTANCE_FLAG_ACTIVATION_LISTED;
            RoomLayers_ReorderInstanceElement(this, instance);
        }
        instance = next;
    }
}

void CRoom::UpdateLayers()
{
    RoomLayers_Update(this);
}

// The destructor gives persistent instances no clean-up event, so theirs is run from here. Only
// active ones are reached, and they stay in the room.
void CRoom::CleanUpPersistentInstances()
{
    for (CInstance* instance = activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (instance->HasFlag(INSTANCE_FLAG_PERSISTENT)) {
            PerformEventGuarded(instance, instance, EVENT_CLEAN_UP, 0);
        }
        instance = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Small id lists

namespace {

// Appends to a growable id array: doubled when full (1 when empty).
void AppendId(uint32_t*& ids, int32_t& count, int32_t& capacity, uint32_t id)
{
    // The capacity goes 1, 2, 4, 8, so a fifth id raises it from 4 to 8. The array pointer is
    // passed by reference because growing may move the block.
    if (count == capacity) {
        capacity = capacity == 0 ? 1 : capacity * 2;
        ids = static_cast<uint32_t*>(MEMORY_REALLOC(ids, sizeof(uint32_t) * static_cast<uint64_t>(capacity)));
    }
    ids[count++] = id;
}

// Moves the last entry into the removed one's place.
void RemoveId(uint32_t* ids, int32_t& count, uint32_t id)
{
    // Order is not kept: removing 5 from 5, 7, 9 leaves 9, 7. Only the first match goes, and an
    // unknown id changes nothing.
    for (int32_t i = 0; i < count; ++i) {
        if (ids[i] == id) {
            ids[i] = ids[--count];
            return;
        }
    }
}

}  // namespace

// The hint matters only for the first allocation, where a value below 1 means 256 slots. Later
// growth adds a fixed 256, so a full list of 300 grows to 556. Ids are appended in call order
// without a check for duplicates.
void CRoom::AddCreationOrderId(uint32_t id, int32_t capacityHint)
{
    if (creationOrder == nullptr) {
        creationOrderCapacity = capacityHint < 1 ? kCreationOrderStep : capacityHint;
        creationOrder = static_cast<uint32_t*>(
            MEMORY_ALLOC_CLEAR(sizeof(uint32_t) * static_cast<uint64_t>(creationOrderCapacity)));
        creationOrderCount = 0;
    } else if (creationOrderCount == creationOrderCapacity) {
        creationOrderCapacity += kCreationOrderStep;
        creationOrder = static_cast<uint32_t*>(
            MEMORY_REALLOC(creationOrder, sizeof(uint32_t) * static_cast<uint64_t>(creationOrderCapacity)));
    }
    creationOrder[creationOrderCount++] = id;
}

// Unlike AddEffectLayer, this does not look for the id first, so adding it twice stores it twice.
void CRoom::AddSequenceElement(uint32_t id)
{
    AppendId(sequenceElements, sequenceElementCount, sequenceElementCapacity, id);
}

void CRoom::RemoveSequenceElement(uint32_t id)
{
    RemoveId(sequenceElements, sequenceElementCount, id);
}

void CRoom::AddEffectLayer(uint32_t id)
{
    for (int32_t i = 0; i < effectLayerCount; ++i) {
        if (effectLayers[i] == id) {
            return;
        }
    }
    AppendId(effectLayers, effectLayerCount, effectLayerCapacity, id);
}

void CRoom::RemoveEffectLayer(uint32_t id)
{
    RemoveId(effectLayers, effectLayerCount, id);
}

void CRoom::ClearEffectLayers()
{
    // The storage is kept for the next additions and freed by the destructor.
    effectLayerCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Instance lists

void CRoomInstanceList::Append(CInstance* instance)
{
    // The old links are overwritten, so the instance must already be off any other list. On an
    // empty list it becomes both first and last.
    instance->next = nullptr;
    instance->previous = last;
    (last != nullptr ? last->next : first) = instance;
    last = instance;
    ++count;
}

void CRoomInstanceList::Prepend(CInstance* instance)
{
    // The mirror image of Append: on an empty list, last is set as well, so both ends meet at the
    // one instance.
    instance->previous = nullptr;
    instance->next = first;
    (first != nullptr ? first->previous : last) = instance;
    first = instance;
    ++count;
}

bool CRoomInstanceList::Contains(const CInstance* instance) const
{
    // An instance on no list has no neighbours; only a listed one needs the walk (it may be on
    // another room's list).
    if (instance->next == nullptr && instance->previous == nullptr) {
        // An instance without neighbours is either the sole entry, and then also first, or not on
        // this list at all.
        return first == instance;
    }
    for (const CInstance* entry = first; entry != nullptr; entry = entry->next) {
        if (entry == instance) {
            return true;
        }
    }
    return false;
}

// The instance must be on this list. One without neighbours sets both ends to null, which is right
// for a sole entry but would lose all the others if it were not listed here.
void CRoomInstanceList::Unlink(CInstance* instance)
{
    (instance->previous != nullptr ? instance->previous->next : first) = instance->next;
    (instance->next != nullptr ? instance->next->previous : last) = instance->previous;
    // Contains takes null links to mean that the instance has no neighbours, so stale ones must
    // not remain.
    instance->next = nullptr;
    instance->previous = nullptr;
    --count;
}
