// The thresholds of touch-gesture recognition and the seconds-to-microseconds conversion of their times.
#include "Files/IO/GestureSettings.h"

#include <cmath>
#include <limits>

namespace {

constexpr GestureSettings DEFAULT_SETTINGS = {
    GESTURE_DEFAULT_DRAG_TIME,        GESTURE_DEFAULT_DRAG_DISTANCE,       GESTURE_DEFAULT_FLICK_SPEED,
    GESTURE_DEFAULT_DOUBLE_TAP_TIME,  GESTURE_DEFAULT_DOUBLE_TAP_DISTANCE, GESTURE_DEFAULT_PINCH_DISTANCE,
    GESTURE_DEFAULT_PINCH_ANGLE_TOWARDS, GESTURE_DEFAULT_PINCH_ANGLE_AWAY, GESTURE_DEFAULT_ROTATE_TIME,
    GESTURE_DEFAULT_ROTATE_ANGLE,     GESTURE_DEFAULT_TAP_COUNT,
};

GestureSettings g_settings = DEFAULT_SETTINGS;

}  // namespace

GestureSettings& Gesture_Settings()
{
    return g_settings;
}

void Gesture_ResetSettings()
{
    g_settings = DEFAULT_SETTINGS;
}

int64_t Gesture_SecondsToMicroseconds(double seconds)
{
    // Converting a double outside the 64-bit range (or NaN) to an integer is undefined behaviour.
    const double microseconds = std::trunc(seconds * GESTURE_MICROSECONDS_PER_SECOND);
    if (std::isnan(microseconds)) {
        return 0;
    }
    // 2^63 is exact as a double; anything at or above it does not fit.
    constexpr double LIMIT = 9223372036854775808.0;
    if (microseconds >= LIMIT) {
        return std::numeric_limits<int64_t>::max();
    }
    if (microseconds < -LIMIT) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(microseconds);
}
