// Graphics_Window: the view-port table and the conversions between window, port and room positions.
#include "Files/Graphics/Graphics_Window.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/Window/RawMouse.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

#include <cmath>

namespace {

// One record per view index, plus the state they share. registeredCount must equal the number of
// records whose registered flag is set, so the flag is changed only together with the count.
struct ViewPortTable {
    WindowViewPort records[WINDOW_VIEW_PORT_COUNT];
    int registeredCount;
    float portScaleX;
    float portScaleY;
};

// The scales start at 1 rather than 0 because ToPortSpace divides by them and refuses to convert
// when either is 0.
ViewPortTable Fresh()
{
    ViewPortTable table = {};
    table.portScaleX = table.portScaleY = 1.0f;
    return table;
}

ViewPortTable g_Ports = Fresh();

bool ValidView(int view)
{
    return view >= 0 && view < WINDOW_VIEW_PORT_COUNT;
}

// Toward zero; false for NaN, infinities and values beyond int (a zero divisor upstream).
bool Truncate(double value, int* out)
{
    // On failure out is left untouched, which lets callers keep a fallback they stored earlier.
    const int32_t truncated = Real_ToInt32Truncated(value);
    if (truncated == INT32_TRUNCATION_INVALID) {
        return false;
    }
    *out = truncated;
    return true;
}

struct PortPoint {
    int x;
    int y;
};

// The client position in port space: the ports' bounding box stretched over the letterboxed client
// area. False when a divisor is 0 (minimised window, no application surface size, no port scale).
bool ToPortSpace(int x, int y, PortPoint* point)
{
    int offX = 0;
    int offY = 0;
    Window_GetLetterbox(&offX, &offY);
    const ApplicationSurface* app = GR_ApplicationSurface_Get();
    const WindowSettings* block = SharedRunnerBlock_Get();
    const double width = static_cast<double>(block->clientWidth) - 2.0 * offX;
    const double height = static_cast<double>(block->clientHeight) - 2.0 * offY;
    if (width == 0.0 || height == 0.0 || g_Ports.portScaleX == 0.0f || g_Ports.portScaleY == 0.0f) {
        return false;
    }
    // The offset is removed first, then the position is scaled to the application surface and
    // divided by the port scale. With a client 1280 wide, no letterbox, a surface 640 wide and a
    // scale of 1, x = 320 gives 160; a scale of 2 gives 80. On false, point may hold a converted x
    // only, so callers must not use it.
    return Truncate((x - offX) * static_cast<double>(app->width) / width / g_Ports.portScaleX, &point->x) &&
           Truncate((y - offY) * static_cast<double>(app->height) / height / g_Ports.portScaleY, &point->y);
}

bool PortHolds(const WindowViewPort& port, const PortPoint& point)
{
    const float px = static_cast<float>(point.x);
    const float py = static_cast<float>(point.y);
    // The right and bottom edges are excluded, so ports that touch do not overlap: with ports at 0
    // to 320 and 320 to 640, x = 320 belongs to the second alone.
    return px >= port.portX && px < port.portX + port.portWidth && py >= port.portY &&
           py < port.portY + port.portHeight;
}

// A registered record 0-7 whose room view is visible and draws to no surface.
bool Qualifies(const CRoom* room, int view)
{
    // The range test comes first because WalkViews starts from the last port record, and indices
    // from WINDOW_ROOM_VIEW_COUNT on must not reach room->views.
    if (view >= WINDOW_ROOM_VIEW_COUNT || !g_Ports.records[view].registered) {
        return false;
    }
    const RoomView* roomView = room->views[view];
    return roomView != nullptr && roomView->visible && roomView->surfaceId == -1;
}

bool AnyQualifies(const CRoom* room)
{
    for (int view = 0; view < WINDOW_ROOM_VIEW_COUNT; ++view) {
        if (Qualifies(room, view)) {
            return true;
        }
    }
    return false;
}

// Walks the qualifying views from the top: the first whose port holds the position, converting
// through each one tried; -1 when none holds it.
int WalkViews(const CRoom* room, int x, int y, float* roomX, float* roomY, bool useCamera)
{
    PortPoint point = {};
    const bool inPortSpace = ToPortSpace(x, y, &point);
    // Highest index first, so where ports overlap the higher view wins.
    for (int view = WINDOW_VIEW_PORT_COUNT - 1; view >= 0; --view) {
        if (!Qualifies(room, view)) {
            continue;
        }
        // Converting before the hit test is deliberate in effect: when no port holds the position,
        // the outputs keep the conversion of the last view tried, the lowest qualifying one. roomY
        // must be given whenever roomX is.
        if (roomX != nullptr) {
            Window_ViewToRoom(view, x, y, roomX, roomY, useCamera);
        }
        if (inPortSpace && PortHolds(g_Ports.records[view], point)) {
            return view;
        }
    }
    return -1;
}

// Brings outdated matrices up to date before the camera is returned, so the conversions can read
// them directly. Null when the port's camera id names no camera.
CCamera* CameraOf(const WindowViewPort& port)
{
    CCamera* camera = g_CameraManager.GetCamera(port.cameraId);
    if (camera != nullptr && camera->NeedsMatrixRebuild()) {
        camera->RebuildMatrices();
    }
    return camera;
}

// A device's room position: the window position without a room (0 for devices outside 0-9).
void MouseRoomPosition(int device, float* roomX, float* roomY)
{
    if (device < 0 || device >= IO_DEVICE_COUNT) {
        return;
    }
    const int x = IO_GetDeviceX(device);
    const int y = IO_GetDeviceY(device);
    *roomX = static_cast<float>(x);
    *roomY = static_cast<float>(y);
    // The window position stored above stays the answer when Window_ToRoomCoords leaves its
    // outputs alone, as it does for a minimised window.
    if (Run_CurrentRoom != nullptr) {
        Window_ToRoomCoords(x, y, roomX, roomY, true);
    }
}

}  // namespace

