// Instance destruction: marking instances destroyed, with or without their events, or pending a rollback destroy.
#include "Files/Run/InstanceDestroy.h"

#include "Files/Code/Script.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"

#include <vector>

namespace {

bool IsInstance(const KVObjectBase* object)
{
    return object != nullptr && object->kind == OBJECT_KIND_INSTANCE;
}

// The cached list that holds the instance must be rebuilt.
void MarkListStale(const CInstance* instance)
{
    if (instance->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
        Run_ActivationListsChanged = true;
    } else {
        Run_InstanceListsChanged = true;
    }
}

void MarkDestroyed(CInstance* instance)
{
    instance->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    Room_NoteInstanceDestroyed();
    MarkListStale(instance);
}

// Bit 7 first: a clean-up that destroys its instance again finds it taken.
void DestroyWithoutEvents(CInstance* instance)
{
    if (instance->HasFlag(INSTANCE_FLAG_CLEANUP_DONE)) {
        return;
    }
    instance->instanceFlags |= INSTANCE_FLAG_CLEANUP_DONE;
    PerformEventGuarded(instance, instance, EVENT_CLEAN_UP, 0);
    MarkDestroyed(instance);
}

// Marks a managed instance for the rollback layer; a second request keeps the first one's frame.
void MarkPendingRollbackDestroy(CInstance* instance, bool performEvents)
{
    if (instance->HasFlag(INSTANCE_FLAG_EXCLUDED)) {
        return;
    }
    instance->instanceFlags |= INSTANCE_FLAG_EXCLUDED;
    Run_NotePendingRollbackDestroy();
    instance->pendingDestroyFrame = Run_GetRollbackFrame();
    if (performEvents) {
        instance->instanceFlags |= INSTANCE_FLAG_PENDING_DESTROY_EVENTS;
    } else {
        instance->instanceFlags &= ~INSTANCE_FLAG_PENDING_DESTROY_EVENTS;
    }
}

void DestroyOne(KVObjectBase* object, bool performEvents, bool ignoreRollback)
{
    if (!IsInstance(object)) {
        VM_Error("not an instance");
        return;
    }
    CInstance* instance = static_cast<CInstance*>(object);
    const char* reason = nullptr;
    if (instance->object != nullptr && (instance->object->flags & OBJECT_FLAG_MANAGED) != 0 &&
        Room_ManagedObjectLocked(&reason)) {
        // Returns only while errors are suppressed; the instance is then handled as usual.
        VM_Error("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
    }
    if ((instance->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED)) != 0) {
        return;
    }
    if (!ignoreRollback && instance->HasFlag(INSTANCE_FLAG_MANAGED) && Run_IsRollbackEnabled()) {
        MarkPendingRollbackDestroy(instance, performEvents);
    } else if (performEvents) {
        Command_Destroy(instance);
    } else {
        DestroyWithoutEvents(instance);
    }
}

bool NamesOneObject(int32_t target)
{
    return target == -1 || target == -2 || target >= INSTANCE_ID_BASE;
}

}  // namespace

void Instance_Destroy(CInstance* self, CInstance* other, int32_t target, bool performEvents, bool ignoreRollback)
{
    CInstanceIterator walk;
    walk.Init(target, Instance_AsObject(self), Instance_AsObject(other), false);
    if (NamesOneObject(target)) {
        if (KVObjectBase* object = walk.Current()) {
            DestroyOne(object, performEvents, ignoreRollback);
        }
        return;
    }
    // Events may create instances and relink the lists: walk a copy of the instances there now.
    std::vector<KVObjectBase*> found;
    for (KVObjectBase* object = walk.Current(); object != nullptr; walk.Next(), object = walk.Current()) {
        found.push_back(object);
    }
    for (KVObjectBase* object : found) {
        DestroyOne(object, performEvents, ignoreRollback);
    }
}

void Command_Destroy(CInstance* instance)
{
    if (!IsInstance(Instance_AsObject(instance))) {
        VM_Error("not an instance");
        return;
    }
    if (instance->HasFlag(INSTANCE_FLAG_CLEANUP_DONE)) {
        return;
    }
    instance->instanceFlags |= INSTANCE_FLAG_CLEANUP_DONE;
    PerformEventGuarded(instance, instance, EVENT_DESTROY, 0);
    PerformEventGuarded(instance, instance, EVENT_CLEAN_UP, 0);
    MarkDestroyed(instance);
}
