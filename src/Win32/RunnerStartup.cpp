// One run of a game: early initialisation, the logged start-up sequence, loading, preparing and the message loop.
#include "Win32/RunnerStartup.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Background/BackgroundChunk.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawState.h"
#include "Files/IO/GamepadXInput.h"
#include "Files/IO/InputDevices.h"
#include "Files/IO/PointerTable.h"
#include "Files/IO/WindowInput.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Object/CObject.h"
#include "Files/Particle/EmbeddedTextureTable.h"
#include "Files/Particle/EmbeddedTextures.h"
#include "Files/Particle/ParticleShapes.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Platform/PlatformHooks.h"
#include "Files/Platform/PlatformPaths.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/SpriteFrames.h"
#include "Files/Object/TimeLine.h"
#include "Files/Script/ScriptLoad.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/Run_Command.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Base/LoadSave.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Run/TimeSource/TimeSource.h"
#include "Files/Support/CRC32.h"
#include "Files/Support/MainThread.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/Run/Run_Score.h"
#include "Platform/Console.h"
#include "Platform/JobManager.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/BuiltinVariables/BuiltinVariableTable.h"
#include "Win32/Gdiplus.h"
#include "Win32/HookedInput.h"
#include "Win32/MainWindow.h"
#include "Win32/Splash.h"
#include "Win32/Win32Messages.h"
#include "wallpaper/WallpaperLink.h"

#include <windows.h>
#include <commctrl.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace {

// Hooked input: how long the loop waits for input or the frame timer, and what wakes it (all input,
// touch and pointer messages).
constexpr DWORD HOOKED_WAIT_MS = 33;
constexpr DWORD HOOKED_WAKE_MASK = 0x1CFF;
// The colour splash frames are cleared to.
constexpr uint32_t SPLASH_CLEAR_COLOUR = 0xFF000000;
// Every common-control class.
constexpr DWORD COMMON_CONTROL_CLASSES = 0xFF;

// Start-up state that outlives a single run. StartGame clears runStarted at its top and sets it
// just before the main loop; the validating choice is left alone by the start-up steps here, so it
// carries over a restart.
struct StartupState {
    bool runStarted = false;
    bool validating = true;
    int64_t startTime = 0;
};

StartupState g_Startup;

// Declared ahead because the public wrappers below call these two before their bodies, which sit
// in later parts of the unnamed namespace.
void StartGame();
void PreInit();

// Runs in PreInit, before a window exists.
void Win32_PlatformInit()
{
    // The first member must hold the structure's own size; InitCommonControlsEx rejects the call
    // otherwise.
    INITCOMMONCONTROLSEX controls = {sizeof controls, COMMON_CONTROL_CLASSES};
    InitCommonControlsEx(&controls);
    Win32_GdiplusStartup();
    PointerTable_Clear();
    SharedRunnerBlock_Init();
}

// Needs the main window, which StartGame checks before calling. The device comes first, then the
// tileset and sprite textures that are made on it; on failure displayInitialised stays unset and
// no texture step runs.
bool Runner_InitGraphics()
{
    DebugConsole->Output("GR_D3D_Init()\n");
    const GameHeaderState& header = GameHeader_Get();
    if (!GR_Draw_Init(Win32_GetMainWindow(), static_cast<int32_t>(header.width),
                     static_cast<int32_t>(header.height), header.flags)) {
        // A run that never starts ends with exit code 1; say why.
        ErrorConsole->Output("Failed to initialise graphics\n");
        return false;
    }
    WindowState_Get()->displayInitialised = true;
    DebugConsole->Output("Tileset_InitTextures()\n");
    Tileset_InitTextures();
    DebugConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    return true;
}

