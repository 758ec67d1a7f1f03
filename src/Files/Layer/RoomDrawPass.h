// RoomDrawPass: one frame's drawing of the room: the application surface, the views, post-draw, the GUI pass, the stack check and the cursor.
#pragma once

#include <cstdint>

// One frame's drawing (the run loop's draw hook). Script errors raised inside leave pass flags,
// surfaces, viewport, camera, shader and matrices as a frame outside the pass has them.
void Room_DrawAllViews();
// One view: the bounds (left, top, right, bottom) become the view bounds; draw begin, the layers and
// draw end, for a view of width x height room units.
void Room_DrawView(const float* bounds, int32_t width, int32_t height);
// Camera updates of the visible views, the window's view-port table and the view scale factors.
void Room_UpdateViews();
// Draws the surface over (x, y, width, height) of the current target, fitted and centred keeping its
// aspect when asked; with resetStates the copy runs without culling, depth, lighting, fog, blending,
// alpha test, stencil or shader, and the states come back after.
void Room_DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                                 bool resetStates);
// The GUI pass's viewport, projection, GUI view matrix (with its kept inverse) and view bounds.
void GUI_ResetMatrices();

// Lays the UI layers of one kind out over {left, top, right, bottom}: LAYER_KIND_VIEW_UI over
// {0, 0, w, h} before each view draws, LAYER_KIND_GUI_UI over the visible GUI rectangle in the GUI
// pass. The UI layer code sits above the layers and installs it at start-up; unset, nothing is laid out.
using RoomDrawUILayoutListener = void (*)(const float* rect, int32_t kind);
void Room_SetUILayoutListener(RoomDrawUILayoutListener listener);
RoomDrawUILayoutListener Room_GetUILayoutListener();
