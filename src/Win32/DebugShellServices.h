// The window and input services the debugger link uses: pump, quit, the left button, the pick, bringing the window forward and the fullscreen test.
#pragma once

struct DebugShellHooks;

// The program's table of those services (installed by Win32_InstallHooks).
DebugShellHooks Win32_DebugShellServices();
