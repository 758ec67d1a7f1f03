// Rooms: adding, removing and unlinking instances.
#include "Files/Room/CRoom.h"

#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Physics/CPhysicsWorld.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunInstances.h"

void CRoomInstanceList::Append(CInstance* instance)
{
    instance->next = nullptr;
    instance->previous = last;
    (last != nullptr ? last->next : first) = instance;
    last = instance;
    ++count;
}

bool CRoomInstanceList::Contains(const CInstance* instance) const
{
    // An instance on no list has no neighbours; only a listed one needs the walk (it may be on
    // another room's list).
    if (instance->next == nullptr && instance->previous == nullptr) {
        return first == instance;
    }
    for (const CInstance* entry = first; entry != nullptr; entry = entry->next) {
        if (entry == instance) {
            return true;
        }
    }
    return false;
}

void CRoomInstanceList::Unlink(CInstance* instance)
{
    (instance->previous != nullptr ? instance->previous->next : first) = instance->next;
    (instance->next != nullptr ? instance->next->previous : last) = instance->previous;
    instance->next = nullptr;
    instance->previous = nullptr;
    --count;
}

CRoom::~CRoom()
{
    delete physicsWorld;
}

void CRoom::AddInstance(CInstance* instance)
{
    GC_AddRoot(instance);
    activeInstances.Append(instance);
    InstanceIdTable_Add(instance);
    CollisionTree_MarkMoved(instance);
}

void CRoom::RemoveInstance(CInstance* instance, bool dropRoot, bool /*leaveLayer*/, bool mustBeListed)
{
    InstanceIdTable_Remove(instance->id);
    if (instance->object != nullptr) {
        instance->object->RemoveInstance(instance);
        instance->object = nullptr;
    }
    if (dropRoot) {
        GC_RemoveRoot(instance);
    }
    CRoomInstanceList& list = instance->HasFlag(INSTANCE_FLAG_DEACTIVATED) ? inactiveInstances : activeInstances;
    if (!mustBeListed || list.Contains(instance)) {
        list.Unlink(instance);
    }
}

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

void CRoom::UpdateActivation()
{
    for (CInstance* instance = inactiveInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (!instance->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
            inactiveInstances.Unlink(instance);
            activeInstances.Append(instance);
            instance->instanceFlags &= ~INSTANCE_FLAG_ACTIVATION_LISTED;
            if (instance->object != nullptr) {
                instance->object->AddInstance(instance);
            }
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
        }
        instance = next;
    }
}

namespace {

void RemoveDestroyedFrom(CRoom* room, CRoomInstanceList& list)
{
    for (CInstance* instance = list.first; instance != nullptr;) {
        CInstance* next = instance->next;
        if (instance->HasFlag(INSTANCE_FLAG_DESTROYED)) {
            Run_RemoveFromDepthChanges(instance);
            room->RemoveInstance(instance, true, true, true);
        }
        instance = next;
    }
}

}  // namespace

void CRoom::RemoveDestroyedInstances(bool /*rollbackNow*/)
{
    RemoveDestroyedFrom(this, activeInstances);
    RemoveDestroyedFrom(this, inactiveInstances);
}

void CRoom::UpdateLayers() {}
