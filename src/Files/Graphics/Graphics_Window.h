// Graphics_Window: window-client positions to room positions and back, through the letterbox, the view ports and the cameras.
#pragma once

#include <cstdint>

// Records of the view-port table (index = view number).
constexpr int WINDOW_VIEW_PORT_COUNT = 32;
// Only these records belong to a room's views.
constexpr int WINDOW_ROOM_VIEW_COUNT = 8;

struct WindowViewPort {
    bool registered;
    float viewX, viewY, viewWidth, viewHeight;
    float portX, portY, portWidth, portHeight;
    float viewAngle;
    int32_t surfaceId;
    int32_t cameraId;
};

// Early start-up: the application surface enabled and in use, every record cleared.
void Window_InitViewPorts();
// The room drawer's registration each frame; view numbers outside 0-31 are ignored.
void Window_RegisterViewPort(int view, float portX, float portY, float portWidth, float portHeight, float viewX,
                             float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                             int32_t cameraId);
void Window_UnregisterViewPort(int view);
// The record of a view (null outside 0-31) and the number registered.
const WindowViewPort* Window_GetViewPort(int view);
int Window_GetRegisteredViewCount();
// The factors by which the ports' bounding box is stretched over the application surface (the room
// drawer computes them when it registers the ports).
void Window_SetPortScale(float scaleX, float scaleY);
void Window_GetPortScale(float* scaleX, float* scaleY);

// Letterbox offsets of the application surface inside the back buffer.
void Window_GetLetterbox(int* offX, int* offY);
// The application surface's rectangle on the back buffer: left, top, right and bottom edges.
void Window_GetApplicationSurfaceRect(int* left, int* top, int* right, int* bottom);

// A client position through one registered view (outputs untouched for an unknown, unregistered or
// zero-sized view, or when the client area has no size).
void Window_ViewToRoom(int view, int x, int y, float* roomX, float* roomY, bool useCamera);
// A room position to window pixels through a view's camera (rounded position otherwise).
void Window_RoomToWindow(int view, float x, float y, int* windowX, int* windowY);
// The room position of a client position, the view chosen by its port.
void Window_ToRoomCoords(int x, int y, float* roomX, float* roomY, bool useCamera);
// The topmost qualifying view whose port holds the position, or -1.
int Window_FindViewAt(int x, int y);
// The room view (0-7) whose port holds the position with the position through it, or -1.
int Window_FindRoomViewAt(int x, int y, float* roomX, float* roomY, bool useCamera);
// The room position of mouse device 0-9 (0 for other devices; the window position without a room).
float Window_GetMouseRoomX(int device);
float Window_GetMouseRoomY(int device);
// Device 0 through one view; for a view that cannot convert, device 0's room position.
float Window_ViewMouseGetX(int view);
float Window_ViewMouseGetY(int view);

// The table, port scale and application surface flags back to the start (tests).
void Window_ResetViewPortsForTest();
