// Frames: scene begin and end, the screen target copied to the back buffer, present by timing method, pacing.
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"

#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/Profiler.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>

// Opens a scene on the screen target, closes it, copies the target to the back buffer and presents
// it, waiting so that frames follow the game speed. GR_D3D_StartRunFrame copies the loop's
// settings into g_Frame, g_Sync and g_SyncInterval; GR_D3D_FinishRunFrame ends the frame and hands
// back the refresh rate and any sync failure. GR_D3D_Present picks a path by timing method. The
// paced path waits first, by sleeping or on vertical blanks, and a late frame can lose its sync
// interval. Both pacers keep lastTime and carry in g_Frame, so the timing error of one frame
// corrects the next.
uint8_t g_Sync = 1;
int32_t g_SyncInterval = 0;
uint8_t g_AllowSoftVSync = 1;

namespace {

// DXGI_PRESENT_RESTART | DXGI_PRESENT_DO_NOT_WAIT, and with DXGI_PRESENT_ALLOW_TEARING.
constexpr UINT kPresentFlags = 0xC;
// DXGI accepts the tearing flag only with a sync interval of 0, so the calls that pass this also
// pass 0.
constexpr UINT kPresentFlagsTearing = 0x20C;
// Times the window is shown on the first presented frame (once for a borderless window).
constexpr int kShowWindowRepeats = 10;
// Bad vertical-blank waits within the ring that switch pacing back to sleeping.
constexpr int32_t kVBlankErrorLimit = 10;
// A wait longer than this many refresh periods counts as bad.
constexpr double kVBlankWaitTolerance = 1.1;
// Frames until the display reset after a monitor change.
constexpr int32_t kMonitorChangeResetFrames = 10;
// DwmGetCompositionTimingInfo's structure size on 64-bit Windows.
constexpr UINT32 kTimingInfoBytes = 292;
// Counts of sync-interval overrides between two log lines (low 12 bits all set).
constexpr uint32_t kOverrideLogMask = 0xFFF;
// The longest pacing wait.
constexpr int64_t kMaxWaitMicroseconds = 1000000;
// Vertical-blank pacing moves its target this fraction of the way towards the middle between two
// vertical blanks each frame: slowly enough not to oscillate.
constexpr double kVBlankCentreStep = 0.125;
// Vertical blanks closer to the target than this fraction of a refresh period are not waited for,
// so that the wait never ends just after the target.
constexpr double kVBlankMargin = 0.1;

// A null hook means the real call is made; for the pump, it means that nothing is pumped.
struct FrameHooks {
    GR_D3D_ClockHook clock = nullptr;
    GR_D3D_PresentHook present = nullptr;
    GR_D3D_SleepHook sleep = nullptr;
    GR_D3D_MessagePumpHook pump = nullptr;
};

FrameState g_Frame;
FrameHooks g_Hooks;

// Pacing times all come from here, so a test that replaces the clock moves targets, waits and
// carry together.
int64_t Now()
{
    return g_Hooks.clock != nullptr ? g_Hooks.clock() : Time_GetMicroseconds();
}

void SleepPrecise(int64_t us)
{
    // Callers pass target minus now without checking the sign, so a target already reached must
    // return at once.
    if (us <= 0) return;
    if (g_Hooks.sleep != nullptr) {
        g_Hooks.sleep(us);
    } else {
        Time_SleepMicroseconds(us, true);
    }
}

bool TearingAllowed()
{
    // DXGI rejects a tearing present in exclusive fullscreen, and GR_D3D_HandlePresentResult
    // answers an invalid call by building a new swap chain, so the flag has to be withheld there.
    return GR_D3D_Device().tearingSupported && !SharedRunnerBlock_Get()->exclusiveFullscreenActive;
}

HRESULT CallPresent(UINT interval, UINT flags)
{
    IDXGISwapChain* chain = GR_D3D_Device().swapChain;
    // The hook comes before the null test, so tests can present without a swap chain. With
    // neither, S_OK keeps the result handler from recreating anything.
    if (g_Hooks.present != nullptr) return g_Hooks.present(chain, interval, flags);
    if (chain == nullptr) return S_OK;
    return chain->Present(interval, flags);
}

// Sleep pacing to the game speed; true when the frame overran.
bool PaceBySleeping()
{
    FrameState& f = g_Frame;
    // Taken before lastTime is filled in, so a first frame keeps -1 here. Its target then lies
    // near the clock's zero, the frame normally counts as an overrun instead of sleeping, and
    // carry is not recomputed below.
    const int64_t prevTime = f.lastTime;
    int64_t now = Now();
    if (f.lastTime == -1) f.lastTime = now;
    float fps = static_cast<float>(f.gameSpeed);
    // A speed within 1 of the compositor's rate takes that rate: 60 against 59.94 gives a period
    // of about 16683 microseconds instead of 16666, so the two do not drift apart.
    if (std::fabs(fps - f.composeRate) < 1.0f) fps = f.composeRate;
    const double period = 1e6 / fps;
    const int64_t periodInt = static_cast<int64_t>(period);
    const int64_t limit = static_cast<int64_t>(1e6 / f.refreshRate);
    const int64_t target = prevTime + f.carry + periodInt;
    bool overrun = false;
    // A countdown of 1 leaves out the wait and reports no overrun; GR_D3D_Present leaves out the
    // present for the same value.
    if (f.displayResetCountdown != 1) {
        if (!f.frameLimiterOn) {
            // Without the limiter each frame counts as an overrun, which lets PresentPaced drop
            // the sync interval.
            overrun = true;
        } else if (now < target) {
            SleepPrecise(target - Now());
            ++f.paceCount;
        } else {
            ++f.paceCount;
            overrun = true;
        }
    }
    // Saves what the whole-microsecond period loses. At 60 fps that is 0.667 a frame: the second
    // frame reaches 1.333, so carry gains 1 and 0.333 stays.
    f.fraction += period - static_cast<double>(periodInt);
    if (f.fraction >= 1.0) {
        f.fraction -= 1.0;
        ++f.carry;
    }
    f.lastTime = Now();
    // Carry becomes the planned end minus the real one. With a previous time of 100000, no carry
    // and a period of 16666, waking at 116966 gives -300, so the next target is 133332 rather than
    // 133632. The clamp to one refresh period stops a long stall from being followed by a burst of
    // short frames.
    if (prevTime != -1) f.carry = std::clamp(prevTime + f.carry - f.lastTime + periodInt, -limit, limit);
    return overrun;
}

void PresentCounted(UINT interval, UINT flags)
{
    // Counted before the call, so a present that fails or is dropped still counts.
    ++g_Frame.presentCount;
    GR_D3D_HandlePresentResult(CallPresent(interval, flags));
}

void PresentSystemTiming()
{
    const UINT tearing = TearingAllowed() ? DXGI_PRESENT_ALLOW_TEARING : 0;
    IDXGISwapChain* chain = GR_D3D_Device().swapChain;
    // With sync on, this path waits for the vertical blank itself and then presents with interval
    // 0 and no tearing flag. If no output is found it falls through to an unsynchronised present.
    if (g_Sync && chain != nullptr) {
        IDXGIOutput* output = nullptr;
        if (SUCCEEDED(chain->GetContainingOutput(&output)) && output != nullptr) {
            output->WaitForVBlank();
            GR_D3D_HandlePresentResult(CallPresent(0, 0));
            // GetContainingOutput added a reference, which is given back before returning.
            output->Release();
            return;
        }
        ReleaseConsole->Output("Failed to get containing output\n");
    }
    GR_D3D_HandlePresentResult(CallPresent(0, tearing));
}

void PresentPaced()
{
    FrameState& f = g_Frame;
    const int64_t t0 = Now();
    // The pacer runs before the present, so the wait decides when the image is handed over, and
    // its result decides whether the present may sync.
    const bool overrun = f.timingMethod == 3 ? GR_D3D_PaceToVBlank() : PaceBySleeping();
    // GR_D3D_FinishFrame subtracts this, so presentTime does not include the pacing wait.
    f.vblankWaitTime = Now() - t0;
    UINT interval = g_Sync ? 1 : 0;
    // A late frame presents at once rather than waiting for another vertical blank, but only when
    // the loop set no sync interval. With g_SyncInterval above 0 it stays synced.
    if (overrun && g_SyncInterval == 0) {
        interval = 0;
        // Counts only overrides of a wanted sync and logs when the low 12 bits are all set: at
        // 4095, 8191 and so on.
        if (g_Sync && (++f.overrideCount & kOverrideLogMask) == kOverrideLogMask) {
            ReleaseConsole->Output("Sync overridden g_SyncInterval %d overflow %d g_AllowSoftVSync %d g_Sync %d\n",
                                   g_SyncInterval, overrun ? 1 : 0, g_AllowSoftVSync, g_Sync);
        }
    }
    if (interval == 0 && TearingAllowed()) {
        PresentCounted(0, kPresentFlagsTearing);
    } else {
        PresentCounted(interval, kPresentFlags);
    }
}

void ShowWindowOnce(HWND window)
{
    // A borderless window is shown once, others ten times, with messages pumped between the
    // attempts so the window can react to each.
    const int repeats = (GR_D3D_Device().screenFlags & kScreenFlagBorderless) ? 1 : kShowWindowRepeats;
    for (int i = 0; i < repeats; ++i) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        if (g_Hooks.pump != nullptr) g_Hooks.pump();
    }
}

