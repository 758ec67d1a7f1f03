// The shell's part of game_change: publishes the shared runner block and shuts the game down before the hand-over.
#include "Win32/GameChange.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Builtins/ZipSave.h"
#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/Console.h"

namespace {

// The window style's visible bit: the new runner shows the window itself.
constexpr uint32_t STYLE_VISIBLE = 0x10000000;

void PublishWindowState()
{
    WindowSettings* block = SharedRunnerBlock_Get();
    block->currentStyle &= ~STYLE_VISIBLE;
    SharedRunnerBlock_PublishHandle();
}

void LeaveFullscreen()
{
    WindowSettings* block = SharedRunnerBlock_Get();
    if (block->fullscreen == 0 || block->borderlessFullscreen != 0) {
        return;
    }
    ErrorConsole->Output("WARNING: game_change() called while in full-screen mode! This will not transition cleanly "
                         "due to mode switching. Use of windowed/borderless full-screen is suggested instead.");
    // The window leaves exclusive mode with the display reset; the new runner takes the record as borderless.
    block->exclusiveFullscreenActive = 0;
    block->borderlessFullscreen = 1;
}

void ShutdownGame()
{
    Audio_Quit();
    Display_Release();
    // Archives being built read buffers that go with the game.
    Zip_WaitForArchiveBuilds();
    Buffer_DeleteAll();
    GC_ReleaseGlobalScope();
    DS_DestroyAll();
    GC_CollectAll();
    GC_Reset();
}

}  // namespace

void Win32_InstallGameChangeHooks()
{
    GameChangeHooks hooks = {};
    hooks.publishWindowState = &PublishWindowState;
    hooks.clearPublishedBlock = &SharedRunnerBlock_ClearHandle;
    hooks.setChildThreadId = &SharedRunnerBlock_SetChildThreadId;
    hooks.handOverCount = &SharedRunnerBlock_GetHandOverCount;
    hooks.leaveFullscreen = &LeaveFullscreen;
    hooks.shutdownGame = &ShutdownGame;
    Support_SetGameChangeHooks(hooks);
}
