// The run loop's hook table filled from the subsystems' homes; entries of subsystems not built yet stay empty.
#include "Win32/RunSubsystemHooks.h"

#include "Files/Debug/DebugService.h"
#include "Files/Debug/Profiler.h"
#include "Files/IO/InputClear.h"
#include "Files/IO/InputPasses.h"
#include "Files/Run/RunHooks.h"
#include "Files/Sound/AudioSystem.h"
#include "Files/Sprite/CSprite.h"
#include "Win32/MainWindow.h"
#include "Win32/WallpaperOcclusion.h"
#include "Win32/Win32Messages.h"

namespace {

bool SpriteAnimation(int32_t index, RunSpriteAnimation* out)
{
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        return false;
    }
    *out = RunSpriteAnimation{};
    out->playbackSpeed = sprite->playbackSpeed;
    out->speedType = sprite->playbackSpeedType;
    // The embedded sequence's tracks and keys come with the sequences.
    out->sequenceBacked = sprite->sequence != nullptr;
    return true;
}

}  // namespace

void Run_InstallSubsystemHooks()
{
    RunHooks hooks{};
    hooks.profilerActive = [] { return g_ProfilerActive; };
    hooks.debugUpdate = Debug_Update;
    hooks.processMessages = Win32_ProcessMessages;
    hooks.wallpaperIsOccluded = [] { return Wallpaper_IsOccluded(Win32_GetMainWindow()); };
    hooks.audioTick = Audio_Tick;
    hooks.audioSubTick = Audio_SubTick;
    hooks.audioStopAll = Audio_StopAll;
    hooks.ioUpdate = IO_Update;
    hooks.pauseEventUpdate = PauseEvent_Update;
    hooks.keyboardEvents = IO_PerformKeyboardEvents;
    hooks.joystickEvents = IO_PerformJoystickEvents;
    hooks.mouseEvents = IO_PerformMouseEvents;
    hooks.ioClear = IO_Clear;
    hooks.spriteAnimation = SpriteAnimation;
    Run_SetHooks(hooks);
}
