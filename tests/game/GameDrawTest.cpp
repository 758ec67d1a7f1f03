// The manager's Draw GUI event on a real device: the message in red at the GUI centre once solved, nothing before.
#include "GameRunFixture.h"

#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics/GraphicsTestReset.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Layer/RoomDrawPass.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "GameWinningPath.h"
#include "Graphics/GraphicsTestSupport.h"
#include "game/KVCGame.h"
#include "game/KVCGameSupport.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The device's back buffer: the game's room size.
constexpr int32_t kSide = 256;

// A pure red read-back pixel (0xAABBGGRR).
bool PureRed(uint32_t pixel)
{
    return (pixel & 0xFF) >= 250 && ((pixel >> 8) & 0xFF) <= 5 && ((pixel >> 16) & 0xFF) <= 5;
}

class GameDrawTest : public GameRunTest {
protected:
    void SetUp() override
    {
        Graphics_ResetForTests();
        SharedRunnerBlock_Get()->backBufferWidth = kSide;
        SharedRunnerBlock_Get()->backBufferHeight = kSide;
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TandrelGameDrawTest";
        RegisterClassW(&wc);
        m_window = CreateWindowW(wc.lpszClassName, L"game draw test", WS_OVERLAPPEDWINDOW, 0, 0, kSide, kSide,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(m_window, nullptr);
        GR_D3D_Frame().showWindowPending = 0;
        // The GUI's size is the main window's client area, as the program sizes it to the room.
        SharedRunnerBlock_Get()->mainWindow = reinterpret_cast<uint64_t>(m_window);
        SharedRunnerBlock_Get()->clientWidth = kSide;
        SharedRunnerBlock_Get()->clientHeight = kSide;
        ASSERT_TRUE(GR_Draw_Init(m_window, kSide, kSide, 0));
        // The game's pages go to this device as it loads.
        GameRunTest::SetUp();
    }
    void TearDown() override
    {
        GameRunTest::TearDown();
        GR_D3D_Shutdown();
        if (m_window != nullptr) {
            DestroyWindow(m_window);
        }
        Graphics_ResetForTests();
    }

    // The manager's Draw GUI event in a fresh frame; the pure-red pixels of the screen within the
    // box of half-sides (hw, hh) around its centre, and in all.
    std::pair<size_t, size_t> DrawGui(int hw, int hh) const
    {
        EXPECT_TRUE(GR_D3D_StartFrame());
        // The GUI's matrices, as the GUI pass sets them before its events.
        GUI_ResetMatrices();
        tdl_Object_obj_GameManager_Draw_64(Manager(), Manager());
        VertexBuilder_Flush();
        D3DTexture* screen = GR_D3D_GetScreenTarget();
        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<uint32_t> pixels =
            screen != nullptr && screen->device != nullptr
                ? GraphicsTest_ReadTexture(screen->device->texture, 0, &width, &height)
                : std::vector<uint32_t>{};
        size_t centre = 0;
        size_t all = 0;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const bool red = PureRed(pixels[y * width + x]);
                all += red ? 1 : 0;
                const int dx = static_cast<int>(x) - static_cast<int>(width / 2);
                const int dy = static_cast<int>(y) - static_cast<int>(height / 2);
                centre += red && dx > -hw && dx < hw && dy > -hh && dy < hh ? 1 : 0;
            }
        }
        EXPECT_GT(width * height, 0u);
        GR_D3D_FinishFrame(true);
        return {centre, all};
    }

    HWND m_window = nullptr;
};

TEST_F(GameDrawTest, TheMessageShowsInRedAtTheCentreOnlyOnceSolved)
{
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, kGameMessage);
    SetVariable(Manager(), KVC_VAR_FLAG_STR, text);
    RValue_Free(&text);

    const auto unsolved = DrawGui(kSide, kSide);
    EXPECT_EQ(unsolved.second, 0u) << "nothing is drawn before the puzzle is solved";

    SetVariable(Manager(), KVC_VAR_SOLVED, RValue_MakeBool(true));
    // The message's line, about 18 glyphs wide, centred: everything red lies within it.
    const auto solved = DrawGui(kSide / 2, 16);
    EXPECT_GT(solved.first, 100u);
    EXPECT_EQ(solved.first, solved.second) << "all of the message lies around the centre";
    EXPECT_EQ(m_errors->Errors(), std::vector<std::string>{});
}

}  // namespace
