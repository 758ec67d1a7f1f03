// Present calls by timing method, and frame pacing on a test clock.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"

#include <cmath>
#include <vector>

namespace {

// One present as the hook saw it. The swap chain is dropped, because the tests compare only the
// interval and the flags.
struct PresentCall {
    UINT interval;
    UINT flags;
};

std::vector<PresentCall> g_Calls;
// Test time in microseconds. It moves only when TestSleep or a test adds to it, so elapsed times
// are exact and no test really waits.
int64_t g_Now = 0;

HRESULT RecordPresent(IDXGISwapChain*, UINT interval, UINT flags)
{
    g_Calls.push_back({interval, flags});
    return S_OK;
}

int64_t TestClock()
{
    return g_Now;
}

// Advances the clock by exactly the requested time, with no oversleep. A wait that only polled
// TestClock without sleeping would never see time pass.
void TestSleep(int64_t us)
{
    g_Now += us;
}

class PresentPacingTest : public DeviceTest {
protected:
    // The globals outlive a test, so the call list and the clock are put back before the hooks are
    // installed.
    void SetUp() override
    {
        DeviceTest::SetUp();
        g_Calls.clear();
        g_Now = 1000000;
        GR_D3D_SetPresentHook(&RecordPresent);
        GR_D3D_SetClockHook(&TestClock);
        GR_D3D_SetSleepHook(&TestSleep);
    }
    // The tests keep using this reference after GR_D3D_ResetFrameStateForTest, so it relies on the
    // state being reset in place.
    FrameState& f = GR_D3D_Frame();
};

TEST_F(PresentPacingTest, PresentIntervalAndFlagsFollowTheTimingMethod)
{
    // Three rows expect the tearing bit 0x200, so the table only holds on a device that supports
    // tearing. DXGI accepts that bit only with interval 0, and the rows that carry it all have
    // interval 0.
    ASSERT_TRUE(GR_D3D_Device().tearingSupported);
    struct Case {
        const char* name;
        int32_t method;
        uint8_t sync;
        int32_t syncInterval;
        bool overrun;
        UINT interval;
        UINT flags;
        bool counted;
    };
    const Case cases[] = {
        {"method 0, vsync", 0, 1, 0, false, 1, 0xC, true},
        {"method 0, no vsync: tearing", 0, 0, 0, false, 0, 0x20C, true},
        {"method 2, no vsync: tearing only", 2, 0, 0, false, 0, 0x200, false},
        {"method 2, vsync: after the explicit wait", 2, 1, 0, false, 0, 0, false},
        {"method 1, vsync, on time", 1, 1, 1, false, 1, 0xC, true},
        {"method 1, vsync, overrun with interval 1", 1, 1, 1, true, 1, 0xC, true},
        {"method 1, vsync, overrun with interval 0: tearing", 1, 1, 0, true, 0, 0x20C, true},
    };
    for (const Case& c : cases) {
        g_Calls.clear();
        f.timingMethod = c.method;
        g_Sync = c.sync;
        g_SyncInterval = c.syncInterval;
        // An overrun is set up by turning frameLimiterOn off. The last time and the carry are set
        // alike in each row, so no row inherits timing from the one before.
        f.frameLimiterOn = c.overrun ? 0 : 1;
        f.lastTime = g_Now;
        f.carry = 0;
        // The frame state lives on across rows, so the count is checked as a difference.
        const int32_t counted = f.presentCount;
        GR_D3D_Present();
        ASSERT_EQ(g_Calls.size(), 1u) << c.name;
        EXPECT_EQ(g_Calls[0].interval, c.interval) << c.name;
        EXPECT_EQ(g_Calls[0].flags, c.flags) << c.name;
        EXPECT_EQ(f.presentCount - counted, c.counted ? 1 : 0) << c.name;
    }
    // A display reset due this frame suppresses the present.
    g_Calls.clear();
    f.displayResetCountdown = 1;
    GR_D3D_Present();
    EXPECT_TRUE(g_Calls.empty());
}

// Read at the moment of the call, so the loop can change the result without installing the hook
// again.
HRESULT g_PresentResult = S_OK;

HRESULT FailingPresent(IDXGISwapChain*, UINT, UINT)
{
    return g_PresentResult;
}

TEST_F(PresentPacingTest, PresentResultsRebuildWhatTheyLost)
{
    GraphicsConsoleCapture console;
    // Replaces the recorder that SetUp installed; g_Calls stays empty in this test.
    GR_D3D_SetPresentHook(&FailingPresent);
    f.timingMethod = 0;
    struct Case {
        HRESULT result;
        bool newDevice;
        bool newScreenTarget;
        bool reported;
    };
    // A lost device takes its screen target with it, so both removal rows expect both to be new.
    // An invalid call replaces the target alone, and only the out-of-memory row is reported on the
    // console.
    const Case cases[] = {
        {DXGI_ERROR_WAS_STILL_DRAWING, false, false, false},
        {DXGI_STATUS_OCCLUDED, false, false, false},
        {DXGI_ERROR_INVALID_CALL, false, true, false},
        {E_OUTOFMEMORY, false, false, true},
        {DXGI_ERROR_DEVICE_REMOVED, true, true, false},
        {DXGI_ERROR_DEVICE_RESET, true, true, false},
    };
    for (const Case& c : cases) {
        console.Clear();
        g_PresentResult = c.result;
        // Fetched again for each row, since an earlier row may have replaced the device.
        ID3D11Device* device = GR_D3D_Device().device;
        // A marked record tells a re-created screen target from the old one (the address may repeat).
        constexpr int32_t kMark = 4242;
        GR_D3D_GetScreenTarget()->textureId = kMark;
        // Keep a reference so that a released device cannot be replaced at the same address.
        device->AddRef();
        ASSERT_TRUE(GR_D3D_StartFrame());
        // The checks follow at once, so any rebuild has to be complete when this call returns.
        ASSERT_TRUE(GR_D3D_FinishFrame(true));
        EXPECT_EQ(GR_D3D_Device().device != device, c.newDevice) << std::hex << c.result;
        EXPECT_EQ(GR_D3D_GetScreenTarget()->textureId != kMark, c.newScreenTarget) << std::hex << c.result;
        EXPECT_EQ(console.Contains("Win32 function failed"), c.reported) << std::hex << c.result;
        device->Release();
        ASSERT_NE(GR_D3D_Device().swapChain, nullptr);
    }
    // Drawing goes on after the rebuilds.
    g_PresentResult = S_OK;
    ASSERT_TRUE(GR_D3D_StartFrame());
    DrawRect(0, 0, 8, 8, 0xFF0000FF);
    EXPECT_EQ(ScreenPixel(4, 4), 0xFF0000FFu);
    GR_D3D_FinishFrame(true);
}

TEST_F(PresentPacingTest, MeasuredFrameTimeExistsOnlyForMethodThree)
{
    for (int32_t method : {0, 1, 2}) {
        f.timingMethod = method;
        EXPECT_EQ(GR_D3D_GetMeasuredFrameTime(), -1) << method;
    }
}

// Average microseconds per paced frame over n frames, each doing 1 ms of work.
double PacedPeriod(int n)
{
    // Puts the pacing on its schedule before the start is taken, so the first wait does not count
    // in the average.
    GR_D3D_PaceFrame();
    const int64_t start = g_Now;
    for (int i = 0; i < n; ++i) {
        // The work is shorter than each period tested, so the wait has to supply the rest: about
        // 15683 of 16683 us at 59.94 Hz.
        g_Now += 1000;
        GR_D3D_PaceFrame();
    }
    return static_cast<double>(g_Now - start) / n;
}

TEST_F(PresentPacingTest, SleepPacingFollowsTheGameSpeedOrANearbyCompositionRate)
{
    struct Case {
        int32_t speed;
        float compose;
        double period;
    };
    // Within 1.0 of the composition rate the game paces at that rate; otherwise at its own speed.
    for (const Case& c : {Case{60, 59.94f, 1e6 / 59.94f}, Case{59, 60.0f, 1e6 / 59.0}, Case{30, 60.0f, 1e6 / 30.0}}) {
        // The reset drops what the previous speed left behind. The hooks are then set again so
        // that pacing runs on the test clock.
        GR_D3D_ResetFrameStateForTest();
        GR_D3D_SetClockHook(&TestClock);
        GR_D3D_SetSleepHook(&TestSleep);
        f.timingMethod = 1;
        f.gameSpeed = c.speed;
        f.composeRate = c.compose;
        f.refreshRate = c.compose;
        // 60 against 59.94 differs by 0.06 and gives 16683 us. 59 against 60 differs by exactly
        // 1.0 and already keeps its own 16949 us, so the limit itself is excluded. 30 keeps 33333
        // us.
        EXPECT_NEAR(PacedPeriod(600), c.period, 1.0) << c.speed << " at " << c.compose;
    }
}

TEST_F(PresentPacingTest, CarryStaysWithinARefreshPeriodAndAResetFrameDoesNotWait)
{
    f.timingMethod = 1;
    f.refreshRate = 60.0f;
    GR_D3D_PaceFrame();
    g_Now += 200000;  // a long frame
    EXPECT_TRUE(GR_D3D_PaceFrame());
    // One period at 60 Hz is 1000000 / 60 = 16666 us after truncation. The 200 ms frame is far
    // later than that, but only one period of lateness is carried on.
    EXPECT_EQ(f.carry, -16666);
    g_Now += 1000;
    GR_D3D_PaceFrame();
    EXPECT_GE(f.carry, -16666);
    EXPECT_LE(f.carry, 16666);

    const int32_t waits = f.paceCount;
    const int64_t before = g_Now;
    f.displayResetCountdown = 1;
    GR_D3D_PaceFrame();
    // On a reset frame neither the wait count nor the clock may move.
    EXPECT_EQ(f.paceCount, waits);
    EXPECT_EQ(g_Now, before);
}

TEST_F(PresentPacingTest, VerticalBlankPacingFallsBackToSleepingAfterTenBadWaits)
{
    GraphicsConsoleCapture console;
    f.timingMethod = 3;
    f.gameSpeed = 6;  // long frames ask for several vertical blanks each
    g_SyncInterval = 1;
    // Four paced frames at most must be enough, because each one asks for several blanks. The loop
    // stops as soon as the fallback is taken.
    for (int i = 0; i < 4 && !f.vsyncTimingDisabled; ++i) GR_D3D_PaceFrame();
    // Wine answers WaitForVBlank with E_NOTIMPL: every wait is an error.
    EXPECT_EQ(f.vsyncTimingDisabled, 1);
    EXPECT_TRUE(console.Contains("Vsync wait times out of bounds - reverting to sleep based timing\n") ||
                console.Contains("Vsync timing not supported in this output configuration"));
    // A display reset enables it again.
    GraphicsResetM();
    EXPECT_EQ(f.vsyncTimingDisabled, 0);
}

}  // namespace
