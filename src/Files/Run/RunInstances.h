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

// Instances whose depth or layer changed during this step.
void Run_NoteDepthChange(CInstance* instance);
int32_t Run_GetDepthChangeCount();
void Run_RemoveFromDepthChanges(CInstance* instance);
// Takes the instance off the depth-change, object-change and activation lists.
void Run_RemoveFromDeferredLists(CInstance* instance);

// Removes a freed instance from every deferred list and from the current room's lists, so that no
// deferred step reaches it.
void Run_ForgetInstance(CInstance* instance);

// Empties the deferred lists without applying them.
void Run_ClearDeferredLists();
