// The program's entry: process set-up, the restart loop around one run of a game, and the exit code.
#include "Files/Code/ScriptHost.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Platform/PlatformPaths.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/Run_Command.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/ExitCode.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/WideText.h"
#include "Platform/MemoryManager.h"
#include "Win32/CrashHandler.h"
#include "Win32/FlatNames.h"
#include "Win32/MainWindow.h"
#include "Win32/ProcessSetup.h"
#include "Win32/RunnerShutdown.h"
#include "Win32/RunnerStartup.h"
#include "Win32/RunnerHooks.h"
#include "UILayers/FlexPanelNodes.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The default game file beside the program.
constexpr const wchar_t* DEFAULT_GAME_FILE = L"data.win";

// The program's folder with a trailing backslash (wide).
std::wstring ProgramFolder()
{
    // "C:\Games\run.exe" gives "C:\Games\". A path without a backslash gives an empty folder, so
    // names joined to it are relative to the current directory.
    std::wstring path = WideText_FromUTF8(Win32_GetProgramPath());
    size_t cut = path.find_last_of(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// Opening the file serves as the test that it exists. RunOnce calls this before parsing the
// command line, so a game file set by the parse replaces this one.
void ChooseDefaultGameFile()
{
    std::wstring path = ProgramFolder() + DEFAULT_GAME_FILE;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        std::fclose(file);
        CommandLine_SetGameFile(WideText_ToUTF8(path.c_str()).c_str());
    }
}

// The game file path made absolute.
void MakeGameFileAbsolute()
{
    const char* game = CommandLine_Get().gameFile;
    if (game == nullptr) {
        return;
    }
    std::wstring wide = WideText_FromUTF8(game);
    // With no buffer the call returns the length including the terminator, and with one it returns
    // the length without it. For "C:\G\data.win" needed is 14 and got is 13, so got < needed marks
    // success, and the resize drops the spare terminator.
    DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return;
    }
    std::wstring full(needed, L'\0');
    DWORD got = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (got > 0 && got < needed) {
        full.resize(got);
        CommandLine_SetGameFile(WideText_ToUTF8(full.c_str()).c_str());
    }
}

// Reads the parsed options, so it must run after Runner_ParseCommandLine.
void InstallCrashHandlingWhenAsked()
{
    const CommandLineSettings& options = CommandLine_Get();
    if (options.miniDump || options.fullMiniDump || options.headless) {
        Win32_InstallCrashHandling(options.fullMiniDump, options.miniDumpDir);
    }
}

// Runs after each pass that got through Runner_PreInit, whether or not a restart follows.
void EndRun()
{
    if (!Run_IsRunning()) {
        Run_EndGame();
    }
    Runner_FinishRun();
    Audio_Quit();
    if (HWND window = Win32_GetMainWindow()) {
        PostMessageW(window, WM_QUIT, 0, 0);
    }
    Runner_Shutdown();
    Run_FreeGlobals();
    GR_ApplicationSurface_Reset();
    Runner_PrepareRestart();
}

// One pass of the restart loop; false ends the process.
bool RunOnce()
{
    // Cleared first, so the answer returned at the end reflects a request made during this pass.
    Runner_ClearRestart();
    FlexPanel_Init();
    ChooseDefaultGameFile();
    Runner_ParseCommandLine(Runner_GetCommandLine());
    Error_SetHeadless(CommandLine_Get().headless);
    Audio_SetDisabled(CommandLine_Get().noAudio);
    InstallCrashHandlingWhenAsked();
    MakeGameFileAbsolute();
    if (!Runner_PreInit()) {
        // This exit skips EndRun and leaves the exit code as it stands.
        return false;
    }
    Win32_SetTimerResolution(static_cast<int32_t>(Win32_GetSmallestTimerPeriod()));
    Runner_SetPriorities();
    Runner_StartGame();
    if (!Runner_RunStarted()) {
        // No game could be loaded or prepared: the run ends with exit code 1.
        GameEnd_SetExitCode(1);
    }
    if (HWND window = Win32_GetMainWindow()) {
        SetFocus(window);
    }
    // A headless run has no message loop and goes straight from the start to EndRun.
    if (!CommandLine_Get().headless) {
        Runner_MessageLoop();
    }
    EndRun();
    return Runner_RestartRequested();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    MemoryManager::Init();
    Win32_InstallHooks();
    // Set once before the loop, not in each pass, so a restart does not by itself clear an earlier
    // pass's code.
    GameEnd_SetExitCode(0);
    // Windows expects DPI awareness to be set before the process creates a window, so this stays
    // ahead of the loop.
    SetProcessDPIAware();
    Runner_SetCommandLine(WideText_ToUTF8(GetCommandLineW()).c_str());
    Win32_UnpackFlattenedNames(ProgramFolder());
    while (RunOnce()) {
    }
    Win32_SetTimerResolution(0);
    return GameEnd_GetExitCode();
}
