// The main of every test executable: runs a requested child body, otherwise the GoogleTest cases.
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Support/MainThread.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/MemoryManager.h"
#include "UILayers/FlexPanelNodes.h"
#include "Win32/RunnerHooks.h"
#include "Harness/ChildProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

int main(int argc, char** argv)
{
    // A program that faults ends with the fault's code, so its test fails: Wine's debugger, started
    // otherwise, ended it with exit code 0, and the suite counted a crash as a pass.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    MemoryManager::Init();
    // The program's wiring of lower tiers to the shell.
    Win32_InstallHooks();
    // No test's frame draws the debug overlay or starts its library unless the test installs it.
    DebugView_SetOverlayListener(DebugOverlayListener{});
    // The start-up state the program makes before its first run.
    FlexPanel_Init();
    // The thread that runs main and the tests is the game's main thread.
    Runner_MarkMainThread();
    // No test, and no child a test starts, may wait for a player.
    Support_SetMessageBoxesEnabled(false);
    // The invariant checks run in every test program.
    Support_SetAssertionsActive(true);
    int exitCode = 0;
    if (TestChild_Dispatch(argc, argv, &exitCode)) {
        return exitCode;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
