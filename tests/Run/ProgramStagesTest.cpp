// The program's stage rows and loop entries at work: the frozen inactive window, the frame's render states, the window size of the display-reset countdown, the debugger's hold.
#include "Files/Tables/FrameStages.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "Files/Code/ScriptDebug.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Option/Options.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/ScopedHook.h"
#include "Harness/InstanceTestSupport.h"
#include "Harness/OptionsChunk.h"
#include "RunTestClock.h"

namespace {

// The option bit that freezes the game while its window is inactive.
constexpr uint64_t kFreezeBit = 1ull << 15;

// A top-level window that is never shown, so never the active one.
HWND MakeHiddenWindow()
{
    // The style lacks WS_VISIBLE, which is what keeps the window hidden. The caller owns the
    // handle and has to pass it to DestroyWindow.
    return CreateWindowExW(0, L"STATIC", L"stages", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                           nullptr);
}

// Counts the runs of CountFrame. It is shared by the whole test program, so SetUp zeroes it.
int g_frames = 0;

// Goes in through Run_SetFrameOverride, so a test can tell how often the loop got as far as
// running a frame without running a real one.
void CountFrame(uint8_t*)
{
    ++g_frames;
}

class ProgramStagesTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        RunTest_ResetAll();
        // The fixture's room is made current after the reset, so nothing the reset does to the run
        // state can displace it.
        Run_SetCurrentRoom(m_room);
        g_frames = 0;
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early, so the window handle is cleared here as well,
        // before the next test can see it.
        SharedRunnerBlock_Get()->mainWindow = 0;
        Option_Reset();
        RunTest_Finish();
        Run_SetPendingRoom(ROOM_PENDING_NONE);
        InstanceTest::TearDown();
    }
};

TEST_F(ProgramStagesTest, AnInactiveWindowFreezesTheGameWhenTheOptionSaysSo)
{
    const HWND hidden = MakeHiddenWindow();
    ASSERT_NE(hidden, nullptr);
    struct Case {
        bool freeze;
        bool window;
        bool updates;
    };
    // With the option off, the inactive window changes nothing. With it on, the hidden window
    // freezes the game, but a zero window handle lets it run.
    const Case cases[] = {{false, true, true}, {true, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        OptionsChunk_Load(c.freeze ? kFreezeBit : 0);
        ASSERT_EQ(Option_Get().freezeWhenInactive, c.freeze);
        SharedRunnerBlock_Get()->mainWindow = c.window ? reinterpret_cast<uint64_t>(hidden) : 0;
        // A fresh copy for each case: its destructor puts the core-only table back at the end of
        // the pass. Window_GameMayRun returns bool, so it is kept as a gate, while the other
        // subsystem gates let the frame through.
        TestStages stages;
        stages.Keep(Window_GameMayRun).Install();
        HookTrace::calls.clear();
        // The counter is compared as a difference, so the check holds whatever value earlier
        // frames left in it.
        const uint32_t drawn = Run_GetDrawCounter();
        Run_Frame();
        // Input is taken either way; a frozen game neither updates nor draws.
        EXPECT_TRUE(HookTrace::Contains("input update")) << c.freeze << c.window;
        EXPECT_EQ(HookTrace::Contains("keyboard"), c.updates) << c.freeze << c.window;
        EXPECT_EQ(Run_GetDrawCounter() - drawn, c.updates ? 1u : 0u) << c.freeze << c.window;
    }
    DestroyWindow(hidden);
}

TEST_F(ProgramStagesTest, EveryFrameAppliesTheRenderStatesAScriptChanged)
{
    g_RenderStateManager.ResetForTest();
    g_RenderStateManager.SetDefaults();
    g_RenderStateManager.ApplyDirtyStates();
    ASSERT_FALSE(g_RenderStateManager.AnythingDirty());
    // One more than the current value is sure to differ from it, so setting it makes the state
    // dirty whatever the default is.
    const uint32_t culled = g_RenderStateManager.GetRenderState(RS_CullMode) + 1;
    g_RenderStateManager.SetRenderState(RS_CullMode, culled);
    ASSERT_TRUE(g_RenderStateManager.AnythingDirty());
    // The other subsystem steps are left out, so none of them can be what cleared the dirty state.
    TestStages stages(TestStages::Subsystems::Left);
    stages.Keep(RenderState_ApplyAll).Install();
    Run_Frame();
    EXPECT_FALSE(g_RenderStateManager.AnythingDirty());
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_CullMode), culled);
    g_RenderStateManager.ResetForTest();
}

TEST_F(ProgramStagesTest, TheDisplayResetCountdownAppliesTheRequestedWindowSize)
{
    constexpr int32_t kWidth = 200;
    constexpr int32_t kHeight = 150;
    const HWND window = MakeHiddenWindow();
    ASSERT_NE(window, nullptr);
    GraphicsDevice& device = GR_D3D_Device();
    // The device and the settings are shared by the whole process, so both are copied whole and
    // written back at the end.
    const GraphicsDevice saved = device;
    device.windowHandle = window;
    device.pendingWidth = kWidth;
    device.pendingHeight = kHeight;
    WindowSettings& settings = *SharedRunnerBlock_Get();
    const WindowSettings savedSettings = settings;
    settings.fullscreen = 0;
    settings.exclusiveFullscreenActive = 0;
    // Matches the style the window was created with. Its outer size starts at 320 by 240, so a
    // client area of 200 by 150 can only come from the resize.
    settings.currentStyle = WS_OVERLAPPEDWINDOW;
    TestStages stages(TestStages::Subsystems::Left);
    stages.Keep(Window_ApplyRequestedSize).Install();
    Run_SetFrameOverride(CountFrame);
    Run_SetRunning(true);
    // One iteration takes the countdown from 2 to 1, so the size has to be applied while the
    // countdown is still running. The frame of that same iteration runs too, which makes g_frames
    // 1.
    Run_GetFrameWait().displayResetCountdown = 2;
    Run_MainLoopIteration();
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, kWidth);
    EXPECT_EQ(client.bottom - client.top, kHeight);
    EXPECT_EQ(Run_GetFrameWait().displayResetCountdown, 1);
    EXPECT_EQ(g_frames, 1);
    device = saved;
    settings = savedSettings;
    DestroyWindow(window);
}

TEST_F(ProgramStagesTest, TheDebuggersHoldStopsTheFramesWorkOfAnIterationRunMeanwhile)
{
    // A frame timer may run an iteration while the interpreter waits in the debugger's pause loop.
    TestStages stages;
    // The lambda returns bool and captures nothing, so it selects the gate overload of Replace.
    // The other subsystem rows stay traced, which the checks on HookTrace below depend on.
    stages.Replace("debugger lets the game run", [] { return !Debug_IsPaused(); }).Install();
    Run_SetFrameOverride(CountFrame);
    Run_SetRunning(true);
    // The hook is called from inside Debug_WaitWhilePaused, so this iteration runs nested in the
    // hold, as one started by a timer would.
    const ScopedHook<DebugPauseHook> pause(&Debug_SetPauseHook, [] {
        Run_MainLoopIteration();
        return 0;
    });
    Debug_WaitWhilePaused();
    // The debugger's own service row still runs during the hold, but the closed gate keeps both
    // the display row and the frame from being reached.
    EXPECT_EQ(g_frames, 0);
    EXPECT_TRUE(HookTrace::Contains("debugger service"));
    EXPECT_FALSE(HookTrace::Contains("display frame started"));
    // Resumed, the next iteration runs its frame.
    Run_MainLoopIteration();
    EXPECT_EQ(g_frames, 1);
}

}  // namespace
