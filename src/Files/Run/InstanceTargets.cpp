// The runner's side of the script core's instance targets: the current room's active list, object names and descent, and an object's instances.
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

namespace {

// Visits the instances of a deferred list that descend from objectIndex; true when visit stopped.
bool VisitDescendants(int32_t count, CInstance* (*get)(int32_t), int32_t objectIndex, TargetVisitor visit,
                      void* context)
{
    // The count was passed by value, so entries that visit appends during the loop are not met.
    // Empty slots are skipped.
    for (int32_t i = 0; i < count; ++i) {
        CInstance* instance = get(i);
        if (instance != nullptr && Target_DescendsFrom(instance, objectIndex) && visit(instance, context)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool Target_HasRoom()
{
    return Run_CurrentRoom != nullptr;
}

// Gives only the head of the list, null without a room; the rest is reached through each
// instance's next link.
CInstance* Target_FirstActiveInstance()
{
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->activeInstances.first : nullptr;
}

const char* Target_ObjectName(int32_t objectIndex)
{
    return Object_GetName(objectIndex);
}

// Null tells an unknown index apart; the pointer is the definition's own name, not a copy.
const char* Target_ObjectNameOrNull(int32_t objectIndex)
{
    const CObject* definition = Object_Find(objectIndex);
    return definition != nullptr ? definition->name : nullptr;
}

bool Target_DescendsFrom(const CInstance* instance, int32_t objectIndex)
{
    // Without an object definition there is no parent chain to follow, so only an exact index
    // match counts.
    return instance->object != nullptr ? instance->object->IsOrDescendsFrom(objectIndex)
                                       : instance->objectIndex == objectIndex;
}

// Goes through three sources in turn: the object's own instance list, then the pending object
// changes, then the pending activation changes. A true from visit ends the whole walk, not just
// the current source. Nothing here filters repeats, so visit must cope with an instance that is in
// more than one source.
void Target_ForEachOfObject(int32_t objectIndex, TargetVisitor visit, void* context)
{
    if (CObject* definition = Object_Find(objectIndex)) {
        for (CObjectInstanceNode* node = definition->allInstances.first; node != nullptr;) {
            // Saved before the visit, so visit may unlink the current node without breaking the
            // walk.
            CObjectInstanceNode* following = node->next;
            if (visit(node->instance, context)) {
                return;
            }
            node = following;
        }
    }
    if (VisitDescendants(Run_GetObjectChangeCount(), &Run_GetObjectChange, objectIndex, visit, context)) {
        return;
    }
    // The last source, so whether visit stopped no longer matters.
    VisitDescendants(Run_GetActivationChangeCount(), &Run_GetActivationChange, objectIndex, visit, context);
}