void ReadCompositionRates(HWND window)
{
    DWM_TIMING_INFO timing = {};
    // DWM checks this size and fails the call when it does not match, in which case both rates
    // keep their values.
    timing.cbSize = kTimingInfoBytes;
    if (FAILED(DwmGetCompositionTimingInfo(window, &timing))) return;
    // A rate of 0 or one that is not finite keeps the last good one.
    const auto rate = [](const UNSIGNED_RATIO& r, float* out) {
        if (r.uiDenominator == 0) return;
        const float v = static_cast<float>(r.uiNumerator) / static_cast<float>(r.uiDenominator);
        if (std::isfinite(v) && v > 0) *out = v;
    };
    // The refresh rate read here is provisional: GR_D3D_PresentFrame calls FollowMonitor next,
    // which replaces it with the display mode's frequency when that is known. The compose rate is
    // set only here.
    rate(timing.rateRefresh, &g_Frame.refreshRate);
    rate(timing.rateCompose, &g_Frame.composeRate);
}

void FollowMonitor(HWND window)
{
    FrameState& f = g_Frame;
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    // The first call also counts as a change, because lastMonitor starts null.
    if (monitor != f.lastMonitor) {
        f.lastMonitor = monitor;
        // Another monitor may support vertical-blank waits where the last one did not, so the
        // method gets a new try with an empty ring and no errors.
        f.vsyncTimingDisabled = 0;
        f.vblankErrors = f.ringWrite = f.ringRead = 0;
        f.displayResetCountdown = kMonitorChangeResetFrames;
    }
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return;
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) return;
    // A frequency of 0 would make the refresh period infinite in the pacers, so the earlier rate
    // is kept.
    if (mode.dmDisplayFrequency != 0) f.refreshRate = static_cast<float>(mode.dmDisplayFrequency);
}

