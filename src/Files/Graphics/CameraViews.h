// Cameras pointed at plain rectangles (with the cache of 2D transforms), the views' room rectangles and rotated bounds.
#pragma once

#include <cstdint>

class CCamera;
class CRoom;

// Entries of the 2D transform cache: enough for the rectangles a frame's surfaces and layers show.
constexpr int32_t CAMERA_VIEW_CACHE_SIZE = 16;

// Points the camera at a rectangle and applies it; a 2D camera reuses the transforms of a cached
// rectangle equal within the math epsilon. Nothing for a null camera.
void Camera_SetViewRect(float x, float y, float w, float h, float angle, CCamera* camera);
// Camera_SetViewRect on the default view camera (else the fallback camera), made active; returns the
// camera active before.
CCamera* Camera_SetDefaultView(float x, float y, float w, float h, float angle);
// Empties the cache (a new game, tests).
void Camera_ClearViewCache();

// The room rectangle {left, top, right, bottom} view n shows, for the outside-view events; false when
// the room's views are off or the view is hidden; a view without a camera gives the empty rectangle.
bool Camera_ViewRectangle(CRoom* room, int32_t view, float* bounds);

// The bounds {left, top, right, bottom} of the rectangle {0, 0, rect[2], rect[3]} turned by angle degrees
// about the pivot; the rectangle itself when the angle is within the math epsilon of 0.
void Rect_GetRotatedBounds(const float rect[4], float pivotX, float pivotY, float angle, float out[4]);
