// RoomViewDraw: view areas for surface targets and the window view, over the renderer and the camera table.
#include "Files/Graphics/RoomViewDraw.h"

#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"

namespace {

// Points drawing at a surface's area or back at the window, and keeps the view and GUI pass flags
// that the room drawing sets. A surface area goes to the active camera when there is one, else
// straight to the renderer. The way back uses the camera number stored in g_RoomView, the one
// record behind all the getters and setters. The GUI view comes back through a listener, so this
// code needs no knowledge of the GUI layout.
struct RoomViewState {
    bool viewPass = false;
    int currentViewCamera = -1;
    int currentView = 0;
    bool guiPass = false;
    RoomGUIViewListener guiViewListener = nullptr;
};

RoomViewState g_RoomView;

// Rebuilds the matrices once, after all five values are in, and leaves applying the camera to the
// caller.
void GiveCameraArea(CCamera* camera, float x, float y, float width, float height, float angle)
{
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewAngle(angle);
    camera->RebuildMatrices();
}

}  // namespace

void Room_SetSurfaceView(float x, float y, float width, float height, float angle)
{
    CCamera* camera = g_CameraManager.GetActiveCamera();
    if (camera == nullptr) {
        GR_D3D_SetViewArea(x, y, width, height, angle);
        return;
    }
    GiveCameraArea(camera, x, y, width, height, angle);
    camera->Apply();
}

void Room_SetViewArea(float x, float y, float width, float height, float angle, CCamera* camera)
{
    GR_D3D_SetViewArea(x, y, width, height, angle);
    if (camera != nullptr) {
        // The camera is updated but not applied here; the renderer already has the area from the
        // call above.
        GiveCameraArea(camera, x, y, width, height, angle);
    }
}

void Room_RestoreWindowView()
{
    const GraphicsDevice& device = GR_D3D_Device();
    GR_D3D_SetViewport(0, 0, device.backBufferWidth, device.backBufferHeight);
    // Reads the stored number directly, so the result does not depend on the view pass flag as
    // Room_GetCurrentViewCamera does.
    CCamera* camera = g_CameraManager.GetCamera(g_RoomView.currentViewCamera);
    if (camera != nullptr) {
        camera->Apply();
        return;
    }
    // Without a camera the view is the whole back buffer, unrotated.
    GR_D3D_SetViewArea(0, 0, static_cast<float>(device.backBufferWidth), static_cast<float>(device.backBufferHeight), 0);
}

bool Room_IsViewPassRunning()
{
    return g_RoomView.viewPass;
}

void Room_SetViewPassRunning(bool running)
{
    g_RoomView.viewPass = running;
}

int Room_GetCurrentViewCamera()
{
    return g_RoomView.viewPass ? g_RoomView.currentViewCamera : -1;
}

void Room_SetCurrentViewCamera(int camera)
{
    g_RoomView.currentViewCamera = camera;
}

int Room_GetCurrentView()
{
    return g_RoomView.currentView;
}

void Room_SetCurrentView(int view)
{
    g_RoomView.currentView = view;
}

bool Room_IsGUIPassRunning()
{
    return g_RoomView.guiPass;
}

void Room_SetGUIPassRunning(bool running)
{
    g_RoomView.guiPass = running;
}

RoomGUIViewListener Room_SetGUIViewListener(RoomGUIViewListener listener)
{
    // Handing back the old listener lets a caller install its own for a while and then restore it.
    const RoomGUIViewListener previous = g_RoomView.guiViewListener;
    g_RoomView.guiViewListener = listener;
    return previous;
}

void Room_RestoreGUIView()
{
    if (g_RoomView.guiViewListener != nullptr) {
        g_RoomView.guiViewListener();
    }
}