void DisableVBlankTiming()
{
    // While this is set GR_D3D_Present does not take the paced path. FollowMonitor clears it on a
    // monitor change, and GR_D3D_FinishRunFrame reports it to the run loop.
    g_Frame.vsyncTimingDisabled = 1;
    g_Frame.vblankErrors = g_Frame.ringWrite = g_Frame.ringRead = 0;
}

}  // namespace

FrameState& GR_D3D_Frame()
{
    return g_Frame;
}

void GR_D3D_ResetFrameStateForTest()
{
    g_Frame = FrameState();
    g_Hooks = FrameHooks();
    g_Sync = 1;
    g_SyncInterval = 0;
}

void GR_D3D_SetClockHook(GR_D3D_ClockHook hook)
{
    g_Hooks.clock = hook;
}

void GR_D3D_SetPresentHook(GR_D3D_PresentHook hook)
{
    g_Hooks.present = hook;
}

void GR_D3D_SetSleepHook(GR_D3D_SleepHook hook)
{
    g_Hooks.sleep = hook;
}

void GR_D3D_SetMessagePumpHook(GR_D3D_MessagePumpHook hook)
{
    g_Hooks.pump = hook;
}

void GR_D3D_ResetFrameStatistics()
{
    // The -1 in lastSyncQPCTime makes the next reading count as a first sample, so no difference
    // is taken across two swap chains, whose present counts are unrelated.
    g_Frame.lastPresentCount = UINT32_MAX;
    g_Frame.lastSyncQPCTime = -1;
    g_Frame.measuredFrameTime = 0;
}

