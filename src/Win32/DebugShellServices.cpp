// The debugger link's window and input services, from the shell's window, its message drain and the input layer.
#include "Win32/DebugShellServices.h"

#include "Files/Debug/DebugShellHooks.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/IO/WindowInput.h"
#include "Win32/MainWindow.h"
#include "Win32/PickInstance.h"
#include "Win32/Win32Messages.h"

namespace {

// The input layer numbers the left button 1.
constexpr int kLeftButton = 1;

bool LeftButtonDown()
{
    return IO_WindowMouseDown(kLeftButton);
}

}  // namespace

DebugShellHooks Win32_DebugShellServices()
{
    DebugShellHooks hooks{};
    hooks.processMessages = &Win32_ProcessMessages;
    hooks.quitReceived = &Win32_QuitReceived;
    hooks.leftButtonDown = &LeftButtonDown;
    hooks.setPickMode = &Win32_SetPickMode;
    hooks.pickInstanceUnderMouse = &Win32_PickInstanceUnderMouse;
    hooks.bringWindowToFront = &Win32_BringWindowToFront;
    hooks.isFullscreen = &Window_GetFullscreen;
    return hooks;
}