// Shows the splash for SPLASH_FRAMES complete frames, then releases it and uncloaks the window.
// The early return uses the same test StartGame passes to Win32_CreateMainWindow, so keep the two
// conditions alike: a window created for a splash is uncloaked here only when this test agrees.
void ShowSplash()
{
    DebugConsole->Output("Splash!\n");
    if (CommandLine_Get().headless || !Win32_ShouldShowSplash()) {
        return;
    }
    // The splash is drawn filtered whatever the game asks for; the game's setting comes back after.
    const bool interpolation = GR_Texture_GetInterpolation();
    GR_Texture_SetInterpolation(true);
    // Each pass opens a frame, clears it, queues the quad, finishes the frame and drains messages,
    // so the window still answers while the splash is up. The time on screen comes from the pause
    // inside Win32_DrawSplash, which every frame but the first takes.
    for (int frame = 0; frame < SPLASH_FRAMES; ++frame) {
        GR_D3D_StartFrame();
        GR_Draw_Clear(SPLASH_CLEAR_COLOUR);
        Win32_DrawSplash(frame);
        GR_D3D_FinishFrame(true);
        Win32_ProcessMessages();
        VertexBuilder_Flush();
    }
    GR_Texture_SetInterpolation(interpolation);
    // A negative frame draws nothing: it frees the texture and forgets the file's bytes, so a
    // restarted run reads the splash again.
    Win32_DrawSplash(-1);
    Win32_UncloakMainWindow();
}

// The window's inputs from the header and the command line.
void PrepareWindowState()
{
    // Called after GameFile_PreLoad and before the window is created, so the creation finds the
    // caption, flags and monitor choice already in place.
    const GameHeaderState& header = GameHeader_Get();
    const CommandLineSettings& options = CommandLine_Get();
    WindowState* window = WindowState_Get();
    window->headerFlags = header.flags;
    Window_SetCaption(GameHeader_DisplayName(), false);
    window->wallpaperMode = options.wallpaper;
    window->monitorMode = static_cast<int>(options.monitorMode);
    window->monitorIndex = options.monitorIndex;
}

// Registered anew for every run: a run's shutdown frees the registry, and a restart's game needs
// the same indexes as the first.
void RegisterBuiltins()
{
    Function_FreeAll();
    DebugConsole->Output("InitTDLFunctions\n");
    InitTDLFunctions();
}

// Logs the step, runs it, and on failure shows the message box. The false result stops the chain
// in PrepareGame.
bool PrepareStep(const char* announce, bool (*step)(), const char* failure)
{
    // Printed through "%s" so that a percent sign in the announcement is not taken as a format.
    ReleaseConsole->Output("%s", announce);
    if (step()) {
        return true;
    }
    Support_MessageBox(failure);
    return false;
}

}  // namespace

// Catches script exceptions from PreInit; the report ends the process, so a normal return means
// that no such exception was raised. Exceptions of other types pass through to the caller.
bool Runner_PreInit()
{
    try {
        PreInit();
    } catch (const KVTDLException& exception) {
        VM_ReportUnhandledException(exception);
    }
    return true;
}

namespace {

// Puts a run's defaults in place before a game file, window or device is there. It runs again for
// every restart, so each step has to cope with what the run before left behind.
void PreInit()
{
    // The clock has to be ready before the start time is read from it on the next line.
    Time_Init();
    g_Startup.startTime = Time_GetMicroseconds();
    CRC32_InitTable();
    GR_Draw_InitCirclePrecision();
    Win32_PlatformInit();
    Support_CreateTempDirectory();
    Highscore_Init();
    Window_InitViewPorts();
    // msvcrt has no UTF-8 locale: best effort, the runner's text rules do not depend on it.
    std::setlocale(LC_CTYPE, ".UTF8");
    // Keeps the point as decimal separator in C number formatting and parsing: 1.5 stays "1.5" on
    // a system whose own format is "1,5".
    std::setlocale(LC_NUMERIC, "C");
    // The empty name takes the user's own date and time formats.
    std::setlocale(LC_TIME, "");
    // Input is set up here without a window and once more in StartGame when the window exists.
    IO_Init();
    // The particle defaults: no types or systems, and the table of built-in images registered.
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    EmbeddedTextures_Init(kEmbeddedTextureTable);
    Variable_BuiltIn_Init();
    Run_SetRunning(false);
    Run_ClearDeferredLists();
    Run_InitGlobals();
    GR_ApplicationSurface_Reset();
    Win32_ProcessMessages();
}

}  // namespace

