// Moved and check lists of the collision index and the membership bit of each instance.
#include "Files/Run/CollisionTree.h"

#include "Files/Code/Instance/CInstance.h"
#include "Files/Object/CObject.h"

bool g_CollisionAllInstancesMode = false;

namespace {

// Flags that skip an instance when the moved list is flushed: destroyed, deactivated, excluded.
constexpr uint32_t kFlushSkipMask = 0x00100003;

InstanceNodeList& MovedList()
{
    static InstanceNodeList list;
    return list;
}

InstanceNodeList& CheckList()
{
    static InstanceNodeList list;
    return list;
}

bool DefinitionHas(const CInstance* instance, uint32_t flags)
{
    return instance->object != nullptr && (instance->object->flags & flags) != 0;
}

}  // namespace

void CollisionTree_MarkMoved(CInstance* instance)
{
    if (DefinitionHas(instance, OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED) ||
        instance->HasFlag(INSTANCE_FLAG_SOLID)) {
        MovedList().PushFront(&instance->listNodes[INSTANCE_NODE_MOVED]);
        CollisionTree_QueueCheck(instance);
    }
}

void CollisionTree_QueueCheck(CInstance* instance)
{
    if (DefinitionHas(instance, OBJECT_FLAG_COLLISION_EVENTS)) {
        CheckList().PushFront(&instance->listNodes[INSTANCE_NODE_CHECK]);
    }
}

void CollisionTree_RemoveInstance(CInstance* instance)
{
    // The spatial trees hold no entries yet: leaving the index only clears the membership bit.
    instance->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    instance->listNodes[INSTANCE_NODE_MOVED].Unlink();
    instance->listNodes[INSTANCE_NODE_CHECK].Unlink();
}

void CollisionTree_UpdateInstance(CInstance* /*instance*/, const float* /*newBox*/)
{
    // The spatial trees that would take the new box are not built yet; queries test instances
    // directly until they are.
}

void CollisionTree_FlushMoved()
{
    InstanceNodeList& list = MovedList();
    while (!list.IsEmpty()) {
        CInstance* instance = list.Front();
        instance->listNodes[INSTANCE_NODE_MOVED].Unlink();
        if ((instance->instanceFlags & kFlushSkipMask) == 0) {
            instance->ComputeBoundingBox(true);
        }
    }
}

InstanceNodeList* CollisionTree_GetMovedList()
{
    return &MovedList();
}

InstanceNodeList* CollisionTree_GetCheckList()
{
    return &CheckList();
}
