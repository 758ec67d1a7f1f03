// The body of one frame: input, the update passes with their deferred steps, the draw stage and the collection step.
#pragma once

#include <cstdint>

class CInstance;

// The frame override of the rollback layer: it runs the stages itself.
using RunFrameOverride = void (*)(uint8_t* overrideFlag);
void Run_SetFrameOverride(RunFrameOverride frame);
uint8_t* Run_GetFrameOverrideFlag();

// draw_enable_drawevent.
void Run_SetDrawEventsEnabled(bool enabled);
bool Run_GetDrawEventsEnabled();

// Drawn frames; reset when the game is prepared, saved with the game.
uint32_t Run_GetDrawCounter();
void Run_SetDrawCounter(uint32_t counter);

// One frame (under the frame lock).
void Run_Frame();

// The stages of a frame, one by one (rows of the frame list, and the rollback layer's frame function).
void Run_BeginFrameStages();
void Run_UpdateIO();
void Run_Update();
void Run_Draw();
void Run_CollectGarbage();
void Run_ProcessRoomChangeStage();

// The runner core's update passes (rows of the update list). Pass 1 notes for the later ones whether
// an instance runs a timeline or follows a path; the motion pass notes whether the physics world stepped.
void Run_PassPreviousPositions();
void Run_PassLayers();
void Run_PassBeginStep();
void Run_PassTimelines();
void Run_PassStep();
void Run_PassMotion();
void Run_PassCollisions();
void Run_PassEndStep();
// The draw stage's removal of the instances destroyed during the frame.
void Run_RemoveDestroyedInstances();

// Forgets the override, the draw switch and the counter (tests).
void Run_ResetFrameState();
