// The end of a run: finish, release in a fixed order, restart.
#include "Win32/RunnerShutdown.h"

#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Buffer/Builtins/AsyncSaveLoad.h"
#include "Files/Builtins/ZipSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/DS/DsStore.h"
#include "Files/Motion/MPGrid.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HttpClient.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Background/BackgroundChunk.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/Profiler.h"
#include "Files/Font/Font_Main.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Run/TimeSource/TimeSource.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/Gestures.h"
#include "Files/IO/WindowInput.h"
#include "Files/Layer/LayerHooks.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Run/RunInstances.h"
#include "Files/Platform/PlatformHooks.h"
#include "Files/Platform/PlatformPaths.h"
#include "game/KVCGame.h"
#include "Files/Room/Room.h"
#include "Files/Object/TimeLine.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/Run_Score.h"
#include "Files/IO/FileHandleTable.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Sound/Audio_Interface.h"
#include "Platform/Console.h"
#include "Win32/MainWindow.h"

#include "Win32/Gdiplus.h"
#include "UILayers/FlexPanelNodes.h"
#include "Files/Video/VideoPlayer.h"
#include "wallpaper/WallpaperConfig.h"
#include "wallpaper/WallpaperLink.h"

namespace {

struct ShutdownState {
    std::string commandLine;
    bool restart = false;
};

ShutdownState g_Shutdown;

// A script exception in a release step ends the process through the unhandled-exception report.
template <class Step>
void Guarded(Step step)
{
    try {
        step();
    } catch (const KVTDLException& exception) {
        VM_ReportUnhandledException(exception);
    }
}

}  // namespace

void Runner_FinishRun()
{
    Guarded([] { IO_EndRun(); });
    g_Profiler.DumpAtExit();
}

void Runner_Shutdown()
{
    // Assets and code go before the window and the device; the collector is drained last, after
    // the global scope is released. Every step accepts an empty or already released subsystem.
    Guarded([] {
        Highscore_Save();
        Wallpaper_EndLink();
        Wallpaper_ResetConfig();
        // An open video holds a reader, a play queue and Media Foundation: all go before the audio.
        Video_Shutdown();
        // Queued gesture events hold ds_maps and instance ids: gone before either is released.
        Gesture_ClearAll();
        // The debugger's thread, server and ping socket go first: the ping socket is a table slot.
        Debug_ShutdownRemoteInterface();
        // Sockets and servers go before the events and buffers their messages would fill.
        Network_Shutdown();
        // HTTP transfers stop before anything they report into goes: the root handle closes, the
        // request threads are waited for.
        HttpClient_Shutdown();
        Function_FreeAll();
        Room_Free();
        // The rooms' worlds are gone; the fixture templates scripts still hold go with the game.
        PhysicsFixture_ClearTable(PhysicsFixtureClear::All);
        Instance_ClearIdTable();
        Run_ResetGameState();
        Layer_Shutdown();
        // The rooms' sequence elements are gone: the sequences and their instances can be let go.
        g_SequenceManager.Clear();
        AnimCurveTable_Clear();
        FlexPanel_Shutdown();
        TimeSource_Shutdown();
        Run_ClearDeferredLists();
        ObjectLists_Free();
        Particle_Shutdown();
        Sprite_FreeAll();
        Background_Shutdown();
        GR_Draw_ResetState();
        Display_Release();
        GR_Texture_FreeAll();
        Script_Free();
        Variable_ReleaseTables();
        TimeLine_Free();
        MPGrid_DestroyAll();
        // Chunk fonts' glyphs point into the image.
        Font_Free();
        GameFile_Unload();
        KVC_ReleaseGameConstants();
        File_CloseAll();
        Audio_Quit();
        RenderState_Release();
        Dialog_Shutdown();
        Win32_DestroyMainWindow();
        Win32_GdiplusShutdown();
        AsyncSaveLoad_Reset();
        // Archives being built read buffers that go with the game.
        Zip_WaitForArchiveBuilds();
        // Requests still listed would reach the next run with maps and buffers of this one.
        AsyncList_ForgetAll();
        Buffer_DeleteAll();
        VertexBuffer_FreeAll();
        DS_DestroyAll();
        GC_ReleaseGlobalScope();
        GC_CollectAll();
        Object_Free();
        GC_CollectAll();
        GC_Reset();
        Support_DeleteTempDirectory();
        g_Profiler.Free();
        Platform_Shutdown();
        Platform_ShutdownServices();
    });
}

std::string Runner_RestartCommandLine(const char* exitFile)
{
    std::string line = std::string("-game \"") + exitFile + "\"";
    if (std::string(exitFile).find('"') != std::string::npos || line.size() >= RESTART_COMMAND_LINE_MAX) {
        return std::string();
    }
    return line;
}

bool Runner_PrepareRestart()
{
    const char* exitFile = CommandLine_Get().exitFile;
    if (exitFile == nullptr) {
        return false;
    }
    std::string line = Runner_RestartCommandLine(exitFile);
    CommandLine_ClearExitFile();
    if (line.empty()) {
        // Cutting the name or letting its quote end the argument would run another file.
        ErrorConsole->Output("Exit file refused (too long or holds a double quote): no restart\n");
        return false;
    }
    g_Shutdown.commandLine = line;
    g_Shutdown.restart = true;
    Win32_ResetSavePrePend();
    Error_ResetRunState();
    return true;
}

void Runner_SetCommandLine(const char* commandLine)
{
    g_Shutdown.commandLine = commandLine != nullptr ? commandLine : "";
}

const char* Runner_GetCommandLine()
{
    return g_Shutdown.commandLine.c_str();
}

bool Runner_RestartRequested()
{
    return g_Shutdown.restart;
}

void Runner_ClearRestart()
{
    g_Shutdown.restart = false;
}
