// Touch-gesture recognition: the per-frame update over the touch records and gestures, the pair detectors and the services the gestures use.
#pragma once

#include <cstdint>
#include <memory>

class CGesture;
class CGestureTouch;

// Pointer devices gestures follow: the mouse and nine touch contacts.
constexpr int32_t GESTURE_DEVICES = 10;
// The button that touches: the left one.
constexpr int GESTURE_TOUCH_BUTTON = 1;

// Once per frame at the start of the mouse pass; nothing while no object defines a gesture event.
void Gesture_Update();
// Frees every touch record, gesture and queued event (shutdown; tests).
void Gesture_ClearAll();

// Steps of the update.
void Gesture_UpdateTouches(int64_t now);
void Gesture_DetectPinch(int64_t now);
void Gesture_DetectRotate(int64_t now);

// Services of the gestures while the update runs.
// Whether the device's button 1 is down on the game side.
bool Gesture_DeviceDown(int32_t device);
// A new gesture id (ids only grow).
int32_t Gesture_NextId();
// Appends a gesture to the list; one appended while the list is updated is updated in the same pass.
void Gesture_Add(std::unique_ptr<CGesture> gesture);
// The touch record of an id, or null once it was removed.
CGestureTouch* Gesture_FindTouch(int32_t touchId);
// The length of a pixel vector in inches, by the dots per inch of the running update.
float Gesture_InchLength(float dxPixels, float dyPixels);
// The angle of the vector from a to b: acos(dy / length), mirrored to 2 pi - angle when dx < 0.
// False for a zero vector (no angle).
bool Gesture_VectorAngle(float dx, float dy, float* angle);
// An angle difference brought into (-pi, pi].
float Gesture_WrapAngle(float delta);

// Reads for tests: the records and gestures alive.
int32_t Gesture_GetTouchCount();
int32_t Gesture_GetGestureCount();
