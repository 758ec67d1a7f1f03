// The gamepad built-ins' rows: range errors, options, the mapping database through scripts.
#include "GamepadBackendTest.h"

#include "Files/Code/Script.h"
#include "Files/IO/GamepadMapping.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using builtin_test::CallBuiltin;
using builtin_test::Num;
using builtin_test::Str;
using GamepadBuiltinsTest = GamepadBackendTest;

// Scripts' built-ins are found by index, so the order of registration is checked as well as the
// presence of each name.
TEST_F(GamepadBuiltinsTest, TheFamilyRegistersItsThirtyRowsInOrder)
{
    const char* names[] = {
        "gamepad_is_supported", "gamepad_get_device_count", "gamepad_is_connected", "gamepad_get_description",
        "gamepad_get_button_threshold", "gamepad_set_button_threshold", "gamepad_get_axis_deadzone",
        "gamepad_set_axis_deadzone", "gamepad_button_count", "gamepad_button_check", "gamepad_button_check_pressed",
        "gamepad_button_check_released", "gamepad_button_value", "gamepad_axis_count", "gamepad_axis_value",
        "gamepad_hat_value", "gamepad_hat_count", "gamepad_remove_mapping", "gamepad_test_mapping",
        "gamepad_get_mapping", "gamepad_get_guid", "gamepad_set_vibration", "gamepad_enumerate",
        "gamepad_add_hardware_mapping_from_string", "gamepad_add_hardware_mapping_from_file",
        "gamepad_get_hardware_mappings", "gamepad_set_color", "gamepad_set_colour", "gamepad_set_option",
        "gamepad_get_option"};
    int32_t previous = -1;
    for (const char* name : names) {
        const int32_t index = Function_FindBuiltin(name);
        // With previous starting at -1 the first name must have index 0, which relies on SetUp
        // emptying the table before it registers the family.
        EXPECT_EQ(index, previous + 1) << name;
        previous = index;
    }
}

// Both ends of the range are accepted (1.0 for the dead zone, 0.0 for the threshold), while NaN
// must be refused although it compares false with both ends.
TEST_F(GamepadBuiltinsTest, DeadZoneAndThresholdRefuseValuesOutsideTheUnitRangeAndNaN)
{
    g_FakeXInput[0].plugged = true;
    Start();
    struct Row {
        const char* name;
        double value;
        const char* error;  // null: stored
    };
    const Row rows[] = {
        {"gamepad_set_axis_deadzone", 1.0, nullptr},
        {"gamepad_set_axis_deadzone", 1.01, "Axis dead zone is outside the accepted range"},
        {"gamepad_set_axis_deadzone", -0.01, "Axis dead zone is outside the accepted range"},
        {"gamepad_set_axis_deadzone", std::nan(""), "Axis dead zone is outside the accepted range"},
        {"gamepad_set_button_threshold", 0.0, nullptr},
        {"gamepad_set_button_threshold", 2.0, "Button threshold is outside the accepted range"},
        {"gamepad_set_button_threshold", std::nan(""), "Button threshold is outside the accepted range"},
    };
    for (const Row& row : rows) {
        // "gamepad_" is 8 characters long, so replacing 3 characters at position 8 turns
        // "gamepad_set_axis_deadzone" into "gamepad_get_axis_deadzone".
        const std::string getter = std::string(row.name).replace(8, 3, "get");
        // No row uses 0.5, so reading 0.5 back shows that a refused value left the setting alone,
        // and reading the row's value shows that it was stored. The call comes before the capture
        // so that only the row's own call is judged.
        Call(row.name, {0, 0.5});
        ScriptErrorCapture errors;
        Call(row.name, {0, row.value});
        if (row.error == nullptr) {
            EXPECT_TRUE(errors.Errors().empty()) << row.name;
            EXPECT_EQ(Call(getter.c_str(), {0}), row.value) << row.name;
        } else {
            EXPECT_EQ(errors.LastError(), row.error) << row.name << " " << row.value;
            EXPECT_EQ(Call(getter.c_str(), {0}), 0.5) << row.name << " " << row.value;
        }
    }
}

