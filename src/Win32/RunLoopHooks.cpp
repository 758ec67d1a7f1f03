// The run loop's hooks: the named functions of the display, input and window homes, installed at start-up.
#include "Win32/RunLoopHooks.h"

#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Run/RunHooks.h"
#include "Files/Sound/AudioSystem.h"
#include "Win32/MainWindow.h"
#include "Win32/WallpaperOcclusion.h"
#include "Win32/Win32Messages.h"

namespace {

bool StartFrame()
{
    return GR_D3D_StartFrame();
}

bool FinishFrame(bool normalPresent)
{
    return GR_D3D_FinishFrame(normalPresent);
}

bool WallpaperIsOccluded()
{
    return Wallpaper_IsOccluded(Win32_GetMainWindow());
}

}  // namespace

void Runner_InstallRunHooks()
{
    RunHooks hooks = Run_GetHooks();
    hooks.processMessages = &Win32_ProcessMessages;
    hooks.startFrame = &StartFrame;
    hooks.finishFrame = &FinishFrame;
    hooks.measuredFrameTime = &Display_GetMeasuredFrameTime;
    hooks.wallpaperIsOccluded = &WallpaperIsOccluded;
    Run_SetHooks(hooks);
}
