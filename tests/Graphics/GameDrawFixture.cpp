// GameDrawFixture: the device and drawing state around a data file's game, and the frames it runs.
#include "Graphics/GameDrawFixture.h"

#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/RoomDrawPass.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/SequenceTable.h"
#include "Win32/RunSubsystemHooks.h"

namespace {

// Runs a game's frames on a held device and collects each screen as pixels. SetUp points the
// shared block at the device's window, KeepRoomDrawing picks the stages, and RunFrames installs
// them and drives the main loop. The present stage is a plain function with no fixture to reach,
// so the device pointer and the screens live at file level. That pointer is set only between SetUp
// and TearDown, so frames may run only there.
HeldDevice* g_device = nullptr;
std::vector<std::vector<uint32_t>> g_screens;

void ReadThenPresent()
{
    // The pixels are read first because they have to be the finished frame, before presenting
    // gives the back buffer up.
    g_screens.push_back(g_device->Pixels());
    GR_D3D_FinishRunFrame(Run_IsNormalPresent());
}

}  // namespace

void GameDrawFixture::SetUp()
{
    DispatchTest::SetUp();
    Run_ResetForTests();
    Room_SetServiceHooks(RoomServiceHooks{});
    m_device.Start();
    g_device = &m_device;
    // The frame measures the main window's client area, as the program sizes it to the room.
    SharedRunnerBlock_Get()->mainWindow = reinterpret_cast<uint64_t>(m_device.Window());
    SharedRunnerBlock_Get()->clientWidth = HeldDevice::Width();
    SharedRunnerBlock_Get()->clientHeight = HeldDevice::Height();
    // Screens are cleared only here, so two RunFrames calls within one test add to the same list.
    g_screens.clear();
    GR_Texture_SetInterpolation(false);
    if (!Layer_PoolsReady()) {
        Layer_InitPools();
    }
    Camera_ResetManager();
    GR_ApplicationSurface_Reset();
    GR_ApplicationSurface_Enable(false);
}

void GameDrawFixture::TearDown()
{
    Run_ResetForTests();
    Room_SetServiceHooks(RoomServiceHooks{});
    SequenceTable_Clear();
    ObjectLists_Free();
    // The frames may have moved on to another room, so the base fixture's room is made current
    // again before its own TearDown runs.
    Run_SetCurrentRoom(m_room);
    // Surfaces hold device resources, so they are freed while the device is still running.
    GR_Surface_FreeAll();
    SharedRunnerBlock_Get()->mainWindow = 0;
    m_device.Stop();
    g_device = nullptr;
    Camera_ResetManager();
    GR_ApplicationSurface_Reset();
    DispatchTest::TearDown();
}

void GameDrawFixture::KeepRoomDrawing(TestStages& stages)
{
    // Call this before RunFrames, which installs the stages as they stand at that moment.
    stages.Keep(SequenceManager_UpdateCurrentRoom).Keep(Layer_PrepareCurrentRoom).Keep(Room_DrawAllViews);
    stages.Keep(CameraManager_StartCurrentRoom).Keep(CameraManager_EndCurrentRoom).Keep(GR_Draw_ResetState);
    stages.Replace("display frame started", [] { GR_D3D_StartRunFrame(); }).Replace("frame presented", ReadThenPresent);
}

void GameDrawFixture::RunFrames(TestStages& stages, const RunHooks& hooks, int frames)
{
    stages.Install();
    Run_InstallSubsystemHooks();
    Run_SetHooks(hooks);
    Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0x000000, false});
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
    Run_EnterMainLoop();
    // The loop also ends when the game stops running, so Screens can hold fewer entries than the
    // frames asked for.
    for (int frame = 0; frame < frames && Run_IsRunning(); ++frame) {
        Run_MainLoopIteration();
    }
}

const std::vector<std::vector<uint32_t>>& GameDrawFixture::Screens()
{
    return g_screens;
}
