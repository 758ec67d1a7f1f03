// Tests of the gesture_ built-ins: registration order and round trips of times, floats and the tap-count switch.
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/IO/Builtins/GestureFamily.h"
#include "Files/IO/GestureSettings.h"
#include "Harness/BuiltinRowCall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Calls the gesture built-ins by name through the function registry and checks what they store in
// the shared gesture settings. Each test starts from a registry refilled with these functions and
// from default settings, and both are reset afterwards so that nothing leaks into other tests.
class GestureBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeAll();
        Gesture_RegisterFunctions();
        Gesture_ResetSettings();
    }
    void TearDown() override
    {
        Gesture_ResetSettings();
        Function_FreeAll();
    }

    // Stores value through the setter, then reads it back. The getter's result is taken as a real
    // without checking its kind.
    static double RoundTrip(const char* setter, const char* getter, double value)
    {
        RValue none = Builtin_CallRow(setter, {RValue_MakeReal(value)});
        RValue_Free(&none);
        RValue result = Builtin_CallRow(getter, {});
        return result.real;
    }
};

TEST_F(GestureBuiltinsTest, SettersThenGettersRegisterInTableOrder)
{
    const char* names[] = {"drag_time", "drag_distance", "flick_speed", "double_tap_time", "double_tap_distance",
                           "pinch_distance", "pinch_angle_towards", "pinch_angle_away", "rotate_time",
                           "rotate_angle", "tap_count"};
    ASSERT_EQ(Function_Count(), 22);
    // Setters fill indices 0 to 10 and getters 11 to 21 in the same order: i = 10 pairs
    // gesture_tap_count with gesture_get_tap_count at 21.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(std::string(Function_GetRecord(i)->name), std::string("gesture_") + names[i]);
        EXPECT_EQ(std::string(Function_GetRecord(11 + i)->name), std::string("gesture_get_") + names[i]);
    }
}

TEST_F(GestureBuiltinsTest, DefaultsReadBackInTheirUnits)
{
    // The comparison is exact: the drag distance comes back as a float widened to double, so its
    // 0.1 is written as 0.1f, while the times match plain doubles.
    const struct {
        const char* getter;
        double value;
    } defaults[] = {
        {"gesture_get_drag_time", 0.16},
        {"gesture_get_drag_distance", static_cast<double>(0.1f)},
        {"gesture_get_flick_speed", 2.0},
        {"gesture_get_double_tap_time", 0.1},
        {"gesture_get_rotate_time", 0.16},
        {"gesture_get_rotate_angle", 5.0},
        {"gesture_get_pinch_angle_away", 45.0},
        {"gesture_get_tap_count", 1.0},
    };
    for (const auto& row : defaults) {
        EXPECT_EQ(Builtin_CallRow(row.getter, {}).real, row.value) << row.getter;
    }
}

TEST_F(GestureBuiltinsTest, ValuesRoundTripAsStored)
{
    // Negative times and distances are kept, not clamped. 0.1 as a distance or angle comes back
    // with float precision, and the tap count reads back as 0 or 1, switching on somewhere between
    // 0.4 and 0.6.
    const struct {
        const char* setter;
        const char* getter;
        double value;
        double expected;
    } rows[] = {
        {"gesture_drag_time", "gesture_get_drag_time", 0.0000005, 0.0},  // below a microsecond
        {"gesture_rotate_time", "gesture_get_rotate_time", -0.25, -0.25},
        {"gesture_double_tap_time", "gesture_get_double_tap_time", 1.5, 1.5},
        {"gesture_pinch_distance", "gesture_get_pinch_distance", 0.1, 0.10000000149011612},
        {"gesture_drag_distance", "gesture_get_drag_distance", -1.0, -1.0},
        {"gesture_flick_speed", "gesture_get_flick_speed", 3.5, 3.5},
        {"gesture_pinch_angle_towards", "gesture_get_pinch_angle_towards", 30.0, 30.0},
        {"gesture_rotate_angle", "gesture_get_rotate_angle", 0.1, static_cast<double>(0.1f)},
        {"gesture_tap_count", "gesture_get_tap_count", 0.4, 0.0},
        {"gesture_tap_count", "gesture_get_tap_count", 0.6, 1.0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RoundTrip(row.setter, row.getter, row.value), row.expected) << row.setter << " " << row.value;
    }
}

TEST_F(GestureBuiltinsTest, TimesBeyondSixtyFourBitsOrNaNSaturate)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 9.2e12 seconds is 9.2e18 microseconds, just under the 64-bit limit of about 9.22e18, so it
    // must not saturate. -1.9 microseconds gives -1: the cut is towards zero, not down to -2.
    const struct {
        double seconds;
        int64_t microseconds;
    } rows[] = {
        {1e300, std::numeric_limits<int64_t>::max()},
        {inf, std::numeric_limits<int64_t>::max()},
        {-1e300, std::numeric_limits<int64_t>::min()},
        {std::nan(""), 0},
        {9.2e12, 9200000000000000000},
        {-0.0000019, -1},
    };
    for (const auto& row : rows) {
        RValue none = Builtin_CallRow("gesture_drag_time", {RValue_MakeReal(row.seconds)});
        RValue_Free(&none);
        // Compares the stored field, as a double can't hold the largest int64_t exactly.
        EXPECT_EQ(Gesture_Settings().dragTime, row.microseconds) << row.seconds;
    }
}

}  // namespace
