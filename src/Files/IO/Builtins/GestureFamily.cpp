// The gesture family of built-ins: the settings of touch-gesture recognition.
#include "Files/IO/Builtins/GestureFamily.h"

#include "Files/Code/Script.h"
#include "Files/IO/GestureSettings.h"

namespace {

// A time setter stores whole microseconds; its getter gives seconds back.
template <int64_t GestureSettings::*Field>
BUILTIN_FUNCTION(F_SetTime)
{
    // The field is a template argument, so each setting gets a plain function whose address fits
    // the table. The value is stored without a range check here, and no result is written.
    Gesture_Settings().*Field = Gesture_SecondsToMicroseconds(KVGetReal(args, 0));
}

template <int64_t GestureSettings::*Field>
BUILTIN_FUNCTION(F_GetTime)
{
    // Widening to double before dividing keeps the fraction: 250000 microseconds reads back as
    // 0.25.
    RValue_SetReal(&result, static_cast<double>(Gesture_Settings().*Field) / GESTURE_MICROSECONDS_PER_SECOND);
}

// Distances, speeds and angles are stored as floats and read back widened.
template <float GestureSettings::*Field>
BUILTIN_FUNCTION(F_SetFloat)
{
    // Narrowing to float can change the number slightly: 0.1 reads back as about 0.10000000149, so
    // scripts shouldn't compare the two for equality.
    Gesture_Settings().*Field = KVGetFloat(args, 0);
}

template <float GestureSettings::*Field>
BUILTIN_FUNCTION(F_GetFloat)
{
    RValue_SetReal(&result, static_cast<double>(Gesture_Settings().*Field));
}

BUILTIN_FUNCTION(F_GestureTapCount)
{
    // Despite the name, the setting is a switch and not a number: the argument is reduced to true
    // or false, and the getter gives 1 or 0.
    Gesture_Settings().tapCount = KVGetBool(args, 0);
}

BUILTIN_FUNCTION(F_GestureGetTapCount)
{
    RValue_SetReal(&result, Gesture_Settings().tapCount ? 1.0 : 0.0);
}

using S = GestureSettings;

// Setters take one argument and getters none, and both of a pair must name the same member. The
// member's type picks the template: a 64-bit time fits only the time pair and a float only the
// float pair, so a mix-up doesn't compile. A wrong member of the right type does compile and would
// read or write another setting.
constexpr BuiltinEntry kGestureBuiltins[] = {
    {"gesture_drag_time", &F_SetTime<&S::dragTime>, 1},
    {"gesture_drag_distance", &F_SetFloat<&S::dragDistance>, 1},
    {"gesture_flick_speed", &F_SetFloat<&S::flickSpeed>, 1},
    {"gesture_double_tap_time", &F_SetTime<&S::doubleTapTime>, 1},
    {"gesture_double_tap_distance", &F_SetFloat<&S::doubleTapDistance>, 1},
    {"gesture_pinch_distance", &F_SetFloat<&S::pinchDistance>, 1},
    {"gesture_pinch_angle_towards", &F_SetFloat<&S::pinchAngleTowards>, 1},
    {"gesture_pinch_angle_away", &F_SetFloat<&S::pinchAngleAway>, 1},
    {"gesture_rotate_time", &F_SetTime<&S::rotateTime>, 1},
    {"gesture_rotate_angle", &F_SetFloat<&S::rotateAngle>, 1},
    {"gesture_tap_count", &F_GestureTapCount, 1},
    {"gesture_get_drag_time", &F_GetTime<&S::dragTime>, 0},
    {"gesture_get_drag_distance", &F_GetFloat<&S::dragDistance>, 0},
    {"gesture_get_flick_speed", &F_GetFloat<&S::flickSpeed>, 0},
    {"gesture_get_double_tap_time", &F_GetTime<&S::doubleTapTime>, 0},
    {"gesture_get_double_tap_distance", &F_GetFloat<&S::doubleTapDistance>, 0},
    {"gesture_get_pinch_distance", &F_GetFloat<&S::pinchDistance>, 0},
    {"gesture_get_pinch_angle_towards", &F_GetFloat<&S::pinchAngleTowards>, 0},
    {"gesture_get_pinch_angle_away", &F_GetFloat<&S::pinchAngleAway>, 0},
    {"gesture_get_rotate_time", &F_GetTime<&S::rotateTime>, 0},
    {"gesture_get_rotate_angle", &F_GetFloat<&S::rotateAngle>, 0},
    {"gesture_get_tap_count", &F_GestureGetTapCount, 0},
};

}  // namespace

// Adds setters and getters in one call; the settings themselves aren't changed.
void Gesture_RegisterFunctions()
{
    Function_AddTable(kGestureBuiltins);
}
