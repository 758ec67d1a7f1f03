// Hooked input for the live-wallpaper mode: the mouse hook and the frame timer.
#include "Win32/HookedInput.h"

#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunLoop.h"
#include "Platform/Console.h"
#include "Win32/MainWindow.h"
#include "Win32/WindowProc.h"

#include <cmath>

namespace {

// 100-ns units of one second.
constexpr double TIMER_UNITS_PER_SECOND = 10000000.0;
// Frames per second when the paced rate is unusable (0, negative or not a number).
constexpr double FALLBACK_FRAMES_PER_SECOND = 30.0;

struct HookedInputState {
    HHOOK hook = nullptr;
    HANDLE timer = nullptr;
    bool hooked = false;
};

HookedInputState g_Hooked;

}  // namespace

LONGLONG Win32_FrameDueTime(double framesPerSecond)
{
    // The timer divides by the rate: a game speed of 0 must not make it fire at once or never.
    if (!(framesPerSecond > 0.0) || !std::isfinite(framesPerSecond)) {
        framesPerSecond = FALLBACK_FRAMES_PER_SECOND;
    }
    return -static_cast<LONGLONG>(TIMER_UNITS_PER_SECOND / framesPerSecond);
}

void Win32_HookMouseInput(bool on)
{
    if (on) {
        if (g_Hooked.hooked) {
            return;
        }
        ReleaseConsole->Output("#######!!!!!####### Hooking Mouse Input\n");
        g_Hooked.hook = SetWindowsHookExW(WH_MOUSE_LL, &Win32_LowLevelMouseProc, GetModuleHandleW(nullptr), 0);
        g_Hooked.hooked = true;
        g_Hooked.timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
        Win32_ArmFrameTimer();
        return;
    }
    if (g_Hooked.hook != nullptr) {
        UnhookWindowsHookEx(g_Hooked.hook);
    }
    if (g_Hooked.timer != nullptr) {
        CloseHandle(g_Hooked.timer);
    }
    g_Hooked = HookedInputState();
}

bool Win32_IsMouseInputHooked()
{
    return g_Hooked.hooked;
}

HANDLE Win32_GetFrameTimer()
{
    return g_Hooked.timer;
}

void Win32_ArmFrameTimer()
{
    if (g_Hooked.timer == nullptr) {
        return;
    }
    LARGE_INTEGER due;
    due.QuadPart = Win32_FrameDueTime(GameSpeed_GetFPS(&g_GameSpeed));
    if (!SetWaitableTimer(g_Hooked.timer, &due, 0, &Win32_FrameTimerProc, nullptr, FALSE)) {
        ReleaseConsole->Output("Unable to setup timer %08lx\n", GetLastError());
    }
}

void CALLBACK Win32_FrameTimerProc(void*, DWORD, DWORD)
{
    Run_MainLoopIteration();
    Win32_ArmFrameTimer();
}

LRESULT CALLBACK Win32_LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = Win32_GetMainWindow();
    if (code == HC_ACTION && window != nullptr && !Run_IsOccluded()) {
        const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        POINT origin = Win32_GetAreaOrigin();
        LPARAM position = MAKELPARAM(event->pt.x - origin.x, event->pt.y - origin.y);
        Win32_WindowProc(window, static_cast<UINT>(wParam), 0, position);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