void Window_InitViewPorts()
{
    GR_ApplicationSurface_SetInUse(true, true);
    // Clears the records and the count together. The port scale is not reset here and keeps its
    // last value.
    for (WindowViewPort& record : g_Ports.records) {
        record = {};
    }
    g_Ports.registeredCount = 0;
}

void Window_RegisterViewPort(int view, float portX, float portY, float portWidth, float portHeight, float viewX,
                             float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                             int32_t cameraId)
{
    if (!ValidView(view)) {
        return;
    }
    WindowViewPort& record = g_Ports.records[view];
    // Registering a view again replaces its record without counting it twice.
    if (!record.registered) {
        ++g_Ports.registeredCount;
    }
    // The values are assigned by position: the record lists the view rectangle before the port
    // rectangle, the opposite of the parameter order. Adding or moving a field in WindowViewPort
    // means changing this line too.
    record = {true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surfaceId, cameraId};
}

void Window_UnregisterViewPort(int view)
{
    if (!ValidView(view) || !g_Ports.records[view].registered) {
        return;
    }
    // Only the flag is cleared and the old rectangles stay, so a reader of Window_GetViewPort has
    // to check registered before using the rest. The test above keeps a second call from lowering
    // the count again.
    g_Ports.records[view].registered = false;
    --g_Ports.registeredCount;
}

const WindowViewPort* Window_GetViewPort(int view)
{
    return ValidView(view) ? &g_Ports.records[view] : nullptr;
}

int Window_GetRegisteredViewCount()
{
    return g_Ports.registeredCount;
}

void Window_SetPortScale(float scaleX, float scaleY)
{
    g_Ports.portScaleX = scaleX;
    g_Ports.portScaleY = scaleY;
}

void Window_GetPortScale(float* scaleX, float* scaleY)
{
    *scaleX = g_Ports.portScaleX;
    *scaleY = g_Ports.portScaleY;
}

void Window_GetLetterbox(int* offX, int* offY)
{
    *offX = 0;
    *offY = 0;
    const ApplicationSurface* app = GR_ApplicationSurface_Get();
    if (!GR_ApplicationSurface_KeepAspect() || !app->inUse || app->width <= 0 || app->height <= 0) {
        return;
    }
    const GraphicsDevice& device = GR_D3D_Device();
    const float w = static_cast<float>(device.backBufferWidth);
    const float h = static_cast<float>(device.backBufferHeight);
    const float appW = static_cast<float>(app->width);
    const float appH = static_cast<float>(app->height);
    const float ratio = appW / appH;
    // A back buffer taller than the surface's shape gets bars above and below, otherwise at the
    // sides, so at most one offset is not 0. A 320 x 240 surface on 1920 x 1080 has w / ratio =
    // 1440, which is not below 1080, so offX = (1920 - 1440) / 2 = 240.
    if (h > w / ratio) {
        *offY = static_cast<int>(std::nearbyint((h - (appH / appW) * w) * 0.5f));
    } else {
        *offX = static_cast<int>(std::nearbyint((w - ratio * h) * 0.5f));
    }
}

