// The deferred step: each list is applied in its fixed order and emptied.
#include "Files/Run/RunDeferred.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/RunHookCall.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunStages.h"

namespace {

void ApplyObjectChanges()
{
    // The count is read afresh on each round, and the list is emptied in one go after the loop.
    for (int32_t i = 0; i < Run_GetObjectChangeCount(); ++i) {
        CInstance* instance = Run_GetObjectChange(i);
        instance->RelinkToObject();
        // Cleared after the relink, so the flag is still set while RelinkToObject runs.
        instance->instanceFlags &= ~INSTANCE_FLAG_OBJECT_CHANGED;
    }
    Run_ClearObjectChanges();
}

void ApplyDepthChanges()
{
    for (int32_t i = 0; i < Run_GetDepthChangeCount(); ++i) {
        HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::moveInstanceToDepth, Run_GetDepthChange(i));
    }
    Run_ClearDepthChanges();
}

void ApplyParticleDepthChanges()
{
    for (int32_t i = 0; i < Run_GetParticleDepthChangeCount(); ++i) {
        RunHook_Call(&RunHooks::particleSystemDepthChanged, Run_GetParticleDepthChange(i));
    }
    Run_ClearParticleDepthChanges();
}

// Removal runs clean-up events, which may queue more elements: the list is walked until empty.
void ApplyElementDestructions()
{
    while (Run_GetElementDestructionCount() > 0) {
        void* element = Run_GetElementDestruction(0);
        // Unqueued before the hook runs, so the loop moves on whatever the removal does, and
        // elements queued meanwhile are met by the next count test.
        Run_UnqueueElementDestruction(element);
        HookTable_Call(Room_GetLayerHooks(), &RoomLayerHooks::removeQueuedElement, Run_CurrentRoom, element);
    }
}

}  // namespace

void Run_ApplyActivationChanges()
{
    // Without a current room there is nothing to update, but the queued changes are still dropped.
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->UpdateActivation();
    }
    Run_ClearActivationChanges();
}

void Run_ProcessDeferred()
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_UPDATE_ACTIVE_LISTS);
    // The room's update is skipped when nothing was queued; the other lists need no such test
    // because their loops do nothing when empty.
    if (Run_GetActivationChangeCount() > 0) {
        Run_ApplyActivationChanges();
    }
    ApplyObjectChanges();
    ApplyDepthChanges();
    ApplyParticleDepthChanges();
    // Comes after the other lists, so changes that clean-up events add to those are not applied by
    // the loops above in this call.
    ApplyElementDestructions();
    Run_RunStages(Run_GetFrameStages().deferredStep);
}
