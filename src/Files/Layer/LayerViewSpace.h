// LayerViewSpace: the frame that puts a view-space UI layer into the pixel space of the view's port.
#pragma once

class CLayer;

// For a layer of kind 2: saves the viewport and the active camera's view into the layer, runs the
// camera's begin hook and points viewport and camera at the current view's port. Other kinds: nothing.
void Layer_BeginViewSpaceDraw(CLayer* layer);
// For a layer of kind 2: viewport and camera view back as saved, after the camera's end hook.
void Layer_EndViewSpaceDraw(CLayer* layer);

// The factors by which the room drawing stretches the view ports over the application surface.
float Room_GetViewScaleX();
float Room_GetViewScaleY();
void Room_SetViewScales(float x, float y);
