// Activation candidates over the room's active and inactive lists, by collision space.
#include "Files/Run/InstanceActivation.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/Run_Command.h"

namespace {

// The candidate lists start with room for a small room's instances.
constexpr size_t kListInitialCapacity = 32;

// A nonzero count means some instances may still sit on the list they are leaving, so both list
// builders then walk the second list as well.
bool MovesPending()
{
    return Run_GetActivationChangeCount() > 0;
}

}  // namespace

bool Activation_IsCandidate(const CInstance* instance)
{
    // The whole masked group is compared, not just one bit: an instance that is deactivated and
    // also destroyed gives a different value and is no candidate.
    return (instance->instanceFlags & INSTANCE_FLAGS_INACTIVE) == INSTANCE_FLAG_DEACTIVATED;
}

std::vector<CInstance*> Instance_ListActiveInSpace(int32_t space)
{
    std::vector<CInstance*> list;
    if (Run_CurrentRoom == nullptr) {
        return list;
    }
    list.reserve(kListInitialCapacity);
    auto walk = [&](CInstance* first) {
        for (CInstance* instance = first; instance != nullptr; instance = instance->next) {
            // The flags decide, not the list being walked, so the same test serves both lists and
            // drops instances whose state has already changed.
            if ((instance->instanceFlags & INSTANCE_FLAGS_INACTIVE) == 0 && CollisionTree_InTree(instance, space)) {
                list.push_back(instance);
            }
        }
    };
    walk(Run_CurrentRoom->activeInstances.first);
    if (MovesPending()) {
        walk(Run_CurrentRoom->inactiveInstances.first);
    }
    return list;
}

std::vector<CInstance*> Instance_ListDeactivatedInSpace(int32_t space, ActivationCallback callback,
                                                        const ActivationRegion* region)
{
    std::vector<CInstance*> list;
    if (Run_CurrentRoom == nullptr) {
        return list;
    }
    list.reserve(kListInitialCapacity);
    auto walk = [&](CInstance* first) {
        for (CInstance* instance = first; instance != nullptr;) {
            // The link is read before the callback runs, so the walk does not depend on what the
            // callback does to this instance's links.
            CInstance* next = instance->next;
            if (Activation_IsCandidate(instance) && CollisionTree_InTree(instance, space)) {
                if (callback != nullptr) {
                    callback(instance, region);
                }
                // Listed whatever the callback did: the flags are not tested again after it.
                list.push_back(instance);
            }
            instance = next;
        }
    };
    if (MovesPending()) {
        walk(Run_CurrentRoom->activeInstances.first);
    }
    walk(Run_CurrentRoom->inactiveInstances.first);
    return list;
}

bool Activation_BoxOutside(CInstance* instance, const ActivationRegion& region)
{
    if (instance->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
        instance->ComputeBoundingBox(true);
    }
    const float* box = instance->bbox;  // left, top, right, bottom
    // Strict comparisons keep touching edges in: with region.right 100, a box whose left is 100 is
    // not outside, one at 100.5 is. The region's inside member is not consulted here, so callers
    // must apply it themselves.
    return box[1] > region.bottom || region.top > box[3] || box[0] > region.right || region.left > box[2];
}