void Window_GetApplicationSurfaceRect(int* left, int* top, int* right, int* bottom)
{
    const GraphicsDevice& device = GR_D3D_Device();
    const int w = device.backBufferWidth;
    const int h = device.backBufferHeight;
    int offX = 0;
    int offY = 0;
    Window_GetLetterbox(&offX, &offY);
    *left = 0;
    *top = 0;
    *right = w;
    *bottom = h;
    // Without bars the whole back buffer is the answer. Returning here also protects the divisions
    // below: an offset other than 0 implies that Window_GetLetterbox found both surface sizes
    // positive.
    if (offX == 0 && offY == 0) {
        return;
    }
    const ApplicationSurface* app = GR_ApplicationSurface_Get();
    const float appW = static_cast<float>(app->width);
    const float appH = static_cast<float>(app->height);
    // The far edge is the scaled size plus the offset. For a 320 x 240 surface on 1920 x 1080,
    // left is 240 and right is 1440 + 240 = 1680.
    if (offY != 0) {
        *top = offY;
        *bottom = static_cast<int>(std::nearbyint((appH / appW) * static_cast<float>(w) + static_cast<float>(offY)));
    } else {
        *left = offX;
        *right = static_cast<int>(std::nearbyint((appW / appH) * static_cast<float>(h) + static_cast<float>(offX)));
    }
}

void Window_ViewToRoom(int view, int x, int y, float* roomX, float* roomY, bool useCamera)
{
    if (!ValidView(view)) {
        return;
    }
    const WindowViewPort& port = g_Ports.records[view];
    PortPoint point = {};
    // Any refusal leaves roomX and roomY as they were, and the callers rely on that to keep a
    // fallback. The zero sizes are excluded because the camera path divides by them.
    if (!port.registered || port.portWidth == 0.0f || port.portHeight == 0.0f || !ToPortSpace(x, y, &point)) {
        return;
    }
    float rx = static_cast<float>(point.x - static_cast<int>(port.portX));
    float ry = static_cast<float>(point.y - static_cast<int>(port.portY));
    CCamera* camera = useCamera ? CameraOf(port) : nullptr;
    if (camera != nullptr) {
        // Maps the position inside the port to -1..1: in a port 640 wide, 0 gives -1 and 320 gives
        // 0, the middle of the camera's view. The inverse view-projection matrix then turns this
        // into a room position.
        const double nx = 2.0 * rx / port.portWidth - 1.0;
        const double ny = 2.0 * ry / port.portHeight - 1.0;
        Matrix4 inverse = {};
        camera->GetInvViewProjMat(&inverse);
        const float* m = inverse.m;
        int cx = 0;
        int cy = 0;
        // A degenerate camera gives no number: the port-relative position stands.
        if (Truncate(m[0] * nx + m[4] * ny + m[12] + 0.5, &cx) && Truncate(m[1] * nx + m[5] * ny + m[13] + 0.5, &cy)) {
            rx = static_cast<float>(cx);
            ry = static_cast<float>(cy);
        }
    }
    *roomX = rx;
    *roomY = ry;
}

