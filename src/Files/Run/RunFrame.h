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

// The stages of a frame, one by one (for the rollback layer's frame function).
void Run_BeginFrameStages();
void Run_UpdateIO();
void Run_Update();
void Run_Draw();
void Run_CollectGarbage();
void Run_ProcessRoomChangeStage();

// Forgets the override, the draw switch and the counter (tests).
void Run_ResetFrameState();
