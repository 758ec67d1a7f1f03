// Window, port and room positions: the letterbox, the view-port table, cameras and the divisor guards.
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Harness/TestRoom.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// No conversion in these tests yields this value, so finding it afterwards means that the output
// was not written. Zero could not show that, being a valid position.
constexpr float kUntouched = -12345.0f;

// Back buffer, client area and application surface sizes of one case.
struct Screen {
    int backWidth, backHeight;
    int appWidth, appHeight;
    bool keepAspect;
};

// The client area is given the back buffer's size, so window pixels and back-buffer pixels
// coincide in these tests.
void ApplyScreen(const Screen& s)
{
    GraphicsDevice& device = GR_D3D_Device();
    device.backBufferWidth = s.backWidth;
    device.backBufferHeight = s.backHeight;
    device.keepAspect = s.keepAspect ? 1 : 0;
    SharedRunnerBlock_Get()->clientWidth = s.backWidth;
    SharedRunnerBlock_Get()->clientHeight = s.backHeight;
    GR_ApplicationSurface_SetSize(s.appWidth, s.appHeight);
}

class WindowCoordsTest : public testing::Test {
protected:
    // Also called by hand for each case of the zero-divisor test, so it must work on a state that
    // is already set up. The screen is applied last because the two resets before it cover the
    // device record and the shared block that it writes to.
    void SetUp() override
    {
        SharedRunnerBlock_ResetForTest();
        GR_D3D_ResetDeviceRecordForTest();
        Window_ResetViewPortsForTest();
        Window_InitViewPorts();
        g_CameraManager.Clear();
        IO_ResetForTest();
        ApplyScreen({800, 600, 800, 600, false});
    }

    void TearDown() override
    {
        // Some tests never open a room and others close theirs before they end, so the current
        // room decides whether there is one to close.
        if (Run_CurrentRoom != nullptr) {
            m_room.Close();
        }
        g_CameraManager.Clear();
        Window_ResetViewPortsForTest();
        GR_D3D_ResetDeviceRecordForTest();
        SharedRunnerBlock_ResetForTest();
    }

    CRoom* OpenRoom(int width, int height)
    {
        CRoom* room = m_room.Open();
        room->width = width;
        room->height = height;
        return room;
    }

    // A visible room view registered with its port; a camera on the view rectangle when asked.
    void AddView(int view, float portX, float portY, float portW, float portH, float viewX, float viewY, float viewW,
                 float viewH, bool camera)
    {
        // Stays -1 when no camera is asked for, and the port is then registered without one.
        int32_t cameraId = -1;
        if (camera) {
            CCamera* made = g_CameraManager.CreateCamera();
            made->SetViewX(viewX);
            made->SetViewY(viewY);
            made->SetViewWidth(viewW);
            made->SetViewHeight(viewH);
            made->MarkForRebuild();
            cameraId = made->GetID();
        }
        // The room has fewer views than the port table has records. For an index such as 12 only
        // the port is registered, since there is no room view to switch on.
        if (Run_CurrentRoom != nullptr && view < WINDOW_ROOM_VIEW_COUNT) {
            Run_CurrentRoom->views[view]->visible = true;
            Run_CurrentRoom->views[view]->surfaceId = -1;
        }
        Window_RegisterViewPort(view, portX, portY, portW, portH, viewX, viewY, viewW, viewH, 0.0f, -1, cameraId);
    }

    // Two views: 0 covers the window without a camera, 1 covers the bottom-right quarter with a camera
    // on a 256 x 128 rectangle at (1024, 1024) (sizes exact in floats).
    void TwoViews()
    {
        OpenRoom(2000, 2000);
        AddView(0, 0, 0, 800, 600, 0, 0, 800, 600, false);
        AddView(1, 400, 300, 400, 300, 1024, 1024, 256, 128, true);
    }

    TestRoom m_room;
};

