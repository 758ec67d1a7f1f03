// RoomViewDraw: the room drawing's view calls the surface stack makes, and the flag of its view pass.
#pragma once

class CCamera;

// A surface became the target: the active camera (when there is one) gets the area and is applied,
// otherwise the renderer's view area is set to it.
void Room_SetSurfaceView(float x, float y, float width, float height, float angle);
// The renderer's view area, and the camera's view when one is given.
void Room_SetViewArea(float x, float y, float width, float height, float angle, CCamera* camera);
// The surface stack emptied during the view pass: viewport and view back to the back buffer.
void Room_RestoreWindowView();
// Set while the room's views are being drawn.
bool Room_IsViewPassRunning();
void Room_SetViewPassRunning(bool running);
// The camera of the view being drawn, -1 outside the view pass or without views.
int Room_GetCurrentViewCamera();
void Room_SetCurrentViewCamera(int camera);
// The index of the view being drawn (view_current); 0 outside the view pass.
int Room_GetCurrentView();
void Room_SetCurrentView(int view);
// Set while the GUI pass draws.
bool Room_IsGUIPassRunning();
void Room_SetGUIPassRunning(bool running);
// The room drawing tells how the GUI view is put back; returns the listener it replaces.
using RoomGUIViewListener = void (*)();
RoomGUIViewListener Room_SetGUIViewListener(RoomGUIViewListener listener);
// The surface stack emptied during the GUI pass: the GUI's viewport, projection and view come back.
void Room_RestoreGUIView();
