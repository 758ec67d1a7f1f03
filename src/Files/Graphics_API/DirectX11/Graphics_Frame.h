// Frame begin and end, the copy of the screen target to the back buffer, presenting and frame pacing.
#pragma once

#include <dxgi.h>
#include <windows.h>

#include <cstdint>

// Vertical sync wanted (screen flag 0x2 and display_reset set it).
extern uint8_t g_Sync;
// The present's sync interval, set by the main loop for timing methods 1 and 3.
extern int32_t g_SyncInterval;
// Constant 1; only reported in a log line.
extern uint8_t g_AllowSoftVSync;

// Size of the ring of recent vertical-blank waits.
constexpr int32_t kVBlankRingSize = 60;

// Frame and pacing state (main thread only).
struct FrameState {
    int32_t sceneOpen = 0;
    int32_t timingMethod = 1;
    uint8_t frameLimiterOn = 1;
    int32_t gameSpeed = 60;
    float refreshRate = 60.0f;
    float composeRate = 60.0f;
    uint8_t vsyncTimingDisabled = 0;
    int32_t displayResetCountdown = 0;
    int64_t lastTime = -1;
    int64_t prevTime = -1;
    int64_t carry = 0;
    double fraction = 0.0;
    int32_t paceCount = 0;
    int32_t presentCount = 0;
    int64_t vblankWaitTime = 0;
    int64_t presentTime = 0;
    int64_t drawEndTime = 0;
    int32_t vblankErrors = 0;
    int32_t ringWrite = 0;
    int32_t ringRead = 0;
    int64_t waitRing[kVBlankRingSize] = {};
    HMONITOR lastMonitor = nullptr;
    uint32_t lastPresentCount = UINT32_MAX;
    int64_t lastSyncQPCTime = -1;
    int64_t measuredFrameTime = 0;
    int64_t vblankTime = -1;
    uint32_t overrideCount = 0;
    uint8_t showWindowPending = 1;
};

FrameState& GR_D3D_Frame();
// Back to the start values, hooks removed (tests).
void GR_D3D_ResetFrameStateForTest();

bool GR_D3D_StartFrame();
bool GR_D3D_FinishFrame(bool present);
// The run loop's frame on the display, which keeps its own copy of the pacing settings: the loop's
// choices go to it before the frame, and what the present learnt (refresh rate, failed sync timing)
// comes back after.
bool GR_D3D_StartRunFrame();
bool GR_D3D_FinishRunFrame(bool normalPresent);
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
void GR_D3D_PresentFrame();
void GR_D3D_BlitScreenToBackBuffer();
void GR_D3D_Present();
bool GR_D3D_PaceFrame();
bool GR_D3D_PaceToVBlank();
void GR_D3D_WaitForVBlanks(int32_t count);
void GR_D3D_HandlePresentResult(HRESULT hr);
int64_t GR_D3D_GetMeasuredFrameTime();
// The name the main loop knows the measured frame time by.
int64_t Display_GetMeasuredFrameTime();

// Forgets the frame-statistics history (a new swap chain).
void GR_D3D_ResetFrameStatistics();

// Test hooks: the clock that pacing reads and the one call of IDXGISwapChain::Present.
using GR_D3D_ClockHook = int64_t (*)();
using GR_D3D_PresentHook = HRESULT (*)(IDXGISwapChain* swapChain, UINT interval, UINT flags);
void GR_D3D_SetClockHook(GR_D3D_ClockHook hook);
void GR_D3D_SetPresentHook(GR_D3D_PresentHook hook);
// The sleep pacing waits with; tests install one that advances their clock.
using GR_D3D_SleepHook = void (*)(int64_t microseconds);
void GR_D3D_SetSleepHook(GR_D3D_SleepHook hook);
// Installed by the shell: the window-message drain of the first presented frame.
using GR_D3D_MessagePumpHook = void (*)();
void GR_D3D_SetMessagePumpHook(GR_D3D_MessagePumpHook hook);
