// One frame as the stage table orders it, and the runner core's own update passes, draw step and collection step.
#include "Files/Run/RunFrame.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunHookCall.h"
#include "Files/Run/RunImage.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunStages.h"

namespace {

// Timing bars of the debug overlay.
constexpr uint32_t kTimingIOColour = 0xFF00FF00;
constexpr uint32_t kTimingDrawColour = 0xFF00FFFF;
constexpr uint32_t kTimingGCColour = 0xFFFF0000;
constexpr uint32_t kTimingUpdateColour = 0xFF0000FF;

// What pass 1 noticed, and whether the motion pass stepped the physics world.
struct PassNotes {
    // Written by the first pass and read by Run_PassTimelines. If no timeline ran at that pass,
    // one set running later in the frame waits until the pass runs again.
    bool anyTimeline = false;
    bool anyOnPath = false;
    // Set by the motion pass and read by the collision pass, so the motion pass has to come first.
    bool physicsStepped = false;
};

struct RunFrameState {
    RunFrameOverride frameOverride = nullptr;
    uint8_t overrideFlag = 0;
    bool drawEventsEnabled = true;
    uint32_t drawCounter = 0;
    PassNotes notes;
};

RunFrameState g_frame;

// Any code but ROOM_PENDING_NONE counts: a stop, a restart or a load holds back drawing and
// collection just as a room number does.
bool RoomChangePending()
{
    return Run_GetPendingRoom() != ROOM_PENDING_NONE;
}

// The room's motion without a physics world; true when the world stepped instead.
bool MoveInstances(CRoom* room)
{
    // With a physics world, friction, gravity, path steps and speeds are not applied here; the
    // hook gets the target rate and whether pass 1 saw an instance on a path.
    if (room->physicsWorld != nullptr) {
        RunHook_Call(&RunHooks::physicsStep, Run_TargetFPS(GameSpeed_GetFPS(&g_GameSpeed), true), g_frame.notes.anyOnPath);
        return true;
    }
    // Taken once before the loop, so an instance made by a path-ended event during the loop is
    // recognised as newer than the pass.
    const uint64_t stamp = Run_TakePassStamp();
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        // The link is read before Run_StepPath, whose path-ended event may run game code that
        // changes the list.
        CInstance* next = instance->next;
        instance->ApplyFrictionAndGravity();
        Run_StepPath(instance, stamp);
        // The speeds are read after friction, gravity and the path step, so those changes count in
        // this frame: x 10 with hspeed 3 gives 13.
        instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
        instance = next;
    }
    return false;
}

void DrawStage()
{
    RunHook_Call(&RunHooks::timingBarBegin, "Draw", kTimingDrawColour);
    Run_RunStages(Run_GetFrameStages().draw);
    RunHook_Call(&RunHooks::timingBarEnd);
    Run_RunStages(Run_GetFrameStages().afterDraw);
    // Counted after both lists have run, so code in the draw stage sees the number of draw stages
    // finished before it, 0 in the first.
    ++g_frame.drawCounter;
}

void CollectionStep()
{
    RunHook_Call(&RunHooks::timingBarBegin, "Garbage Collector", kTimingGCColour);
    GC_SetFramePacing(GameSpeed_GetFPS(&g_GameSpeed), Run_GetClock().frameStart);
    GC_Collect(GC_ADAPTIVE_GENERATION);
    RunHook_Call(&RunHooks::timingBarEnd);
}

}  // namespace

void Run_SetFrameOverride(RunFrameOverride frame)
{
    g_frame.frameOverride = frame;
}

// The address stays valid across Run_ResetFrameState, which assigns over the state in place and
// sets the byte to 0.
uint8_t* Run_GetFrameOverrideFlag()
{
    return &g_frame.overrideFlag;
}

void Run_SetDrawEventsEnabled(bool enabled)
{
    g_frame.drawEventsEnabled = enabled;
}

bool Run_GetDrawEventsEnabled()
{
    return g_frame.drawEventsEnabled;
}

uint32_t Run_GetDrawCounter()
{
    return g_frame.drawCounter;
}

void Run_SetDrawCounter(uint32_t counter)
{
    g_frame.drawCounter = counter;
}

void Run_BeginFrameStages()
{
    Run_RunStages(Run_GetFrameStages().frameBegin);
}

void Run_UpdateIO()
{
    RunHook_Call(&RunHooks::timingBarBegin, "IO&Kavo", kTimingIOColour);
    Run_RunStages(Run_GetFrameStages().input);
    RunHook_Call(&RunHooks::timingBarEnd);
}

void Run_Update()
{
    RunHook_Call(&RunHooks::timingBarBegin, "Update", kTimingUpdateColour);
    Run_RunStages(Run_GetFrameStages().update);
    RunHook_Call(&RunHooks::timingBarEnd);
}

// While a change is pending the stage is skipped whole, so the draw counter does not advance
// either.
void Run_Draw()
{
    if (!RoomChangePending()) {
        DrawStage();
    }
}

void Run_CollectGarbage()
{
    if (!RoomChangePending()) {
        CollectionStep();
    }
}

void Run_ProcessRoomChangeStage()
{
    // The result is dropped here; a caller that needs to know whether the game stopped must ask
    // the running flag.
    Run_ProcessRoomChange();
}

void Run_Frame()
{
    // The override replaces the frame list for this frame; without the return the stages would run
    // a second time.
    if (g_frame.frameOverride != nullptr) {
        g_frame.frameOverride(&g_frame.overrideFlag);
        return;
    }
    Run_RunStages(Run_GetFrameStages().frame);
}

void Run_PassPreviousPositions()
{
    // Cleared before the room test, so that without a room no notes of an earlier frame reach the
    // later passes.
    g_frame.notes = PassNotes{};
    if (Run_CurrentRoom == nullptr) {
        return;
    }
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        // Copied before the motion pass changes x and y, so xprevious and yprevious hold where the
        // instance stood when the update passes began.
        instance->xprevious = instance->x;
        instance->yprevious = instance->y;
        // A negative index means no path; pathState is touched only behind this test.
        if (instance->GetPathIndex() >= 0) {
            instance->pathState->positionPrevious = instance->pathState->position;
            g_frame.notes.anyOnPath = true;
        }
        g_frame.notes.anyTimeline = g_frame.notes.anyTimeline || instance->HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING);
        Run_AdvanceImage(instance);
        instance = next;
    }
}

void Run_PassLayers()
{
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->UpdateLayers();
    }
}

void Run_PassBeginStep()
{
    Run_PerformStep(EVENT_STEP_BEGIN);
}

// The deferred step and the room-change check run after this pass even when no timeline runs.
void Run_PassTimelines()
{
    if (g_frame.notes.anyTimeline) {
        Run_ProcessTimeLines();
    }
}

void Run_PassStep()
{
    Run_PerformStep(EVENT_STEP_NORMAL);
}

void Run_PassMotion()
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_HANDLE_INSTANCE_MOVEMENT);
    // Without a room the note becomes false, and the collision pass then still calls
    // Collision_ProcessEvents.
    g_frame.notes.physicsStepped = Run_CurrentRoom != nullptr && MoveInstances(Run_CurrentRoom);
}

// A physics world reports its contacts itself.
void Run_PassCollisions()
{
    if (!g_frame.notes.physicsStepped) {
        Collision_ProcessEvents();
    }
}

void Run_PassEndStep()
{
    Run_PerformStep(EVENT_STEP_END);
}

void Run_RemoveDestroyedInstances()
{
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->RemoveDestroyedInstances(false);
    }
}

void Run_ResetFrameState()
{
    g_frame = RunFrameState{};
}
