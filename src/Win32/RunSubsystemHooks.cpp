// The runner core's hook and sprite service tables filled from the subsystems' homes; entries of subsystems not built yet stay empty.
#include "Win32/RunSubsystemHooks.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Layer/LayerParticles.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HttpClient.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunPhysics.h"
#include "Files/Run/SpriteServices.h"
#include "Files/Sequence/Play/SequenceAudioTracks.h"
#include "Files/Sequence/Play/SequenceEvents.h"
#include "Files/Sequence/Play/SequenceInstanceObject.h"
#include "Files/Sequence/Play/SequenceTrackInstances.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Files/Sprite/VectorCache.h"
#include "Win32/WallpaperOcclusion.h"

namespace {

// The loop brackets its stages with the debug overlay's timing bars (the hook names the bar first).
void TimingBarBegin(const char* name, uint32_t colour)
{
    DebugView_PushTimingBar(colour, name);
}

// The main loop's answers, the HTTP poll and the asynchronous request walk, the overlay's timing bars,
// the physics world's step and the debugger's room and restart events.
void AddLoopServices(RunHooks& hooks)
{
    hooks.measuredFrameTime = Display_GetMeasuredFrameTime;
    hooks.wallpaperIsOccluded = Wallpaper_IsMainWindowOccluded;
    hooks.httpReapThreads = LoadSave_PollHttpThreads;
    hooks.timingBarBegin = TimingBarBegin;
    hooks.timingBarEnd = DebugView_PopTimingBar;
    hooks.asyncRequests = AsyncList_ProcessPass;
    hooks.physicsStep = Run_PhysicsStep;
    hooks.particleSystemDepthChanged = ParticleSystem_MoveToDepth;
    hooks.debugRoomSwitch = Debug_OnRoomSwitch;
    hooks.debugGameRestarted = Debug_OnGameRestarted;
}

// What the runner core asks of sprites while it animates instances.
SpriteServiceHooks SpriteServices()
{
    SpriteServiceHooks hooks;
    hooks.animation = Sprite_GetAnimation;
    hooks.sequenceImageAt = Sprite_SequenceImageAt;
    hooks.sequenceKey = Sprite_SequenceKey;
    hooks.sequenceWrapHead = Sprite_SequenceWrapHead;
    hooks.queueMessageEvents = Sprite_QueueInstanceMessageEvents;
    return hooks;
}

}  // namespace

void Run_InstallSubsystemHooks()
{
    RunHooks hooks{};
    AddLoopServices(hooks);
    Run_SetHooks(hooks);
    Run_SetSpriteServices(SpriteServices());
    SequenceTrackInstances_InstallHooks();
    SequenceAudioTracks_InstallHooks();
    SequenceEvents_InstallHooks();
    SequenceInstanceObject_InstallHooks();
    VectorCache_SetClock(Run_GetFrameNumber);
    Sprite_SetPreciseZoneHook(Sprite_PreciseZone);
}