// Returns normally both when the run got going and when a step gave up early; callers tell the two
// apart with Runner_RunStarted.
void Runner_StartGame()
{
    try {
        StartGame();
    } catch (const KVTDLException& exception) {
        VM_ReportUnhandledException(exception);
    }
}

namespace {

// Raises one error for the whole run: the count covers all skeleton errors, but the text quotes
// just the last one.
void ReportSkeletonErrors()
{
    if (Skeleton_ErrorCount() >= 1) {
        VM_Error("Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                 Skeleton_ErrorCount(), Skeleton_LastError());
    }
}

// The start-up sequence proper. Each step relies on those above it: the built-ins are registered
// before the file is loaded, the header is read before the window is sized, the window exists
// before the device, and the device and VM exist before the chunks are loaded. A failing step
// returns at once with runStarted still false.
void StartGame()
{
    // Cleared first, so an early return after a restart does not leave the previous run's true
    // behind.
    g_Startup.runStarted = false;
    Runner_MarkMainThread();
    DebugConsole->Output("Create Error Form\n");
    JobManager_Create();
    Platform_Init();
    TextureLoadManager_Create();
    RegisterBuiltins();
    if (!RunnerLoadGame()) {
        return;
    }
    // The command line and "options.ini" have their say on the overlay now.
    DebugOverlay_TakeCommandLineFlags();
    Win32_SetGameFilePath(GameFile_GetPath());
    DebugConsole->Output("Get Resolution\n");
    if (!GameFile_PreLoad(GameFile_GetImage(), GameFile_GetSize())) {
        return;
    }
    PrepareWindowState();
    DebugConsole->Output("Create Window\n");
    const GameHeaderState& header = GameHeader_Get();
    // Decided before the window exists, because the creation itself takes the splash flag.
    bool splash = !CommandLine_Get().headless && Win32_ShouldShowSplash();
    Win32_CreateMainWindow(static_cast<int>(header.width), static_cast<int>(header.height), splash);
    DebugConsole->Output("Init Graphics\n");
    // The window test comes first and short-circuits, so graphics are not initialised on a null
    // window.
    if (Win32_GetMainWindow() == nullptr || !Runner_InitGraphics()) {
        return;
    }
    DebugConsole->Output("IO Init\n");
    IO_Init();
    DebugConsole->Output("Process Messages\n");
    Win32_ProcessMessages();
    ShowSplash();
    DebugConsole->Output("Start Frame\n");
    // The splash loop finished every frame it opened, so a new one can be opened here. This
    // function does not finish it itself.
    GR_D3D_StartFrame();
    DebugConsole->Output("Part Create Textures\n");
    ParticleShapes_CreateTextures();
    DebugConsole->Output("Debug Init Remote Interface\n");
    Debug_InitRemoteInterface(DebugLinkOptions{CommandLine_Get().debuggerPort, CommandLine_Get().debuggerPingPort,
                                               header.debuggerDisabled});
    DebugConsole->Output("VM Init\n");
    VM_Init();
    if (CommandLine_Get().wallpaper) {
        DebugConsole->Output("Wallpaper Network\n");
        Wallpaper_StartLink(Wallpaper_CompanionPort());
    }
    DebugConsole->Output("Create Load Form\n");
    DebugConsole->Output("Do The Work\n");
    // Seeds the C library's generator with whole seconds: two starts within the same second get
    // the same sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    CRC32_InitTable();
    TimeSource_Init();
    if (!LoadGameData()) {
        ErrorConsole->Output("Failed to load the game\n");
        return;
    }
    ReleaseConsole->Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    ReleaseConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) {
        return;
    }
    ReleaseConsole->Output("Run_Start\n");
    // Reached only after loading and preparation both succeeded, and set before the loop is
    // entered.
    g_Startup.runStarted = true;
    // A reference to the loop's own settings, filled in before Run_EnterMainLoop is called.
    RunLoopConfig& loop = Run_GetLoopConfig();
    loop.debuggingDisabled = GameHeader_Get().debuggerDisabled;
    loop.profileDumpFile = CommandLine_Get().profileDumpFile;
    loop.profileDumpSeconds = CommandLine_Get().profileDumpSeconds;
    Run_EnterMainLoop();
    Audio_PostSystemStatusEvent();
    ReportSkeletonErrors();
}

}  // namespace