TEST_F(WindowCoordsTest, LetterboxAndApplicationSurfaceRectangle)
{
    struct Case {
        const char* what;
        Screen screen;
        bool inUse;
        int offX, offY;
        int rect[4];
    };
    // For 1600 x 900 in 800 x 600 the scale is 0.5, the picture is 450 high and each bar is (600 -
    // 450) / 2 = 75. For 640 x 480 in 1280 x 720 the scale is 1.5, the picture is 960 wide and
    // each bar is 160. A bar of 0.5 rounds to 0 and the rectangle keeps the full width of 101,
    // while 1.5 rounds to 2 and the rectangle runs from 2 to 102.
    const Case cases[] = {
        {"keep aspect off", {800, 600, 1600, 900, false}, true, 0, 0, {0, 0, 800, 600}},
        {"16:9 in 4:3: bars top and bottom", {800, 600, 1600, 900, true}, true, 0, 75, {0, 75, 800, 525}},
        {"4:3 in 16:9: bars at the sides", {1280, 720, 640, 480, true}, true, 160, 0, {160, 0, 1120, 720}},
        {"half a pixel rounds to even (0)", {101, 100, 100, 100, true}, true, 0, 0, {0, 0, 101, 100}},
        {"half a pixel rounds to even (2)", {103, 100, 100, 100, true}, true, 2, 0, {2, 0, 102, 100}},
        {"surface not in use", {800, 600, 1600, 900, true}, false, 0, 0, {0, 0, 800, 600}},
        {"surface without a size", {800, 600, 0, 0, true}, true, 0, 0, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApplyScreen(c.screen);
        GR_ApplicationSurface_SetInUse(true, c.inUse);
        // Starts at -1 so that an expected offset of 0 has to be written by the call.
        int offX = -1;
        int offY = -1;
        Window_GetLetterbox(&offX, &offY);
        EXPECT_EQ(offX, c.offX);
        EXPECT_EQ(offY, c.offY);
        int rect[4] = {};
        Window_GetApplicationSurfaceRect(&rect[0], &rect[1], &rect[2], &rect[3]);
        EXPECT_EQ(std::vector<int>(rect, rect + 4), std::vector<int>(c.rect, c.rect + 4));
    }
}

TEST_F(WindowCoordsTest, WithoutViewsTheRoomScalesOverTheLetterboxedClient)
{
    float x = kUntouched;
    float y = kUntouched;
    // No room: only the letterbox comes off.
    ApplyScreen({800, 600, 1600, 900, true});
    Window_ToRoomCoords(100, 10, &x, &y, true);
    EXPECT_EQ(x, 100.0f);
    // The top bar is 75 pixels high, so window row 10 becomes 10 - 75 = -65.
    EXPECT_EQ(y, -65.0f);

    // A room and no view: scaled; a point in the top bar is above the room.
    OpenRoom(1600, 900);
    Window_ToRoomCoords(100, 10, &x, &y, true);
    EXPECT_EQ(x, 200.0f);
    // The 1600 x 900 room over an 800 x 450 picture scales by 2 both ways: x is 100 * 2 and y is
    // -65 * 2.
    EXPECT_EQ(y, -130.0f);
    ApplyScreen({800, 600, 800, 600, false});
    Window_ToRoomCoords(401, 301, &x, &y, true);
    EXPECT_EQ(x, 802.0f);
    // 301 * 900 / 600 is 451.5 and 451 is expected, so the fraction is dropped here, unlike the
    // rounding to even used for the letterbox.
    EXPECT_EQ(y, 451.0f);

    // A minimised window has no client area: the outputs stay.
    SharedRunnerBlock_Get()->clientWidth = 0;
    SharedRunnerBlock_Get()->clientHeight = 0;
    x = y = kUntouched;
    Window_ToRoomCoords(10, 10, &x, &y, true);
    EXPECT_EQ(x, kUntouched);
    EXPECT_EQ(y, kUntouched);
}

TEST_F(WindowCoordsTest, TheTopmostPortHoldingThePositionChoosesTheView)
{
    TwoViews();
    struct Case {
        const char* what;
        int x, y;
        bool camera;
        int view;
        float roomX, roomY;
    };
    // The point (500, 450) lies (100, 150) inside port 1. With the camera that is 100 / 400 of 256
    // and 150 / 300 of 128, both 64, added to 1024. At (900, 50) no port holds the point: the
    // search reports -1, while the conversion still goes through view 0.
    const Case cases[] = {
        {"both ports: the higher view", 500, 450, true, 1, 1088, 1088},
        {"both ports, no camera: port-relative", 500, 450, false, 1, 100, 150},
        {"only the full port", 100, 50, true, 0, 100, 50},
        {"outside every port: the lowest view", 900, 50, true, -1, 900, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float x = kUntouched;
        float y = kUntouched;
        Window_ToRoomCoords(c.x, c.y, &x, &y, c.camera);
        EXPECT_EQ(x, c.roomX);
        EXPECT_EQ(y, c.roomY);
        EXPECT_EQ(Window_FindViewAt(c.x, c.y), c.view);
        x = y = kUntouched;
        EXPECT_EQ(Window_FindRoomViewAt(c.x, c.y, &x, &y, c.camera), c.view);
        // With no view found, the outputs of this call are left unchecked.
        if (c.view >= 0) {
            EXPECT_EQ(x, c.roomX);
        }
    }
}

TEST_F(WindowCoordsTest, ViewsThatDrawToASurfaceOrAreHiddenAreNeverChosen)
{
    TwoViews();
    float x = 0;
    float y = 0;
    Run_CurrentRoom->views[1]->surfaceId = 3;
    Window_ToRoomCoords(500, 400, &x, &y, true);
    EXPECT_EQ(Window_FindViewAt(500, 400), 0);
    // View 0 has no camera and its port starts at 0, so x stays 500. Through view 1 it would have
    // been 1088.
    EXPECT_EQ(x, 500.0f);
    // The surface is taken off again before the view is hidden, so the next check fails for one
    // reason only.
    Run_CurrentRoom->views[1]->surfaceId = -1;
    Run_CurrentRoom->views[1]->visible = false;
    EXPECT_EQ(Window_FindViewAt(500, 400), 0);
    // Records beyond the room's eight views never qualify.
    AddView(12, 0, 0, 800, 600, 0, 0, 800, 600, false);
    EXPECT_EQ(Window_FindViewAt(500, 400), 0);
    Window_UnregisterViewPort(0);
    // Port 12 still covers the point, so the -1 shows that its record is passed over and not
    // merely outranked.
    EXPECT_EQ(Window_FindViewAt(500, 400), -1);
    // The count is of registered ports, not of views that can be chosen: three were registered,
    // one was removed, and record 12 still counts.
    EXPECT_EQ(Window_GetRegisteredViewCount(), 2);
}

TEST_F(WindowCoordsTest, RoomToWindowInvertsTheCamera)
{
    TwoViews();
    int wx = 0;
    int wy = 0;
    // The reverse of the topmost-port case: (1088 - 1024) / 256 * 400 + 400 = 500 across and 64 /
    // 128 * 300 + 300 = 450 down.
    Window_RoomToWindow(1, 1088, 1088, &wx, &wy);
    EXPECT_EQ(wx, 500);
    EXPECT_EQ(wy, 450);
    // Without a camera or record: the position rounded to even.
    Window_RoomToWindow(0, 2.5f, 3.5f, &wx, &wy);
    EXPECT_EQ(wx, 2);
    EXPECT_EQ(wy, 4);
    // Index 40 was never registered. Its halves show the rounding on both sides of zero: 7.5 goes
    // to 8 and -1.5 to -2.
    Window_RoomToWindow(40, 7.5f, -1.5f, &wx, &wy);
    EXPECT_EQ(wx, 8);
    EXPECT_EQ(wy, -2);
}

TEST_F(WindowCoordsTest, ZeroDivisorsLeaveTheOutputsOrThePortRelativePosition)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below cannot capture anything and work through
        // the globals alone.
        void (*prepare)();
        float roomX, roomY;
    };
    const Case cases[] = {
        {"zero port width", [] { Window_RegisterViewPort(2, 0, 0, 0, 300, 0, 0, 10, 10, 0, -1, -1); }, kUntouched,
         kUntouched},
        {"no port scale", [] { Window_SetPortScale(0.0f, 1.0f); }, kUntouched, kUntouched},
        {"no client area",
         [] {
             SharedRunnerBlock_Get()->clientWidth = 0;
         },
         kUntouched, kUntouched},
        {"degenerate camera: port-relative",
         [] {
             CCamera* camera = g_CameraManager.CreateCamera();
             // A zero-sized view rectangle now projects through the identity: only a projection
             // without numbers is degenerate.
             Matrix4 noNumbers;
             // With no usable number in the projection, the camera step has to be given up. What
             // is left is the position relative to the port, (30, 40), because the port starts at
             // the origin.
             for (float& e : noNumbers.m) e = std::numeric_limits<float>::quiet_NaN();
             camera->SetProjMat(noNumbers);
             Window_RegisterViewPort(2, 0, 0, 800, 600, 0, 0, 0, 0, 0, -1, camera->GetID());
         },
         30, 40},
        {"unregistered view", [] { Window_UnregisterViewPort(2); }, kUntouched, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for each case, so the ports, cameras and client size changed by one
        // preparation do not reach the next.
        SetUp();
        TwoViews();
        c.prepare();
        float x = kUntouched;
        float y = kUntouched;
        Window_ViewToRoom(2, 30, 40, &x, &y, true);
        EXPECT_EQ(x, c.roomX);
        EXPECT_EQ(y, c.roomY);
        // Closed here because TwoViews opens a room again in the next round.
        m_room.Close();
    }
    int wx = 0;
    int wy = 0;
    CCamera* flat = g_CameraManager.CreateCamera();
    Window_RegisterViewPort(3, 0, 0, 100, 100, 0, 0, 10, 10, 0, -1, flat->GetID());
    Matrix4 zero = {};
    flat->SetProjMat(zero);  // w is 0 everywhere
    // With w at 0 there is nothing to divide by, so the room position itself is returned, rounded
    // to even: both 5.5 and 6.5 become 6.
    Window_RoomToWindow(3, 5.5f, 6.5f, &wx, &wy);
    EXPECT_EQ(wx, 6);
    EXPECT_EQ(wy, 6);
}

TEST_F(WindowCoordsTest, MouseRoomPositionsByDevice)
{
    IO_SetDevicePointer(2, 120, 90, true);
    IO_SetWindowMousePosition(500, 450);
    // Both positions are in place before the update, and the getters are read only after it.
    IO_Update();
    // No room: the window position itself, even with a letterbox.
    ApplyScreen({800, 600, 1600, 900, true});
    EXPECT_EQ(Window_GetMouseRoomX(0), 500.0f);
    EXPECT_EQ(Window_GetMouseRoomY(0), 450.0f);
    EXPECT_EQ(Window_GetMouseRoomY(2), 90.0f);
    // Device indices on either side of the valid range give 0 and do not read outside the device
    // table.
    EXPECT_EQ(Window_GetMouseRoomX(10), 0.0f);
    EXPECT_EQ(Window_GetMouseRoomY(-1), 0.0f);
    EXPECT_EQ(IO_GetRawMouseX(2), 120);
    EXPECT_EQ(IO_GetRawMouseY(10), 0);
    EXPECT_EQ(IO_GetRawMouseX(-1), 0);

    // The letterbox is switched off again so that (500, 450) falls on the same spot of port 1 as
    // in the topmost-port test.
    ApplyScreen({800, 600, 800, 600, false});
    TwoViews();
    EXPECT_EQ(Window_GetMouseRoomX(0), 1088.0f);
    EXPECT_EQ(Window_GetMouseRoomY(0), 1088.0f);
    // The same pointer seen through two views: view 0 has no camera and gives the window position,
    // view 1 goes through its camera.
    EXPECT_EQ(Window_ViewMouseGetX(0), 500.0f);
    EXPECT_EQ(Window_ViewMouseGetY(1), 1088.0f);
    // A view that cannot convert gives device 0's room position.
    EXPECT_EQ(Window_ViewMouseGetX(5), 1088.0f);
    EXPECT_EQ(Window_ViewMouseGetY(99), 1088.0f);
}

}  // namespace