bool GR_D3D_StartFrame()
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_START_FRAME);
    if (GR_D3D_Device().device == nullptr) return false;
    GR_D3D_BeginScene();
    return true;
}

bool GR_D3D_FinishFrame(bool present)
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_END_FRAME);
    if (GR_D3D_Device().device == nullptr) return false;
    // The scene must be closed first: that flushes the last batch into the screen target, which
    // the present then copies.
    GR_D3D_EndScene();
    g_Frame.drawEndTime = Now();
    if (present) {
        const int64_t t0 = Now();
        GR_D3D_PresentFrame();
        // The time spent presenting without the pacing wait: 18000 microseconds in all with 16000
        // waited gives 2000. The next GR_D3D_EndScene hands it to the debug overlay.
        g_Frame.presentTime = Now() - g_Frame.vblankWaitTime - t0;
    } else {
        // A frame that is not presented still has to take its time, or the game would run faster
        // whenever drawing is skipped.
        GR_D3D_PaceFrame();
        g_Frame.presentTime = 0;
    }
    return true;
}

void GR_D3D_BeginScene()
{
    // A second begin without an end changes nothing, so the target and the counters of the open
    // scene survive.
    if (g_Frame.sceneOpen || GR_D3D_Device().device == nullptr) return;
    GR_D3D_ResetStageTextures();
    // Samplers are emptied before the target is bound, because D3D11 does not allow a texture to
    // be shader input and render target at once, and the screen target was sampled by the last
    // blit.
    for (int stage = 0; stage < kSamplerStages; ++stage) g_RenderStateManager.SetTexture(stage, nullptr);
    D3DTexture* screen = GR_D3D_GetScreenTarget();
    GR_D3D_SetRenderTarget(0, screen, screen);
    g_Frame.sceneOpen = 1;
    // The overlay's frame starts with the scene; the texture-swap and batch counts it shows are this frame's.
    GR_D3D_TextureBindCount() = 0;
    VertexBuilder_Stats().allocCalls = 0;
    VertexBuilder_Stats().drawCalls = 0;
    DebugView_BeginFrame();
}

void GR_D3D_EndScene()
{
    // presentTime still holds the previous frame's value here, since GR_D3D_FinishFrame sets it
    // after this call.
    if (!g_Frame.sceneOpen) return;
    // The overlay draws itself over the finished scene, before the batch is flushed for the present.
    DebugView_EndFrame(g_Frame.presentTime);
    if (GR_D3D_Device().device != nullptr) {
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    g_Frame.sceneOpen = 0;
}

void GR_D3D_BlitScreenToBackBuffer()
{
    GraphicsDevice& d = GR_D3D_Device();
    D3DTexture* screen = GR_D3D_GetScreenTarget();
    // Returns before anything is pushed or saved, so there is nothing to undo on this path.
    if (screen == nullptr || d.backBufferRTV == nullptr) return;
    GR_D3D_PushRenderTargets();
    for (int slot = 0; slot < kColourTargets; ++slot) GR_D3D_SetRenderTarget(slot, nullptr, nullptr);
    Matrix4 saved[3];
    // Read by index and put back below through kMatrixWorld, kMatrixView and kMatrixProjection, so
    // those constants must cover 0 to 2.
    for (int k = 0; k < 3; ++k) GR_Matrix_Get(k, &saved[k]);
    const Matrix4 identity = Matrix_Identity();
    // With identity matrices the quad's corners are clip coordinates, and -1 to 1 fills the
    // viewport whatever its size.
    GR_Matrix_SetViewProj(&identity, &identity, &identity);
    DeviceStateCache& cache = DeviceStateCache_Get();
    cache.blendEnable = 0;
    DeviceStateCache_Save();
    cache.colourWriteMask = 15;
    cache.alphaTestEnable = 0;
    cache.cullMode = 0;
    cache.depthEnable = 0;
    // The cache fields were written directly, so their groups are marked dirty for the new values
    // to reach the device.
    StateManager_DirtyGroups() |= kGroupsResetMask;
    // The quad covers the swap chain's size, which may differ from the back buffer size set again
    // at the end; the screen image is stretched to fit.
    GR_D3D_SetDeviceViewport(0, 0, d.swapWidth, d.swapHeight);
    auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleStrip, screen, kStrideTextured, 4));
    if (v != nullptr) {
        constexpr uint32_t kWhite = 0xFFFFFFFFu;
        // Texture row 0 is the top of the image while clip y points up, so v = 1 goes with y = -1.
        // The order is bottom left, top left, bottom right, top right, as a strip needs.
        v[0] = {0, 1, kWhite, -1, -1, 0};
        v[1] = {0, 0, kWhite, -1, 1, 0};
        v[2] = {1, 1, kWhite, 1, -1, 0};
        v[3] = {1, 0, kWhite, 1, 1, 0};
        // Drawn now, because the targets, matrices and state this quad depends on are restored
        // right after.
        VertexBuilder_Flush();
    }
    GR_Matrix_SetViewProj(&saved[kMatrixWorld], &saved[kMatrixView], &saved[kMatrixProjection]);
    DeviceStateCache_Restore();
    // Blending is left on whatever it was before, since it was switched off ahead of the save.
    cache.blendEnable = 1;
    GR_D3D_SetDeviceViewport(0, 0, d.backBufferWidth, d.backBufferHeight);
    GR_D3D_PopRenderTargets();
}

