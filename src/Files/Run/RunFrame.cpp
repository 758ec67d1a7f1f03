// One frame: render state, input, the update passes with their deferred steps, the draw stage and a collection step.
#include "Files/Run/RunFrame.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunHookCall.h"
#include "Files/Run/RunImage.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunTimeSources.h"

namespace {

// Timing bars of the debug overlay.
constexpr uint32_t kTimingIOColour = 0xFF00FF00;
constexpr uint32_t kTimingDrawColour = 0xFF00FFFF;
constexpr uint32_t kTimingGCColour = 0xFFFF0000;
constexpr uint32_t kTimingUpdateColour = 0xFF0000FF;

struct RunFrameState {
    RunFrameOverride frameOverride = nullptr;
    uint8_t overrideFlag = 0;
    bool drawEventsEnabled = true;
    uint32_t drawCounter = 0;
};

RunFrameState g_frame;

bool RoomChangePending()
{
    return Run_GetPendingRoom() != ROOM_PENDING_NONE;
}

// What pass 1 noticed.
struct PassOneNotes {
    bool anyTimeline = false;
    bool anyOnPath = false;
};

PassOneNotes PreviousPositionsAndImages()
{
    PassOneNotes notes;
    if (Run_CurrentRoom == nullptr) {
        return notes;
    }
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        instance->xprevious = instance->x;
        instance->yprevious = instance->y;
        if (instance->GetPathIndex() >= 0) {
            instance->pathState->positionPrevious = instance->pathState->position;
            notes.anyOnPath = true;
        }
        notes.anyTimeline = notes.anyTimeline || instance->HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING);
        Run_AdvanceImage(instance);
        instance = next;
    }
    return notes;
}

// Pass 15; true when the physics world stepped.
bool Motion(const PassOneNotes& notes)
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_HANDLE_INSTANCE_MOVEMENT);
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return false;
    }
    if (room->physicsWorld != nullptr) {
        RunHook_Call(&RunHooks::physicsStep, Run_TargetFPS(GameSpeed_GetFPS(&g_GameSpeed), true), notes.anyOnPath);
        return true;
    }
    const uint64_t stamp = Run_TakePassStamp();
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        instance->ApplyFrictionAndGravity();
        if (instance->AdvancePath() && instance->creationStep <= stamp) {
            PerformEventGuarded(instance, instance, EVENT_OTHER, EVENT_OTHER_PATH_END);
        }
        instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
        instance = next;
    }
    return false;
}

// The deferred step after a pass; true when a room change ends the update.
bool Deferred()
{
    Run_ProcessDeferred();
    return RoomChangePending();
}

void SequenceEvent(int32_t subtype)
{
    RunHook_Call(&RunHooks::sequenceEventForRoom, EVENT_STEP, subtype);
}

// Passes 1 to 21; returns at the first deferred step that finds a room change pending.
void UpdatePasses()
{
    const PassOneNotes notes = PreviousPositionsAndImages();
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->UpdateLayers();
    }
    SequenceEvent(EVENT_STEP_BEGIN);
    Run_PerformStep(EVENT_STEP_BEGIN);
    if (Deferred()) {
        return;
    }
    RunHook_Call(&RunHooks::networkPoll);
    if (Deferred()) {
        return;
    }
    if (notes.anyTimeline) {
        Run_ProcessTimeLines();
    }
    if (Deferred()) {
        return;
    }
    Run_ProcessTimeSources();
    if (Deferred()) {
        return;
    }
    Run_ProcessAlarms();
    if (Deferred()) {
        return;
    }
    RunHook_Call(&RunHooks::keyboardEvents);
    if (Deferred()) {
        return;
    }
    RunHook_Call(&RunHooks::joystickEvents);
    if (Deferred()) {
        return;
    }
    RunHook_Call(&RunHooks::mouseEvents);
    if (Deferred()) {
        return;
    }
    // Layer effects and the sequences' update run straight into the step pass.
    RunHook_Call(&RunHooks::effectsStep);
    RunHook_Call(&RunHooks::sequencesUpdate);
    SequenceEvent(EVENT_STEP_NORMAL);
    Run_PerformStep(EVENT_STEP_NORMAL);
    if (Deferred()) {
        return;
    }
    // The broadcasts run straight into the motion pass.
    RunHook_Call(&RunHooks::spriteBroadcasts);
    const bool physicsStepped = Motion(notes);
    if (Deferred()) {
        return;
    }
    Run_CheckOutsideRoom();
    if (Deferred()) {
        return;
    }
    Run_ProcessAsyncHttp();
    if (Deferred()) {
        return;
    }
    if (!physicsStepped) {
        Collision_ProcessEvents();
    }
    if (Deferred()) {
        return;
    }
    SequenceEvent(EVENT_STEP_END);
    Run_PerformStep(EVENT_STEP_END);
    if (Deferred()) {
        return;
    }
    RunHook_Call(&RunHooks::particlesUpdate);
    if (Run_GetLoopConfig().wallpaperMode) {
        RunHook_Call(&RunHooks::wallpaperMessages);
    }
}

void DrawStage()
{
    RunHook_Call(&RunHooks::timingBarBegin, "Draw", kTimingDrawColour);
    RunHook_Call(&RunHooks::textureLoadUpdate);
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->RemoveDestroyedInstances(false);
    }
    if (g_frame.drawEventsEnabled) {
        RunHook_Call(&RunHooks::drawAllViews);
        Run_ProcessDeferred();
    }
    RunHook_Call(&RunHooks::timingBarEnd);
    RunHook_Call(&RunHooks::videoUpdate);
    Run_ProcessDeferred();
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
    RunHook_Call(&RunHooks::applyRenderStates);
}

void Run_UpdateIO()
{
    RunHook_Call(&RunHooks::timingBarBegin, "IO&Kavo", kTimingIOColour);
    RunHook_Call(&RunHooks::ioUpdate);
    RunHook_Call(&RunHooks::pauseEventUpdate);
    RunHook_Call(&RunHooks::timingBarEnd);
}

void Run_Update()
{
    RunHook_Call(&RunHooks::timingBarBegin, "Update", kTimingUpdateColour);
    UpdatePasses();
    RunHook_Call(&RunHooks::timingBarEnd);
}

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
    Run_ProcessRoomChange();
}

void Run_Frame()
{
    if (g_frame.frameOverride != nullptr) {
        g_frame.frameOverride(&g_frame.overrideFlag);
        return;
    }
    Run_BeginFrameStages();
    RunHook_Call(&RunHooks::processPendingLoad);
    Run_UpdateIO();
    if (RunHook_Call(&RunHooks::frozenWhileInactive)) {
        return;
    }
    Run_Update();
    if (RoomChangePending()) {
        return;
    }
    DrawStage();
    if (RoomChangePending()) {
        return;
    }
    CollectionStep();
}

void Run_ResetFrameState()
{
    g_frame = RunFrameState{};
}
