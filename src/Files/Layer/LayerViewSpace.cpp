// LayerViewSpace: the view-space frame of kind-2 layers and the room drawing's view scale factors.
#include "Files/Layer/LayerViewSpace.h"

#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics/RoomViewDraw.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Layer/CLayer.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/Support_Various.h"

#include <cstring>

namespace {

// Factors of 1 leave the view ports unscaled until Room_SetViewScales is called.
struct ViewScales {
    float x = 1.0f;
    float y = 1.0f;
};

ViewScales g_ViewScales;

// The view being drawn, or null when the room draws without views.
const RoomView* CurrentView()
{
    CRoom* room = Run_CurrentRoom;
    const int index = Room_GetCurrentView();
    // The index is checked at both ends before it reaches the views array; a room with views
    // switched off counts as having no current view.
    if (room == nullptr || !room->viewsEnabled || index < 0 || index >= ROOM_VIEW_COUNT) {
        return nullptr;
    }
    return room->views[index];
}

}  // namespace

void Layer_BeginViewSpaceDraw(CLayer* layer)
{
    if (layer == nullptr || layer->kind != LAYER_KIND_VIEW_UI) {
        return;
    }
    // Saved before anything is changed, because Layer_EndViewSpaceDraw restores the viewport from
    // this copy.
    std::memcpy(layer->savedViewport, GR_D3D_Device().viewport, sizeof layer->savedViewport);
    CCamera* camera = g_CameraManager.GetActiveCamera();
    if (camera != nullptr) {
        // The begin hook runs and the camera is applied before its view is read, so a move made by
        // the hook is part of what is saved and later restored.
        camera->RunBeginScript();
        camera->Apply();
        layer->savedView[0] = camera->GetViewX();
        layer->savedView[1] = camera->GetViewY();
        layer->savedView[2] = camera->GetViewWidth();
        layer->savedView[3] = camera->GetViewHeight();
    }
    const RoomView* view = CurrentView();
    // Without a current view neither viewport nor camera is redirected, but the camera's view is
    // already saved, which the end step relies on.
    if (view == nullptr) {
        return;
    }
    const float w = camera != nullptr ? layer->savedView[2] : static_cast<float>(view->portWidth);
    const float h = camera != nullptr ? layer->savedView[3] : static_cast<float>(view->portHeight);
    // The port is scaled to the surface and cut to whole pixels: a portX of 101 at a factor of 1.5
    // gives 151.5 and so 151.
    GR_D3D_SetViewport(Support_TruncateSaturated(static_cast<float>(view->portX) * g_ViewScales.x),
                       Support_TruncateSaturated(static_cast<float>(view->portY) * g_ViewScales.y),
                       Support_TruncateSaturated(static_cast<float>(view->portWidth) * g_ViewScales.x),
                       Support_TruncateSaturated(static_cast<float>(view->portHeight) * g_ViewScales.y));
    if (camera != nullptr) {
        // The camera keeps its size and its corner goes to (0, 0), so the layer's coordinates
        // count from the port's corner wherever the camera was. With a 640 wide view on a 1280
        // wide port, x = 320 falls in the middle.
        Camera_SetViewRect(0.0f, 0.0f, w, h, 0.0f, camera);
    }
}

void Layer_EndViewSpaceDraw(CLayer* layer)
{
    if (layer == nullptr || layer->kind != LAYER_KIND_VIEW_UI) {
        return;
    }
    // The same test as in the begin step: without a view the viewport was not changed there and
    // needs no restoring.
    if (CurrentView() != nullptr) {
        const int32_t* saved = layer->savedViewport;
        GR_D3D_SetViewport(saved[0], saved[1], saved[2], saved[3]);
    }
    CCamera* camera = g_CameraManager.GetActiveCamera();
    if (camera != nullptr) {
        camera->RunEndScript();
        // The position returns as saved, while the size loses its fraction: a width of 640.5 comes
        // back as 640.
        Camera_SetViewRect(layer->savedView[0], layer->savedView[1],
                           static_cast<float>(Support_TruncateSaturated(layer->savedView[2])),
                           static_cast<float>(Support_TruncateSaturated(layer->savedView[3])), 0.0f, camera);
    }
}

float Room_GetViewScaleX()
{
    return g_ViewScales.x;
}

float Room_GetViewScaleY()
{
    return g_ViewScales.y;
}

void Room_SetViewScales(float x, float y)
{
    // Layer_BeginViewSpaceDraw reads the factors when it runs, so a change does not alter a
    // viewport already set.
    g_ViewScales.x = x;
    g_ViewScales.y = y;
}
