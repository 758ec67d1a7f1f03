// The run loop's hook table filled from the subsystems' homes; entries of subsystems not built yet stay empty.
#include "Win32/RunSubsystemHooks.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/Profiler.h"
#include "Files/GameSave/GameSave.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/InputClear.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/IO/InputPasses.h"
#include "Files/Extension/ExtensionStartCalls.h"
#include "Files/IO/VirtualKeys.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/Play/SequenceAudioTracks.h"
#include "Files/Sequence/Play/SequenceTrackInstances.h"
#include "Files/Layer/LayerHooks.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/RoomDrawPass.h"
#include "Files/Layer/RoomScreenSize.h"
#include "Files/Sequence/Play/SequenceEvents.h"
#include "Files/Sequence/Play/SequenceInstanceObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Layer/Effects/EffectsManager.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Files/Sprite/VectorCache.h"
#include "Files/Video/VideoPlayer.h"
#include "Platform/JobManager.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Win32/MainWindow.h"
#include "Win32/WallpaperOcclusion.h"
#include "Win32/Win32Messages.h"
#include "UILayers/UILayerChunkReader.h"
#include "UILayers/UILayerLookup.h"
#include "wallpaper/WallpaperLink.h"

namespace {

// The display layer keeps its own copy of the pacing settings: the main loop's choices go to it
// before the frame, and what the present learnt (refresh rate, failed sync timing) comes back after.
bool StartFrame()
{
    const RunFrameWait& wait = Run_GetFrameWait();
    const RunClock& clock = Run_GetClock();
    FrameState& frame = GR_D3D_Frame();
    frame.timingMethod = wait.timingMethod;
    frame.gameSpeed = clock.targetFPS;
    frame.frameLimiterOn = clock.targetFixed ? 1 : 0;
    g_SyncInterval = wait.syncInterval;
    g_Sync = wait.vsyncRequested ? 1 : 0;
    return GR_D3D_StartFrame();
}

bool FinishFrame(bool normalPresent)
{
    const bool presented = GR_D3D_FinishFrame(normalPresent);
    RunFrameWait& wait = Run_GetFrameWait();
    const FrameState& frame = GR_D3D_Frame();
    wait.refreshRate = frame.refreshRate;
    wait.syncTimingUnavailable = frame.vsyncTimingDisabled != 0;
    return presented;
}

}  // namespace

