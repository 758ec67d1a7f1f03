// GestureSettings: the tunable thresholds of touch-gesture recognition, with their defaults.
#pragma once

#include <cstdint>

// Gesture times are whole microseconds; scripts and speeds use seconds.
constexpr double GESTURE_MICROSECONDS_PER_SECOND = 1000000.0;

// A touch lasting longer (microseconds) or moving farther in one frame (inches) becomes a drag.
constexpr int64_t GESTURE_DEFAULT_DRAG_TIME = 160000;
constexpr float GESTURE_DEFAULT_DRAG_DISTANCE = 0.1f;
// A drag released faster than this (inches per second) is a flick.
constexpr float GESTURE_DEFAULT_FLICK_SPEED = 2.0f;
// A second touch this soon (microseconds) and this near (inches) makes a double tap.
constexpr int64_t GESTURE_DEFAULT_DOUBLE_TAP_TIME = 100000;
constexpr float GESTURE_DEFAULT_DOUBLE_TAP_DISTANCE = 0.1f;
// A finger moved this far (inches) within these angles (degrees) of the line between two fingers pinches.
constexpr float GESTURE_DEFAULT_PINCH_DISTANCE = 0.1f;
constexpr float GESTURE_DEFAULT_PINCH_ANGLE_TOWARDS = 45.0f;
constexpr float GESTURE_DEFAULT_PINCH_ANGLE_AWAY = 45.0f;
// Two fingers turning by more than this angle (degrees) within this time (microseconds) rotate.
constexpr int64_t GESTURE_DEFAULT_ROTATE_TIME = 160000;
constexpr float GESTURE_DEFAULT_ROTATE_ANGLE = 5.0f;
// Taps are counted into one gesture instead of separate tap and double-tap gestures.
constexpr bool GESTURE_DEFAULT_TAP_COUNT = true;

struct GestureSettings {
    int64_t dragTime;
    float dragDistance;
    float flickSpeed;
    int64_t doubleTapTime;
    float doubleTapDistance;
    float pinchDistance;
    float pinchAngleTowards;
    float pinchAngleAway;
    int64_t rotateTime;
    float rotateAngle;
    bool tapCount;
};

// The thresholds recognition reads and the gesture_ built-ins set.
GestureSettings& Gesture_Settings();
// Every threshold back to its default.
void Gesture_ResetSettings();
// Seconds as whole microseconds, truncated toward zero; values beyond 64 bits saturate and NaN gives 0.
int64_t Gesture_SecondsToMicroseconds(double seconds);
