// The start-up's installation of the hooks through which lower tiers call up.
#include "Win32/RunnerHooks.h"

#include "Files/Code/Script.h"
#include "Files/Debug/DebugMemory.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/IO/InputClear.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/ErrorFraming.h"
#include "Files/Run/RoomChange.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Win32/ErrorReportDialog.h"
#include "Win32/MainWindow.h"
#include "Win32/MessageBox.h"
#include "Win32/Win32Messages.h"

namespace {

// A fatal error ends the game: the pending room change becomes the stop, then the game quits.
void StopGame()
{
    Run_SetPendingRoom(ROOM_PENDING_STOP);
    Win32_QuitGame();
}

}  // namespace

void Win32_InstallHooks()
{
    Support_SetMessageBoxHook(&Win32_MessageBox);
    Error_SetReportHooks(ErrorReportHooks{&Error_FrameHeader, &Error_ShowDialog, &IO_Clear, &StopGame});
    Console_SetFileOpener(&LoadSave_OpenFileUTF8);
    Console_SetDebuggerSink(&Debug_ConsoleSink);
    MemoryManager_SetUsageHook(&Debug_GetMemoryUsage);
    VM_RouteMemoryFailures();
    VM_SetMessageDrain(&Win32_ProcessMessages);
}
