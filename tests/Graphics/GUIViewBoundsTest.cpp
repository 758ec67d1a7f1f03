// The GUI projection and view bounds from the GUI settings, and the screen size a room's views ask for.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/GUIViewMatrices.h"
#include "Files/Layer/RoomScreenSize.h"
#include "Files/Room/CRoom.h"
#include "Harness/TestRoom.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Checks how GUI settings turn into view bounds and a renderer view matrix, and how a room's view
// ports turn into a render size. Each bounds case stores settings with GUI_SetSettings, runs
// GUI_UpdateViewBounds and then reads back the kept bounds or inverse matrix, so the update has to
// follow the settings. All of this state is global: the fixtures reset it around each test and
// write the window size into both the device and the shared block. The room fixture adds texture
// and window limits on top, and the last test runs on a real device.
void SetBackBuffer(int32_t width, int32_t height)
{
    GraphicsDevice& device = GR_D3D_Device();
    device.backBufferWidth = width;
    device.backBufferHeight = height;
    SharedRunnerBlock_Get()->clientWidth = width;
    SharedRunnerBlock_Get()->clientHeight = height;
}

GUISettings Maximised(float scaleX, float scaleY, float offsetX, float offsetY)
{
    GUISettings s;
    s.maximise = true;
    s.guiScaleX = scaleX;
    s.guiScaleY = scaleY;
    s.guiOffsetX = offsetX;
    s.guiOffsetY = offsetY;
    return s;
}

// Copies the four edges (left, top, right, bottom) out of the returned pointer, so a value kept by
// a test stays fixed whatever later updates write.
std::vector<float> Bounds()
{
    const float* b = GUI_GetViewBounds();
    return {b[0], b[1], b[2], b[3]};
}

class GUIViewBoundsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Graphics_ResetForTests();
        GR_ApplicationSurface_Reset();
        GUI_ResetViewMatricesForTest();
        // The size goes in after the resets, and the expected numbers of every bounds case are
        // worked out from 1280 x 720.
        SetBackBuffer(1280, 720);
    }
    void TearDown() override
    {
        GUI_ResetViewMatricesForTest();
        Graphics_ResetForTests();
    }
};

TEST_F(GUIViewBoundsTest, BoundsWidenOutwardsToWholeUnits)
{
    struct Case {
        const char* what;
        GUISettings settings;
        std::vector<float> bounds;
    };
    // Only the GUI size is set here and maximise stays off, so the scale comes from the window:
    // 1280 / 640 = 2 across and 720 / 360 = 2 down.
    GUISettings sized;
    sized.guiWidth = 640;
    sized.guiHeight = 360;
    // An edge is (window edge - offset) / scale, rounded down on the left and up on the right.
    // Scale 3 gives 1280 / 3 = 426.67, so 427; moved one pixel left it runs from 1 / 3 to 1281 /
    // 3, so 0 to 427. Scale 2 with offset 10 runs from -10 / 2 = -5 to 1270 / 2 = 635.
    const Case cases[] = {
        {"unit scale, offset at the corner", Maximised(1, 1, 0, 0), {0, 0, 1280, 720}},
        {"offsets not set", Maximised(1, 1, kGUIOffsetNotSet, kGUIOffsetNotSet), {0, 0, 1280, 720}},
        {"scale 3", Maximised(3, 1, 0, 0), {0, 0, 427, 720}},
        {"scale 3, one pixel left", Maximised(3, 1, -1, 0), {0, 0, 427, 720}},
        {"scale 2, offset 10", Maximised(2, 2, 10, 0), {-5, 0, 635, 360}},
        {"gui size 640 x 360", sized, {0, 0, 640, 360}},
    };
    for (const Case& c : cases) {
        GUI_SetSettings(c.settings);
        GUI_UpdateViewBounds();
        EXPECT_EQ(Bounds(), c.bounds) << c.what;
    }
    // The kept inverse maps window pixels (origin top-left) to GUI units.
    const float* n = GUI_GetInverseViewMatrix();
    // The last case of the table is still in force, so the window's far corner (1280, 720) has to
    // land on the GUI's far corner (640, 360).
    EXPECT_FLOAT_EQ(n[0] * 1280 + n[12], 640.0f);
    EXPECT_FLOAT_EQ(n[5] * 720 + n[13], 360.0f);
    EXPECT_FLOAT_EQ(n[14], -1.0f);
}

