// The runner core's hook table filled from the subsystems' homes; entries of subsystems not built yet stay empty.
#include "Win32/RunSubsystemHooks.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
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
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/Play/SequenceAudioTracks.h"
#include "Files/Sequence/Play/SequenceEvents.h"
#include "Files/Sequence/Play/SequenceInstanceObject.h"
#include "Files/Sequence/Play/SequenceTrackInstances.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunLoop.h"
#include "Files/Layer/Effects/EffectsManager.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Files/Sprite/VectorCache.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/JobManager.h"
#include "Win32/WallpaperOcclusion.h"

namespace {

// The main-loop iteration's own calls: the profiler, the debugger, the wait's chores, the display and
// the frame's audio tick.
void AddLoopServices(RunHooks& hooks)
{
    hooks.profilerActive = Profiler_IsActive;
    hooks.profilerFrameStart = Profiler_BeginFrame;
    hooks.profilerFrameEnd = Profiler_EndFrame;
    hooks.profilerStepBegin = Profiler_BeginStep;
    hooks.profilerStepEnd = Profiler_EndStep;
    hooks.debugUpdate = Debug_Update;
    hooks.debuggerHolds = Debug_IsPaused;
    hooks.debugAddEvent = Debug_AddEventText;
    hooks.runMainThreadJobs = JobManager_UpdateMainThread;
    hooks.pruneVectorSpriteCache = VectorCache_PruneFrame;
    hooks.applyWindowSize = Window_ApplyRequestedSize;
    hooks.resetDisplay = GR_Draw_ResetDisplay;
    hooks.startFrame = GR_D3D_StartRunFrame;
    hooks.finishFrame = GR_D3D_FinishRunFrame;
    hooks.measuredFrameTime = Display_GetMeasuredFrameTime;
    hooks.drawVirtualKeys = VirtualKey_Draw;
    hooks.gameChangeRequested = Support_IsGameChangePending;
    hooks.wallpaperIsOccluded = Wallpaper_IsMainWindowOccluded;
    hooks.audioTick = Audio_FrameTick;
    hooks.asyncRequests = AsyncList_ProcessPass;
}

// What the runner core asks of sprites, sequences, layers and views while it runs instances and rooms.
void AddContentServices(RunHooks& hooks)
{
    hooks.sequenceEventForRoom = SequenceManager_EventForCurrentRoom;
    hooks.spriteAnimation = Sprite_GetAnimation;
    hooks.spriteSequenceImageAt = Sprite_SequenceImageAt;
    hooks.spriteSequenceKey = Sprite_SequenceKey;
    hooks.spriteSequenceWrapHead = Sprite_SequenceWrapHead;
    hooks.spriteSequenceQueueMessages = Sprite_QueueInstanceMessageEvents;
    hooks.layerMoveToDepth = Layer_MoveInstanceToDepth;
    hooks.layerDestroyElement = Layer_RemoveQueuedElement;
    hooks.layerNameOf = Layer_NameOfInstanceLayer;
    hooks.layerForCarried = Layer_ForCarriedInstance;
    hooks.layerRemoveInstance = Layer_RemoveInstanceFromCurrentRoom;
    hooks.layerPlaceInstance = Layer_PlaceInstanceInCurrentRoom;
    hooks.layersFree = Layer_EndRoom;
    hooks.uiLayersStash = Layer_StashUILayers;
    hooks.viewRectangle = Camera_ViewRectangle;
    hooks.setCursor = Window_SetCursor;
}

}  // namespace

void Run_InstallSubsystemHooks()
{
    RunHooks hooks{};
    AddLoopServices(hooks);
    AddContentServices(hooks);
    Run_SetHooks(hooks);
    SequenceTrackInstances_InstallHooks();
    SequenceAudioTracks_InstallHooks();
    SequenceEvents_InstallHooks();
    SequenceInstanceObject_InstallHooks();
    VectorCache_SetClock(Run_GetFrameNumber);
    Sprite_SetPreciseZoneHook(Sprite_PreciseZone);
}
