// The run loop's instance bookkeeping: the current room, the step counter and the deferred instance lists.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;

// The room being run; null between rooms.
extern CRoom* Run_CurrentRoom;
void Run_SetCurrentRoom(CRoom* room);

// Advances once per update; every instance records it at creation.
extern uint64_t Run_StepCounter;

// Set when an instance's active state changed: the run loop rebuilds its per-event instance lists.
extern bool Run_InstanceListsChanged;
extern bool Run_ActivationListsChanged;

// Instances whose active state changed during this step, each listed once, in order.
void Run_NoteActivationChange(CInstance* instance);
int32_t Run_GetActivationChangeCount();
CInstance* Run_GetActivationChange(int32_t index);

// Instances whose object instance_change replaced during this step, each listed once, in order.
void Run_NoteObjectChange(CInstance* instance);
int32_t Run_GetObjectChangeCount();
CInstance* Run_GetObjectChange(int32_t index);

// Instances whose depth or layer changed during this step, each listed once.
void Run_NoteDepthChange(CInstance* instance);
int32_t Run_GetDepthChangeCount();
CInstance* Run_GetDepthChange(int32_t index);
void Run_RemoveFromDepthChanges(CInstance* instance);
// Takes the instance off the depth-change, object-change and activation lists.
void Run_RemoveFromDeferredLists(CInstance* instance);

// Particle systems whose depth changed during this step (ids, in order).
void Run_NoteParticleDepthChange(int32_t systemId);
int32_t Run_GetParticleDepthChangeCount();
int32_t Run_GetParticleDepthChange(int32_t index);

// Layer elements whose destruction the layer built-ins queued during this step, each once, in
// order. An element record starts with a 32-bit flags word; ELEMENT_FLAG_DESTROY_QUEUED is set in
// it while the element is queued.
constexpr uint32_t ELEMENT_FLAG_DESTROY_QUEUED = 0x10000;
void Run_QueueElementDestruction(void* element);
// Takes the element out of the list when it is there and clears its flag in any case (the element
// is being removed another way).
void Run_UnqueueElementDestruction(void* element);
int32_t Run_GetElementDestructionCount();
void* Run_GetElementDestruction(int32_t index);

// Removes a freed instance from every deferred list and from the current room's lists, so that no
// deferred step reaches it.
void Run_ForgetInstance(CInstance* instance);

// Empties the deferred lists without applying them.
void Run_ClearDeferredLists();
// Empties single lists once they were applied (the queued elements are destroyed by then).
void Run_ClearActivationChanges();
void Run_ClearObjectChanges();
void Run_ClearDepthChanges();
void Run_ClearParticleDepthChanges();
void Run_ClearElementDestructions();
