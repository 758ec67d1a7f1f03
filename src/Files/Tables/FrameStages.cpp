// The frame's order, top to bottom: the main-loop iteration around the frame, the loop start, each frame's passes with their deferred steps, the draw, game start, room start and end, game end.
//
// The runner core runs each list at its place (the clock, the wait, the frame lock and the pending
// room stay its own). Steps of subsystems not built yet have no row: they join with their subsystem.
#include "Files/Tables/FrameStages.h"

#include "Files/Code/Script.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Extension/ExtensionStartCalls.h"
#include "Files/GameSave/GameSave.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputClear.h"
#include "Files/IO/InputPasses.h"
#include "Files/IO/VirtualKeys.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/Profiler.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Layer/LayerParticleEffects.h"
#include "Files/Layer/LayerParticles.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/RoomDrawPass.h"
#include "Files/Layer/RoomScreenSize.h"
#include "Files/Sequence/Play/SequenceEvents.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunStages.h"
#include "Files/Run/RunTimeSources.h"
#include "Files/Layer/Effects/EffectsManager.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sprite/VectorCache.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/Video/VideoPlayer.h"
#include "UILayers/UILayerChunkReader.h"
#include "UILayers/UILayerLookup.h"
#include "wallpaper/WallpaperLink.h"

namespace {

constexpr uint32_t kCore = RUN_STAGE_CORE;
constexpr uint32_t kCorePass = RUN_STAGE_CORE | RUN_STAGE_PASS;

// Adapters where a subsystem's call answers what the row does not need, or the opposite of a gate.
bool DebuggerLetsTheGameRun()
{
    return !Debug_IsPaused();
}

void StartDisplayFrame()
{
    GR_D3D_StartRunFrame();
}

void PresentFrame()
{
    GR_D3D_FinishRunFrame(Run_IsNormalPresent());
}

void ResetDisplay()
{
    GR_Draw_ResetDisplay();
}

bool NoGameChangeRequested()
{
    return !Support_IsGameChangePending();
}

// The main-loop iteration around the core's clock, wait and frame lock. The profiler's frame opens
// each iteration and every way out of it closes it.
constexpr RunStage kIterationStart[] = {
    RunStep("profiler frame start", Profiler_BeginFrame),
};
constexpr RunStage kWaitChores[] = {
    RunStep("vector-sprite cache pruned", VectorCache_PruneFrame),
};
constexpr RunStage kIterationStopped[] = {
    RunStep("profiler frame end", Profiler_EndFrame),
};
constexpr RunStage kFrameSkipped[] = {
    RunStep("audio tick", Audio_FrameTick),
    RunStep("profiler frame end", Profiler_EndFrame),
};
constexpr RunStage kFrameOpen[] = {
    RunStep("audio tick", Audio_FrameTick),
    RunGate("not held for the debugger's connection", Run_IsFreeOfDebuggerHold, kCore),
    RunGate("debugger lets the game run", DebuggerLetsTheGameRun),
};
constexpr RunStage kWindowResize[] = {
    RunStep("window size applied", Window_ApplyRequestedSize),
};
constexpr RunStage kDisplayReset[] = {
    RunStep("display reset", ResetDisplay),
};
constexpr RunStage kFrameWorkBegin[] = {
    RunStep("display frame started", StartDisplayFrame),
    RunStep("profiled work begins", Profiler_BeginFrameWork),
};
constexpr RunStage kFrameWorkEnd[] = {
    RunStep("profiled work ends", Profiler_EndFrameWork),
    RunStep("virtual keys drawn", VirtualKey_Draw),
};
constexpr RunStage kPresent[] = {
    RunStep("frame presented", PresentFrame),
    RunGate("no game change requested", NoGameChangeRequested),
};
constexpr RunStage kFrameClose[] = {
    RunStep("profiler frame end", Profiler_EndFrame),
    RunStep("debugger service", Debug_Update),
};

// Run_EnterMainLoop, once the clocks are primed.
constexpr RunStage kLoopStart[] = {
    RunStep("window messages", VM_DrainMessages),
    RunStep("main loop announced", Run_AnnounceMainLoop, kCore),
    RunStep("profiler started", Profiler_StartForMainLoop),
};

// Run_Frame: the frame's stages; the update and the draw end the frame when a room change is pending.
constexpr RunStage kFrameBegin[] = {
    RunStep("render states applied", RenderState_ApplyAll),
};
constexpr RunStage kFrame[] = {
    RunStep("frame begin", Run_BeginFrameStages, kCore),
    RunStep("queued game load", GameSave_RunPendingLoad),
    RunStep("input", Run_UpdateIO, kCore),
    RunGate("frozen while inactive", Window_GameMayRun),
    RunStep("update", Run_Update, kCore | RUN_STAGE_ENDS_ON_ROOM_CHANGE),
    RunStep("draw", Run_Draw, kCore | RUN_STAGE_ENDS_ON_ROOM_CHANGE),
    RunStep("garbage collection", Run_CollectGarbage, kCore),
};

// Inside the timing bar "IO&Kavo".
constexpr RunStage kInput[] = {
    RunStep("input update", IO_Update),
    RunStep("pause events", PauseEvent_Update),
};

// The update passes, inside the timing bar "Update". A pass's deferred step follows it, and a pending
// room change then ends the update; the effects, the sequences and the broadcasts run straight into
// the pass after them.
constexpr RunStage kUpdate[] = {
    RunStep("previous positions and images", Run_PassPreviousPositions, kCore),
    RunStep("layers", Run_PassLayers, kCore),
    RunStep("sequences' begin step", SequenceManager_BeginStepForRoom),
    RunStep("begin step", Run_PassBeginStep, kCorePass),
    RunStep("network", Network_Update, RUN_STAGE_PASS),
    RunStep("timelines", Run_PassTimelines, kCorePass),
    RunStep("time sources", Run_ProcessTimeSources, kCorePass),
    RunStep("alarms", Run_ProcessAlarms, kCorePass),
    RunStep("keyboard", IO_KeyboardEventPass, RUN_STAGE_PASS),
    RunStep("joystick", IO_PerformJoystickEvents, RUN_STAGE_PASS),
    RunStep("mouse", IO_MouseEventPass, RUN_STAGE_PASS),
    RunStep("layer effects", EffectsManager_StepHook),
    RunStep("sequences", SequenceManager_UpdateCurrentRoom),
    RunStep("sequences' step", SequenceManager_StepForRoom),
    RunStep("step", Run_PassStep, kCorePass),
    RunStep("sprite broadcasts", Sprite_DeliverMessageEvents),
    RunStep("motion", Run_PassMotion, kCorePass),
    RunStep("outside room", Run_CheckOutsideRoom, kCorePass),
    RunStep("asynchronous events", Run_ProcessAsyncHttp, kCorePass),
    RunStep("collisions", Run_PassCollisions, kCorePass),
    RunStep("sequences' end step", SequenceManager_EndStepForRoom),
    RunStep("end step", Run_PassEndStep, kCorePass),
    RunStep("particles", ParticleSystem_UpdateAll),
    RunStep("wallpaper messages", Wallpaper_FramePass),
};

// The draw stage: inside the timing bar "Draw", then after it; the frame's draw counter counts it.
constexpr RunStage kDraw[] = {
    RunStep("texture loads", TextureLoadManager_Update),
    RunStep("destroyed instances removed", Run_RemoveDestroyedInstances, kCore),
    RunStep("views drawn", Room_DrawAllViews, RUN_STAGE_DRAW_EVENTS | RUN_STAGE_DEFERRED),
};
constexpr RunStage kAfterDraw[] = {
    RunStep("video", Video_Update, RUN_STAGE_DEFERRED),
};

// The end of every deferred step.
constexpr RunStage kDeferredStep[] = {
    RunStep("audio sub-tick", Audio_FrameSubTick),
};

// Run_Start: a failed extension start stops it; the start-up log names the first four.
constexpr RunStage kGameStart[] = {
    RunStep("g_EffectsManager.Init()", EffectsManager_InitHook, RUN_STAGE_LOG_DONE),
    RunStep("RenderStateManager", RenderState_RestoreGameStart, RUN_STAGE_LOG_DONE),
    RunStep("ObjectLists", ObjectLists_Init, kCore | RUN_STAGE_LOG_DONE),
    RunGate("Extension_Initialize", Extension_Initialize, RUN_STAGE_LOG_DONE),
    RunStep("UI layers reloaded", UILayer_Reload, RUN_STAGE_RESTART),
    RunStep("first room", Run_EnterFirstRoom, kCore),
};

// Run_RoomStart, then the deferred step and the removal of the destroyed.
constexpr RunStage kRoomStart[] = {
    RunStep("input cleared", IO_Clear, RUN_STAGE_FIRST_ROOM),
    RunStep("particle effects cleared", Effect_Clear),
    RunStep("live room", Run_EnterLiveRoom, kCore),
    RunStep("cameras", CameraManager_StartCurrentRoom),
    RunStep("particles: room start", ParticleSystem_RoomStart),
    RunStep("window sized to the views", Room_SizeWindowToCurrentViews),
    RunStep("UI layers restored", Layer_RestoreCurrentUILayers),
    RunStep("UI layers created", UILayer_CreateCurrentRoomLayers),
    RunStep("carried instances", Run_RestorePersistentInstances, kCore),
    RunStep("layer elements", Layer_PrepareCurrentRoom),
    RunStep("instances and room events", Run_StartRoomInstances, kCore),
    RunStep("effects: room_start", EffectsManager_BroadcastRoomStart),
};

// Run_RoomEnd.
constexpr RunStage kRoomEnd[] = {
    RunStep("cameras", CameraManager_EndCurrentRoom),
    RunStep("deferred changes", Run_SettleLeavingRoom, kCore),
    RunStep("effects: room_end", EffectsManager_BroadcastRoomEnd),
    RunStep("room end events", Run_RoomEndEvents, kCore),
    RunStep("particles: room end", ParticleSystem_RoomEnd),
    RunStep("virtual keys released", VirtualKey_ClearAll),
    RunStep("instances leave the room", Run_LeaveRoom, kCore),
};

// Run_EndGame: a failed extension end stops it.
constexpr RunStage kGameEnd[] = {
    RunStep("UI layers destroyed", UILayer_DestroyAll),
    RunStep("last room", Run_EndLastRoom, kCore),
    RunGate("extensions finalised", Extension_Finalize),
    RunStep("default cursor", Window_ShowDefaultCursor),
    RunStep("sounds stopped", Audio_StopAllAtGameEnd),
    RunStep("draw state reset", GR_Draw_ResetState),
    RunStep("render state defaults", RenderState_SetDefaults),
    RunStep("collision tree reset", CollisionTree_Reset, kCore),
    RunStep("effects reset", EffectsManager_ShutdownHook),
    RunStep("delayed calls removed", Run_RemoveDelayedCalls, kCore),
    RunStep("full collection", Run_CollectEverything, kCore),
};

// The pending room codes "restart" and "load a saved game".
constexpr RunStage kGameRestart[] = {
    RunStep("game end", Run_EndGame, kCore),
    RunStep("gamepads announced", Gamepad_AnnounceConnected),
    RunStep("debugger: end of game", Debug_ResetEndOfGame),
    RunStep("game start", Run_StartAgain, kCore),
};
constexpr RunStage kGameLoad[] = {
    RunStep("input cleared", IO_Clear),
    RunStep("saved game loaded", GameSave_LoadPendingSave),
};

constexpr FrameStageTable kStages = {
    .loopStart = kLoopStart,
    .iterationStart = kIterationStart,
    .waitChores = kWaitChores,
    .iterationStopped = kIterationStopped,
    .frameSkipped = kFrameSkipped,
    .frameOpen = kFrameOpen,
    .windowResize = kWindowResize,
    .displayReset = kDisplayReset,
    .frameWorkBegin = kFrameWorkBegin,
    .frameWorkEnd = kFrameWorkEnd,
    .present = kPresent,
    .frameClose = kFrameClose,
    .frameBegin = kFrameBegin,
    .frame = kFrame,
    .input = kInput,
    .update = kUpdate,
    .draw = kDraw,
    .afterDraw = kAfterDraw,
    .deferredStep = kDeferredStep,
    .gameStart = kGameStart,
    .roomStart = kRoomStart,
    .roomEnd = kRoomEnd,
    .gameEnd = kGameEnd,
    .gameRestart = kGameRestart,
    .gameLoad = kGameLoad,
};

}  // namespace

const FrameStageTable& FrameStages_Get()
{
    return kStages;
}