void Run_InstallSubsystemHooks()
{
    RunHooks hooks{};
    hooks.profilerActive = [] { return g_ProfilerActive; };
    hooks.profilerStart = [](const char* dumpFile, int32_t dumpSeconds) { g_Profiler.Init(dumpFile, dumpSeconds); };
    hooks.profilerFrameStart = [] { g_Profiler.BeginFrame(); };
    hooks.profilerFrameEnd = [] { g_Profiler.EndFrame(); };
    hooks.profilerStepBegin = [] { g_Profiler.BeginStep(); };
    hooks.profilerStepEnd = [] { g_Profiler.EndStep(); };
    hooks.debugUpdate = Debug_Update;
    hooks.debugAddEvent = [](int32_t category, const char* text) { Debug_AddEvent(category, "%s", text); };
    hooks.processMessages = Win32_ProcessMessages;
    hooks.wallpaperIsOccluded = [] { return Wallpaper_IsOccluded(Win32_GetMainWindow()); };
    hooks.wallpaperMessages = Wallpaper_Process;
    hooks.videoUpdate = Video_Update;
    // The frame's audio steps reach the library only while it runs: a frame outside that window (a
    // test's deferred stage, "-noaudio") has nothing to tick and no warning to print.
    hooks.audioTick = [] {
        if (Audio_IsRunning()) {
            Audio_Tick();
        }
    };
    hooks.audioSubTick = [] {
        if (Audio_IsRunning()) {
            Audio_SubTick();
        }
    };
    hooks.audioStopAll = [] {
        if (Audio_IsRunning()) {
            Audio_SoundStopAll(true);
        }
    };
    hooks.extensionsInitialise = Extension_Initialize;
    hooks.extensionsFinalise = Extension_Finalize;
    hooks.runMainThreadJobs = JobManager_UpdateMainThread;
    hooks.textureLoadUpdate = TextureLoadManager_Update;
    hooks.ioUpdate = IO_Update;
    hooks.pauseEventUpdate = PauseEvent_Update;
    hooks.keyboardEvents = IO_KeyboardEventPass;
    hooks.joystickEvents = IO_PerformJoystickEvents;
    hooks.postGamepadDiscovered = Gamepad_AnnounceConnected;
    hooks.mouseEvents = IO_MouseEventPass;
    hooks.ioClear = IO_Clear;
    hooks.asyncRequests = AsyncList_ProcessPass;
    hooks.startFrame = StartFrame;
    hooks.finishFrame = FinishFrame;
    hooks.resetDisplay = GR_Draw_ResetDisplay;
    hooks.measuredFrameTime = Display_GetMeasuredFrameTime;
    hooks.spriteAnimation = Sprite_GetAnimation;
    hooks.spriteSequenceImageAt = Sprite_SequenceImageAt;
    hooks.spriteSequenceKey = Sprite_SequenceKey;
    hooks.spriteSequenceWrapHead = Sprite_SequenceWrapHead;
    hooks.resetDrawState = GR_Draw_ResetState;
    hooks.processPendingLoad = [] { GameSave_ProcessPendingLoad(); };
    hooks.loadPendingSave = GameSave_LoadPendingSave;
    hooks.camerasRoomStart = CameraManager_RoomStart;
    hooks.camerasRoomEnd = CameraManager_RoomEnd;
    hooks.viewRectangle = Camera_ViewRectangle;
    hooks.sizeWindowToViews = Room_SizeWindowToViews;
    hooks.virtualKeysReset = VirtualKey_ClearAll;
    hooks.drawVirtualKeys = VirtualKey_Draw;
    hooks.setCursor = Window_SetCursor;
    hooks.drawAllViews = Room_DrawAllViews;
    hooks.layerMoveToDepth = Layer_MoveInstanceToDepth;
    hooks.layerDestroyElement = Layer_RemoveQueuedElement;
    hooks.layersBuildElements = Layer_PrepareRoom;
    hooks.layersFree = Layer_EndRoom;
    hooks.uiLayersStash = Layer_StashUILayers;
    hooks.uiLayersRestore = Layer_RestoreUILayers;
    hooks.uiLayersRoomStart = UILayer_CreateRoomLayers;
    hooks.uiLayersResetGameState = UILayer_Reload;
    hooks.uiLayersDestroy = UILayer_DestroyAll;
    hooks.layerNameOf = Layer_NameOfInstanceLayer;
    hooks.layerForCarried = Layer_ForCarriedInstance;
    hooks.layerRemoveInstance = Layer_RemoveInstanceFromCurrentRoom;
    hooks.layerPlaceInstance = Layer_PlaceInstanceInCurrentRoom;
    hooks.pruneVectorSpriteCache = VectorCache_PruneFrame;
    hooks.effectsInit = EffectsManager_InitHook;
    hooks.effectsStep = EffectsManager_StepHook;
    hooks.effectsReset = EffectsManager_ShutdownHook;
    hooks.effectsBroadcast = EffectsManager_BroadcastHook;
    hooks.sequencesUpdate = [] { g_SequenceManager.UpdateRoom(Run_CurrentRoom); };
    SequenceTrackInstances_InstallHooks();
    hooks.sequenceEventForRoom = [](int32_t type, int32_t subtype) {
        g_SequenceManager.PerformEventForRoom(Run_CurrentRoom, type, subtype);
    };
    hooks.spriteBroadcasts = [] {
        Sprite_BroadcastMessageEvents();
        Sprite_ClearMessageEventQueue();
    };
    hooks.spriteSequenceQueueMessages = Sprite_QueueInstanceMessageEvents;
    SequenceAudioTracks_InstallHooks();
    Run_SetHooks(hooks);
    SequenceEvents_InstallHooks();
    SequenceInstanceObject_InstallHooks();
    VectorCache_SetClock([] { return Run_GetClock().frameNumber; });
    Sprite_SetPreciseZoneHook(Sprite_PreciseZone);
}