void GR_D3D_PresentFrame()
{
    GR_D3D_BlitScreenToBackBuffer();
    GR_D3D_Present();
    HWND window = GR_D3D_Device().windowHandle;
    if (window == nullptr) return;
    // Shown only after a present, so the window opens with a frame already handed over.
    if (g_Frame.showWindowPending) {
        ShowWindowOnce(window);
        g_Frame.showWindowPending = 0;
    }
    // Lifts the cloak and allows window transitions again once the first counted present is done,
    // so the window does not appear before it.
    if (g_Frame.presentCount == 1) {
        const BOOL off = FALSE;
        DwmSetWindowAttribute(window, DWMWA_CLOAK, &off, sizeof(off));
        DwmSetWindowAttribute(window, DWMWA_TRANSITIONS_FORCEDISABLED, &off, sizeof(off));
        // The runner that started this one by game_change waits for this count to change.
        SharedRunnerBlock_HandOver();
    }
    ReadCompositionRates(window);
    FollowMonitor(window);
}

void GR_D3D_Present()
{
    // Only PresentPaced sets this, so the other paths need the 0; otherwise GR_D3D_FinishFrame
    // would subtract an old wait.
    g_Frame.vblankWaitTime = 0;
    if (g_Frame.displayResetCountdown == 1) return;
    if (g_Frame.timingMethod == 2) {
        PresentSystemTiming();
        return;
    }
    if ((g_Frame.timingMethod == 1 || g_Frame.timingMethod == 3) && !g_Frame.vsyncTimingDisabled) {
        PresentPaced();
        return;
    }
    if (g_Sync) {
        PresentCounted(1, kPresentFlags);
    } else {
        PresentCounted(0, TearingAllowed() ? kPresentFlagsTearing : kPresentFlags);
    }
}

bool GR_D3D_PaceFrame()
{
    // Method 2 has no pacer of its own here, so it returns at once and reports an overrun.
    if (g_Frame.timingMethod == 2) return true;
    if (g_Frame.timingMethod == 3) return GR_D3D_PaceToVBlank();
    return PaceBySleeping();
}