void Window_RoomToWindow(int view, float x, float y, int* windowX, int* windowY)
{
    *windowX = static_cast<int>(std::nearbyint(x));
    *windowY = static_cast<int>(std::nearbyint(y));
    if (!ValidView(view)) {
        return;
    }
    const WindowViewPort& port = g_Ports.records[view];
    if (!port.registered || port.viewWidth == 0.0f || port.viewHeight == 0.0f) {
        return;
    }
    CCamera* camera = CameraOf(port);
    if (camera == nullptr) {
        return;
    }
    Matrix4 viewProj = {};
    camera->GetViewProjMat(&viewProj);
    const float* v = viewProj.m;
    const double w = v[3] * x + v[7] * y + v[15];
    // A point with w = 0 has no projection, and dividing by it would give no usable number; the
    // rounded room position stored at the start stands.
    if (w == 0.0) {
        return;
    }
    const double cx = (v[0] * x + v[4] * y + v[12]) / w;
    const double cy = (v[1] * x + v[5] * y + v[13]) / w;
    int wx = 0;
    int wy = 0;
    // Maps -1..1 back onto the port: a projected x of 0 in a port 640 wide at 100 gives 0.5 x 640
    // + 100 = 420. Both values are converted before either output changes, so a failure cannot mix
    // two kinds of position.
    if (Truncate((cx * 0.5 + 0.5) * port.portWidth + port.portX, &wx) &&
        Truncate((cy * 0.5 + 0.5) * port.portHeight + port.portY, &wy)) {
        *windowX = wx;
        *windowY = wy;
    }
}

void Window_ToRoomCoords(int x, int y, float* roomX, float* roomY, bool useCamera)
{
    int offX = 0;
    int offY = 0;
    Window_GetLetterbox(&offX, &offY);
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        *roomX = static_cast<float>(x - offX);
        *roomY = static_cast<float>(y - offY);
        return;
    }
    // With at least one qualifying view the result comes from the views alone, even when the
    // position lies outside every port; the returned index is not needed.
    if (AnyQualifies(room)) {
        WalkViews(room, x, y, roomX, roomY, useCamera);
        return;
    }
    // Without such a view the whole room is stretched over the client area inside the bars: in a
    // room 1000 wide and a client 500 wide, x = 250 becomes 500.
    const WindowSettings* block = SharedRunnerBlock_Get();
    const double width = static_cast<double>(block->clientWidth) - 2.0 * offX;
    const double height = static_cast<double>(block->clientHeight) - 2.0 * offY;
    int rx = 0;
    int ry = 0;
    // A minimised window has no client area to scale over: the outputs stay as they were.
    if (width == 0.0 || height == 0.0 || !Truncate((x - offX) * static_cast<double>(room->width) / width, &rx) ||
        !Truncate((y - offY) * static_cast<double>(room->height) / height, &ry)) {
        return;
    }
    *roomX = static_cast<float>(rx);
    *roomY = static_cast<float>(ry);
}

int Window_FindViewAt(int x, int y)
{
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr || !AnyQualifies(room)) {
        return -1;
    }
    // Null outputs make WalkViews skip the conversion and only test the ports.
    return WalkViews(room, x, y, nullptr, nullptr, false);
}

int Window_FindRoomViewAt(int x, int y, float* roomX, float* roomY, bool useCamera)
{
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return -1;
    }
    // Unlike Window_ToRoomCoords there is no fallback to the room size: without a qualifying view
    // the outputs stay untouched and the result is -1.
    return WalkViews(room, x, y, roomX, roomY, useCamera);
}

float Window_GetMouseRoomX(int device)
{
    float roomX = 0.0f;
    float roomY = 0.0f;
    MouseRoomPosition(device, &roomX, &roomY);
    return roomX;
}

float Window_GetMouseRoomY(int device)
{
    float roomX = 0.0f;
    float roomY = 0.0f;
    MouseRoomPosition(device, &roomX, &roomY);
    return roomY;
}

float Window_ViewMouseGetX(int view)
{
    float roomX = 0.0f;
    float roomY = 0.0f;
    // Supplies the fallback: Window_ViewToRoom overwrites it only when the view is registered and
    // can be converted, so any other view index answers with the general mouse position in the
    // room.
    MouseRoomPosition(0, &roomX, &roomY);
    Window_ViewToRoom(view, IO_GetDeviceX(0), IO_GetDeviceY(0), &roomX, &roomY, true);
    return roomX;
}

float Window_ViewMouseGetY(int view)
{
    float roomX = 0.0f;
    float roomY = 0.0f;
    MouseRoomPosition(0, &roomX, &roomY);
    Window_ViewToRoom(view, IO_GetDeviceX(0), IO_GetDeviceY(0), &roomX, &roomY, true);
    return roomY;
}

void Window_ResetViewPortsForTest()
{
    // Unlike Window_InitViewPorts, this also sets the port scale back to 1.
    g_Ports = Fresh();
    GR_ApplicationSurface_Reset();
}