// Setting gives the boolean false and getting gives undefined, even for a plugged pad. The kinds
// are checked because a plain number 0 would also have a real value of 0.0.
TEST_F(GamepadBuiltinsTest, OptionsAreNeverDefinedHere)
{
    g_FakeXInput[0].plugged = true;
    Start();
    ConsoleCapture release(&ReleaseConsole);
    builtin_test::Value set = CallBuiltin("gamepad_set_option", {Num(0), Str("rumble"), Num(1)});
    EXPECT_EQ(set.value.Kind(), static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(set.value.real, 0.0);
    builtin_test::Value got = CallBuiltin("gamepad_get_option", {Num(1), Str("light")});
    EXPECT_EQ(got.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    // An option name that is not a string is reported as an empty name instead of raising an error
    // here.
    CallBuiltin("gamepad_get_option", {Num(2), Num(7)});
    // Index 40 is past the slots and adds no line: four calls give the three lines below.
    CallBuiltin("gamepad_set_option", {Num(40), Str("rumble"), Num(1)});
    EXPECT_EQ(release.Text(), "Failed to set option 'rumble' for gamepad 0.\n"
                              "Could not get option 'light' for gamepad 1.\n"
                              "Could not get option '' for gamepad 2.\n");
}

// Gives the tests scratch bundle and save folders as the file area. The folders are members, so
// they exist before SetUp enters the area and are destroyed only after TearDown has left it.
class GamepadMappingBuiltinsTest : public GamepadBackendTest {
protected:
    void SetUp() override
    {
        GamepadBackendTest::SetUp();
        m_previous = FileArea_Enter(m_bundle, m_save);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, with the value that FileArea_Enter returned.
        FileArea_Leave(m_previous);
        GamepadBackendTest::TearDown();
    }
    ScratchFolder m_bundle{"bundle"};
    ScratchFolder m_save{"save"};
    std::wstring m_previous;
};

TEST_F(GamepadMappingBuiltinsTest, MappingsAddedByScriptsComeFirstAndRoundTrip)
{
    EXPECT_EQ(CallBuiltin("gamepad_get_hardware_mappings", {}).Text(), "");
    const char* line = "03000000c82d00000290000000000000,8BitDo N64,+rightx:b9,-rightx:b4,a:b0,dpup:h0.1,"
                       "lefty:a1~,platform:Windows";
    CallBuiltin("gamepad_add_hardware_mapping_from_string", {Str(line)});
    const std::string written = CallBuiltin("gamepad_get_hardware_mappings", {}).Text();
    // The written line has an order of its own: the platform follows the name, a, dpup and lefty
    // come next, and the half-axis entries +rightx and -rightx move from first to last.
    EXPECT_EQ(written, "03000000c82d00000290000000000000,8BitDo N64,platform:Windows,a:b0,dpup:h0.1,lefty:a1~,"
                       "+rightx:b9,-rightx:b4,\n");
    {
        ConsoleCapture release(&ReleaseConsole);
        CallBuiltin("gamepad_add_hardware_mapping_from_string", {Str("no commas")});
        EXPECT_EQ(release.Text(), "Unable to parse mapping string - no commas\n");
    }
    // The comment line is not counted, so three lines add 2 records. The file is written to the
    // save folder and found by its bare name.
    m_save.WriteFile("pads.txt", "0300,First,a:b1\n# note\n0301,Second,b:b2\n");
    builtin_test::Value added = CallBuiltin("gamepad_add_hardware_mapping_from_file", {Str("pads.txt")});
    EXPECT_EQ(added.value.real, 2.0);
    EXPECT_EQ(CallBuiltin("gamepad_add_hardware_mapping_from_file", {Str("missing.txt")}).value.real, 0.0);
    const std::string all = CallBuiltin("gamepad_get_hardware_mappings", {}).Text();
    EXPECT_EQ(all.rfind("0301,Second,platform:Windows,b:b2,\n0300,First,platform:Windows,a:b1,\n" + written, 0), 0u)
        << all;
    // Each written line parses back to the same line.
    for (GamepadMapping* record = GamepadMapping_Head(); record != nullptr; record = record->next) {
        const std::string text = GamepadMapping_ToString(record);
        // The parsed record belongs to the test and is deleted below; the list being walked keeps
        // its own records.
        GamepadMapping* again = GamepadMapping_ParseLine(text.c_str());
        EXPECT_EQ(GamepadMapping_ToString(again), text);
        delete again;
    }
}

}  // namespace
