// Hooked input: a low-level mouse hook feeds desktop mouse events to the window and a timer runs the frames.
#pragma once

#include <windows.h>

// On: the hook and the frame timer are made and the frames run from the timer; off: both go.
void Win32_HookMouseInput(bool on);
bool Win32_IsMouseInputHooked();
// Arms the frame timer for one frame at the paced frames per second (never 0).
void Win32_ArmFrameTimer();
// The frame timer's completion routine: one main-loop iteration, then the timer again.
void CALLBACK Win32_FrameTimerProc(void* context, DWORD timerLow, DWORD timerHigh);
// The hook procedure: mouse messages go to the window procedure in the window's coordinates.
LRESULT CALLBACK Win32_LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam);
// The frame timer (null unless hooked): the message loop waits on it alertably.
HANDLE Win32_GetFrameTimer();
// The relative due time of one frame in 100-ns units (negative: relative) for a frame rate.
LONGLONG Win32_FrameDueTime(double framesPerSecond);