bool GR_D3D_PaceToVBlank()
{
    FrameState& f = g_Frame;
    const float refreshPeriod = 1e6f / f.refreshRate;
    const int64_t now = Now();
    // Filled in before prevTime is copied, unlike in PaceBySleeping, so the first frame here is
    // aimed one full frame from now.
    if (f.lastTime == -1) f.lastTime = now;
    const int64_t prevTime = f.lastTime;
    const int64_t frameUs = static_cast<int64_t>(1e6 / f.gameSpeed);
    int64_t target = f.carry + f.lastTime + frameUs;
    int64_t adjust = 0;
    int64_t vblankTarget = 0;
    if (g_SyncInterval > 0 && f.vblankTime >= 0) {
        // Finds the last vertical blank before the target and moves the target an eighth of the
        // way to the middle of that refresh period. At 60 Hz, a target 40000 after vblankTime has
        // two whole periods (33333) and a rest of 6666; the middle is 8333, so adjust is 208.
        const double d = static_cast<double>(target - f.vblankTime);
        const double whole = std::trunc(d / refreshPeriod) * refreshPeriod;
        const double rest = d - whole;
        vblankTarget = f.vblankTime + static_cast<int64_t>(whole);
        adjust = static_cast<int64_t>((refreshPeriod * 0.5 - std::trunc(rest)) * kVBlankCentreStep);
        target += adjust;
    }
    bool overrun = false;
    if (f.displayResetCountdown != 1) {
        if (!f.frameLimiterOn) {
            overrun = true;
        } else {
            const int64_t margin = static_cast<int64_t>(refreshPeriod * kVBlankMargin);
            // Whole refresh periods that fit before the target, less the margin. At 60 Hz with the
            // target 40000 away, (40000 - 1666) / 16667 gives 2 waits, and the remainder is slept.
            int32_t count = static_cast<int32_t>((target - margin - now) / refreshPeriod);
            // The division can give 0 although a vertical blank still lies before the target. One
            // wait is made if that blank is more than the margin away; nearer, the wait could slip
            // to the following blank.
            if (count == 0 && vblankTarget >= 1) {
                vblankTarget -= margin;
                count = now < vblankTarget ? 1 : 0;
            }
            GR_D3D_WaitForVBlanks(count);
            const int64_t clock = Now();
            if (clock < target) {
                int64_t wait = std::clamp<int64_t>(target - clock, 0, kMaxWaitMicroseconds);
                // The collector's deferred deletions get the wait first; the rest is slept.
                if (wait > 0) wait = GC_DeleteQueuedObjects(wait);
                // The clock is read again because the deletions may have used more than their
                // share. The smaller value wins, and SleepPrecise ignores one that is not
                // positive.
                SleepPrecise(std::min(wait, target - Now()));
            } else {
                overrun = true;
            }
            ++f.paceCount;
        }
    }
    f.lastTime = Now();
    // The same correction as in PaceBySleeping, but with adjust included, so the shift towards the
    // middle is not taken for an error and undone next frame. The limit is one game frame each
    // way.
    f.carry = std::clamp(prevTime + f.carry - f.lastTime + adjust + frameUs, -frameUs, frameUs);
    return overrun;
}

void GR_D3D_WaitForVBlanks(int32_t count)
{
    if (count < 1) return;
    FrameState& f = g_Frame;
    // At 60 Hz this is about 18333 microseconds; a longer wait has probably missed a blank.
    const double threshold = kVBlankWaitTolerance * 1e6 / f.refreshRate;
    IDXGIOutput* output = nullptr;
    IDXGISwapChain* chain = GR_D3D_Device().swapChain;
    if (chain == nullptr || FAILED(chain->GetContainingOutput(&output)) || output == nullptr) {
        ReleaseConsole->Output("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        DisableVBlankTiming();
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int64_t t0 = Now();
        const HRESULT hr = output->WaitForVBlank();
        const int64_t duration = Now() - t0;
        if (hr != S_OK) {
            ReleaseConsole->Output("Error 0x%08x waiting for vblank\n", static_cast<unsigned>(hr));
            ++f.vblankErrors;
        }
        const int32_t next = (f.ringWrite + 1) % kVBlankRingSize;
        // One slot stays empty to tell a full ring from an empty one, so at most 59 waits are
        // held. When full, the oldest is dropped, and if it was over the limit its error is given
        // back.
        if (next == f.ringRead) {
            if (static_cast<double>(f.waitRing[f.ringRead]) > threshold) --f.vblankErrors;
            f.ringRead = (f.ringRead + 1) % kVBlankRingSize;
        }
        f.waitRing[f.ringWrite] = duration;
        if (static_cast<double>(duration) > threshold) ++f.vblankErrors;
        f.ringWrite = next;
        if (f.vblankErrors >= kVBlankErrorLimit) {
            ReleaseConsole->Output("Vsync wait times out of bounds - reverting to sleep based timing\n");
            DisableVBlankTiming();
            // Leaves by break rather than return, so the output is still released below.
            break;
        }
    }
    output->Release();
}

void GR_D3D_HandlePresentResult(HRESULT hr)
{
    GraphicsDevice& d = GR_D3D_Device();
    // The device itself is gone, so everything made from it has to be recreated, not just the swap
    // chain.
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) {
        GR_D3D_RecreateDevice();
    } else if (hr == DXGI_ERROR_INVALID_CALL) {
        GR_D3D_CreateSwapChain(d.windowHandle, d.swapWidth, d.swapHeight, d.screenFlags);
        GR_D3D_RecreateScreenTarget();
    } else if (hr != DXGI_ERROR_WAS_STILL_DRAWING) {
        GR_D3D_CheckHResult(hr, "g_SwapChain->Present", kUnitDisplay, __LINE__);
    }
}