TEST_F(GUIViewBoundsTest, UnusableScalesKeepThePreviousBounds)
{
    GUI_SetSettings(Maximised(1, 1, 0, 0));
    GUI_UpdateViewBounds();
    const std::vector<float> before = Bounds();
    const float inverse0 = GUI_GetInverseViewMatrix()[0];
    // 1e-30 is neither zero nor infinite, but 1280 / 1e-30 is about 1.3e33, far beyond any int32
    // edge.
    for (float scale : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e-30f}) {
        GUI_SetSettings(Maximised(scale, 1, 0, 0));
        GUI_UpdateViewBounds();
        EXPECT_EQ(Bounds(), before) << scale;
        EXPECT_EQ(GUI_GetInverseViewMatrix()[0], inverse0) << scale;
    }
    // A GUI width of 0 makes the scale infinite.
    GUISettings zeroWidth;
    zeroWidth.guiWidth = 0;
    zeroWidth.guiHeight = 360;
    GUI_SetSettings(zeroWidth);
    GUI_UpdateViewBounds();
    EXPECT_EQ(Bounds(), before);
    // A room start resets the settings.
    GUI_ResetSettings();
    EXPECT_EQ(GUI_GetSettings().guiWidth, -1);
    EXPECT_FALSE(GUI_GetSettings().maximise);
    EXPECT_EQ(GUI_GetSettings().guiOffsetX, kGUIOffsetNotSet);
}

class RoomScreenSizeTest : public GUIViewBoundsTest {
protected:
    void SetUp() override
    {
        GUIViewBoundsTest::SetUp();
        // The texture limit of 2048 is kept below the 4096 back buffer, which makes it the bound
        // that the oversized ports run into.
        SharedRunnerBlock_Get()->backBufferWidth = 4096;
        SharedRunnerBlock_Get()->backBufferHeight = 4096;
        GR_D3D_Device().maxTextureSize = 2048;
        Window_SetBaseSize(640, 480);
        m_room = m_rooms.Open();
    }
    void TearDown() override
    {
        m_rooms.Close();
        GUIViewBoundsTest::TearDown();
    }

    void Port(int view, bool visible, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        RoomView* v = m_room->views[view];
        v->visible = visible;
        v->portX = x;
        v->portY = y;
        v->portWidth = w;
        v->portHeight = h;
    }

    // The render size after sizing from a size other than the case's.
    std::pair<int32_t, int32_t> Sized()
    {
        // A result of 100 x 100 therefore means that the sizing call left the renderer alone,
        // which the last case of the test relies on.
        GR_D3D_SetRenderSize(100, 100);
        Room_SizeWindowToViews(m_room);
        int32_t w = 0, h = 0;
        GR_D3D_GetRenderSize(&w, &h);
        return {w, h};
    }

    TestRoom m_rooms;
    CRoom* m_room = nullptr;
};

TEST_F(RoomScreenSizeTest, VisiblePortsGiveTheSizeWithinItsLimits)
{
    m_room->width = 1000;
    m_room->height = 700;
    EXPECT_EQ(Sized(), std::make_pair(1000, 700));
    m_room->viewsEnabled = true;
    // Views are enabled but none is visible yet, so the size falls to the minimum of 8 x 8 instead
    // of the room's size.
    EXPECT_EQ(Sized(), std::make_pair(8, 8));
    Port(0, true, 0, 0, 640, 480);
    Port(1, true, 640, 0, 320, 240);
    Port(2, false, 0, 0, 1900, 1900);
    // The farthest visible edges count: 640 + 320 = 960 across and the taller port's 480 down. The
    // hidden 1900 x 1900 port adds nothing.
    EXPECT_EQ(Sized(), std::make_pair(960, 480));
    Port(3, true, 0, 0, 5000, 3000);
    EXPECT_EQ(Sized(), std::make_pair(2048, 2048));
    // x + width past what an int32 holds is still the larger edge, clamped.
    Port(3, true, INT32_MAX, 0, INT32_MAX, 10);
    EXPECT_EQ(Sized(), std::make_pair(2048, 480));
    // Equal to the requested window size: the renderer's size stays as it is.
    Port(3, false, 0, 0, 0, 0);
    Port(1, false, 0, 0, 0, 0);
    // Only port 0 is left, and its 640 x 480 is the base size given in SetUp.
    EXPECT_EQ(Sized(), std::make_pair(100, 100));
}

class GUIViewMatrixDeviceTest : public DeviceTest {};

TEST_F(GUIViewMatrixDeviceTest, TheGUIViewMatrixBecomesTheRenderersView)
{
    GUI_ResetViewMatricesForTest();
    GUI_SetSettings(Maximised(2, 4, 0, 0));
    GUI_UpdateViewBounds();
    const Matrix4* view = GR_Matrix_GetPtr(kMatrixView);
    // The view scales and then moves the origin to the window's centre: GUI x = 0 lands on -kWidth
    // / 2, and x = kWidth / 2 at scale 2 lands on +kWidth / 2.
    EXPECT_EQ(view->m[0], 2.0f);
    EXPECT_EQ(view->m[5], 4.0f);
    EXPECT_EQ(view->m[12], -static_cast<float>(kWidth / 2));
    EXPECT_EQ(view->m[13], -static_cast<float>(kHeight / 2));
    EXPECT_EQ(view->m[14], 16000.0f);
    GUI_ResetViewMatricesForTest();
}

}  // namespace