// Tells whether the latest StartGame got as far as the main loop, not whether the game is still
// running: it stays true after the game ends, until the next start.
bool Runner_RunStarted()
{
    return g_Startup.runStarted;
}

// Works on the same image that GameFile_PreLoad took earlier; by now the window, device and VM are
// up.
bool LoadGameData()
{
    DebugConsole->Output("LoadGameData()\n");
    return GameFile_LoadChunks(GameFile_GetImage(), GameFile_GetSize());
}

// Runs after LoadGameData, on the loaded scripts, timelines, objects and rooms. False means that
// one of the four prepare steps failed and the user has already been told.
bool PrepareGame()
{
    ReleaseConsole->Output("Audio_Init()\n");
    Audio_InitKVAL();
    Gamepad_Init();
    ReleaseConsole->Output("Game_Prepare()\n");
    GamePrepareSettings settings;
    settings.gameSpeed = GameHeader_Get().gameSpeed;
    Game_Prepare(settings);
    Window_SetCursor(WINDOW_CURSOR_ARROW);
    // The steps run in this order and the first failure skips the rest: when the timelines fail,
    // neither objects nor rooms are prepared.
    if (!PrepareStep("Script_Prepare() \n", &Script_Prepare, "Failed to compile the scripts.") ||
        !PrepareStep("TimeLine_Prepare() \n", &TimeLine_Prepare, "Failed to compile the actions in the time lines.") ||
        !PrepareStep("Object_Prepare() \n", &Object_Prepare, "Failed to compile the actions in the objects.") ||
        !PrepareStep("Room_Prepare() \n", &Room_Prepare, "Failed to compile the actions in the objects.")) {
        return false;
    }
    g_SequenceManager.Prepare();
    g_RenderStateManager.PushState();
    ReleaseConsole->Output("Finished PrepareGame() \n");
    return true;
}

// Loops until the running flag drops, which a quit message causes below. Each pass gets its frame
// by one of two routes, the frame timer when the mouse is hooked or a direct call otherwise, and
// then drains the messages.
void Runner_MessageLoop()
{
    // A quit taken by an earlier run (before a restart) does not end this one.
    Win32_ClearQuit();
    while (Run_IsRunning()) {
        PointerTable_TakeSnapshot();
        if (Win32_IsMouseInputHooked()) {
            // The frames run in the frame timer's completion routine, delivered during this wait.
            HANDLE timer = Win32_GetFrameTimer();
            // The alertable flag is what lets the timer's completion routine run on this thread;
            // without it no frame would be drawn in this mode. The time limit makes the loop come
            // round about 30 times a second even when nothing happens.
            MsgWaitForMultipleObjectsEx(1, &timer, HOOKED_WAIT_MS, HOOKED_WAKE_MASK, MWMO_ALERTABLE);
        } else {
            Run_MainLoopIteration();
        }
        // Needed on both routes: the wait above reports that messages are there but does not
        // remove them.
        Win32_ProcessMessages();
        // Looked at after the messages are drained, so a quit among them ends the loop before
        // another frame starts.
        if (Win32_QuitReceived()) {
            Run_SetRunning(false);
        }
    }
}

void Runner_SetValidatingMode(bool validating)
{
    g_Startup.validating = validating;
}

bool Runner_IsValidatingMode()
{
    return g_Startup.validating;
}