int64_t GR_D3D_GetMeasuredFrameTime()
{
    FrameState& f = g_Frame;
    IDXGISwapChain* chain = GR_D3D_Device().swapChain;
    if (f.timingMethod != 3 || f.vsyncTimingDisabled || chain == nullptr) return -1;
    DXGI_FRAME_STATISTICS stats = {};
    if (FAILED(chain->GetFrameStatistics(&stats))) return -1;
    const int64_t sync = stats.SyncQPCTime.QuadPart;
    // Statistics are used only when both the count and the time moved on. An unchanged reading
    // keeps the last result and avoids dividing by a count difference of 0.
    if (stats.PresentCount != f.lastPresentCount && sync > f.lastSyncQPCTime) {
        if (f.lastSyncQPCTime == -1) {
            // A first sample has nothing to compare with, so the nominal frame time stands in:
            // 16666 at a speed of 60.
            f.measuredFrameTime = static_cast<int64_t>(1e6f / static_cast<float>(f.gameSpeed));
        } else {
            const int64_t frequency = Time_GetCounterFrequency();
            if (frequency == 0 || sync < 1) return -1;
            if (f.lastSyncQPCTime > 0) {
                // Counter ticks become microseconds per present. With 10000000 ticks a second,
                // 333333 ticks over 2 presents are 33333 microseconds, so 16666 each.
                f.measuredFrameTime = (sync - f.lastSyncQPCTime) * 1000000 / frequency /
                                      static_cast<int64_t>(stats.PresentCount - f.lastPresentCount);
                // Turns the sync time into microseconds since the start counter;
                // GR_D3D_PaceToVBlank subtracts it from its target, so both must count from the
                // same zero.
                f.vblankTime = (sync - Time_GetStartCounter()) * 1000000 / frequency;
            }
        }
        f.lastSyncQPCTime = sync;
        f.lastPresentCount = stats.PresentCount;
    }
    // The history above is updated even when no sync interval is set and the caller gets -1.
    return g_SyncInterval < 1 ? -1 : f.measuredFrameTime;
}

int64_t Display_GetMeasuredFrameTime()
{
    return GR_D3D_GetMeasuredFrameTime();
}

bool GR_D3D_StartRunFrame()
{
    const RunFrameWait& wait = Run_GetFrameWait();
    const RunClock& clock = Run_GetClock();
    FrameState& frame = GR_D3D_Frame();
    // Copied before the frame starts, so one frame's pacing and present use the same settings
    // throughout.
    frame.timingMethod = wait.timingMethod;
    // Both pacers divide by this speed and rely on it being positive.
    frame.gameSpeed = clock.targetFPS;
    frame.frameLimiterOn = clock.targetFixed ? 1 : 0;
    g_SyncInterval = wait.syncInterval;
    g_Sync = wait.vsyncRequested ? 1 : 0;
    return GR_D3D_StartFrame();
}

bool GR_D3D_FinishRunFrame(bool normalPresent)
{
    const bool presented = GR_D3D_FinishFrame(normalPresent);
    RunFrameWait& wait = Run_GetFrameWait();
    const FrameState& frame = GR_D3D_Frame();
    wait.refreshRate = frame.refreshRate;
    wait.syncTimingUnavailable = frame.vsyncTimingDisabled != 0;
    return presented;
}
