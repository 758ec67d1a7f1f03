// The interaction family through the registry: its order and counts, the mouse-button tests, the direct key test's bounds and the input-method switch.
#include "Files/Code/Script.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputBuiltins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct NameCount {
    const char* name;
    int32_t count;
};

// The family's full order; rows other families' issues own are absent from the registry for now.
const NameCount kFamilyOrder[] = {
    {"show_message", 1}, {"show_question", 1}, {"show_message_async", 1}, {"show_question_async", 1},
    {"show_error", 2}, {"show_info", 0}, {"load_info", 1}, {"highscore_clear", 0}, {"highscore_add", 2},
    {"highscore_value", 1}, {"highscore_name", 1}, {"draw_highscore", 4}, {"get_integer", 2},
    {"get_integer_async", 2}, {"get_string", 2}, {"get_string_async", 2}, {"get_login_async", 2},
    {"get_open_filename", 2}, {"get_save_filename", 2}, {"get_open_filename_ext", 4}, {"get_save_filename_ext", 4},
    {"keyboard_get_numlock", 0}, {"keyboard_set_numlock", 1}, {"keyboard_key_press", 1},
    {"keyboard_key_release", 1}, {"keyboard_set_map", 2}, {"keyboard_get_map", 1}, {"keyboard_unset_map", 0},
    {"keyboard_check", 1}, {"keyboard_check_pressed", 1}, {"keyboard_check_released", 1},
    {"keyboard_check_direct", 1}, {"mouse_check_button", 1}, {"mouse_check_button_pressed", 1},
    {"mouse_check_button_released", 1}, {"mouse_wheel_up", 0}, {"mouse_wheel_down", 0},
    {"keyboard_virtual_show", 4}, {"keyboard_virtual_hide", 0}, {"keyboard_virtual_status", 0},
    {"keyboard_virtual_height", 0}, {"keyboard_virtual_set_position", 2}, {"keyboard_clear", 1},
    {"mouse_clear", 1}, {"io_clear", 0}, {"device_mouse_dbclick_enable", 0}, {"browser_input_capture", 1},
};

// The rows this family registers now.
const char* const kBuilt[] = {
    "keyboard_get_numlock", "keyboard_set_numlock", "keyboard_key_press", "keyboard_key_release",
    "keyboard_check_direct", "mouse_check_button", "mouse_check_button_pressed", "mouse_check_button_released",
    "keyboard_virtual_show", "keyboard_virtual_hide", "keyboard_virtual_status", "keyboard_virtual_height",
};

class InteractionBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeAll();
        Function_Interaction_Register();
        IO_ResetForTest();
        IO_Init();
        IO_ResetInputBuiltinsForTest();
        // The first poll takes the window side from the game side: input starts after it.
        IO_Update();
    }
    void TearDown() override
    {
        IO_End();
        IO_ResetForTest();
        Function_FreeAll();
    }

    static RValue Call(const char* name, std::vector<double> numbers)
    {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const FunctionRecord* record = Function_GetRecord(id);
        std::vector<RValue> args;
        for (double d : numbers) {
            args.push_back(RValue_MakeReal(d));
        }
        RValue result = RValue_MakeUndefined();
        if (record != nullptr) {
            record->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        }
        return result;
    }
    static double Real(const char* name, std::vector<double> numbers) { return Call(name, numbers).real; }
};

TEST_F(InteractionBuiltinsTest, RegistersItsRowsInTheFamilyOrderWithTheirCounts)
{
    std::vector<const NameCount*> expected;
    for (const NameCount& row : kFamilyOrder) {
        int32_t id = -1;
        if (Function_Find(row.name, &id)) {
            expected.push_back(&row);
        }
    }
    ASSERT_EQ(static_cast<int32_t>(expected.size()), Function_Count());
    for (size_t i = 0; i < expected.size(); ++i) {
        const FunctionRecord* record = Function_GetRecord(static_cast<int32_t>(i));
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name, expected[i]->name);
        EXPECT_EQ(record->argumentCount, expected[i]->count) << record->name;
    }
    for (const char* name : kBuilt) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
    }
}

TEST_F(InteractionBuiltinsTest, MouseButtonTestsByButtonAndDevice)
{
    // Device 0 holds button 5, and button 1 went down this frame; device 4 has nothing.
    IO_OnMouseButtonDown(5, 0, 0);
    IO_Update();
    IO_OnMouseButtonDown(1, 0, 0);
    IO_Update();
    struct Case {
        void (*test)(RValue&, CInstance*, CInstance*, int, int);
        int button;
        int device;
        double expected;
    };
    const Case cases[] = {
        {&MouseButton_Check, -1, 0, 1},        {&MouseButton_Check, 0, 0, 0},
        {&MouseButton_Check, 5, 0, 1},         {&MouseButton_Check, 2, 0, 0},
        {&MouseButton_Check, 6, 0, 0},         {&MouseButton_Check, -2, 0, 0},
        {&MouseButton_Check, 1, 10, 0},        {&MouseButton_Check, -1, -1, 0},
        {&MouseButton_Check, 0, 10, 0},        {&MouseButton_CheckPressed, 1, 0, 1},
        {&MouseButton_CheckPressed, 5, 0, 0},  {&MouseButton_CheckPressed, -1, 0, 1},
        {&MouseButton_CheckPressed, 0, 0, 0},  {&MouseButton_CheckReleased, -1, 0, 0},
        {&MouseButton_CheckReleased, 0, 0, 1}, {&MouseButton_CheckReleased, 0, 4, 1},
    };
    for (const Case& c : cases) {
        RValue result = RValue_MakeUndefined();
        c.test(result, nullptr, nullptr, c.button, c.device);
        EXPECT_EQ(result.real, c.expected) << c.button << " on device " << c.device;
    }
    EXPECT_EQ(Real("mouse_check_button", {-1}), 1.0);
    EXPECT_EQ(Real("mouse_check_button_pressed", {1}), 1.0);
    EXPECT_EQ(Real("mouse_check_button_released", {1}), 0.0);
    // A quick click inside one frame is pressed and released in the same frame.
    IO_OnMouseButtonUp(5, 0, 0);
    IO_OnMouseButtonDown(3, 0, 0);
    IO_OnMouseButtonUp(3, 0, 0);
    IO_Update();
    EXPECT_EQ(Real("mouse_check_button_pressed", {3}), 1.0);
    EXPECT_EQ(Real("mouse_check_button_released", {3}), 1.0);
    EXPECT_EQ(Real("mouse_check_button_released", {5}), 1.0);
}

TEST_F(InteractionBuiltinsTest, DirectKeyTestOutsideTheCodesAsksNothing)
{
    for (double key : {256.0, 300.0, -1.0, -5.0, 1e10}) {
        EXPECT_EQ(Real("keyboard_check_direct", {key}), 0.0) << key;
    }
}

TEST_F(InteractionBuiltinsTest, InjectedKeysOnlyForCodesOneTo254)
{
    for (double key : {0.0, 255.0, -1.0, 1000.0}) {
        Call("keyboard_key_press", {key});
        EXPECT_FALSE(IO_IsKeyInjected(static_cast<int>(key))) << key;
    }
}

TEST_F(InteractionBuiltinsTest, VirtualKeyboardStatusFollowsHideAndShow)
{
    RValue status = Call("keyboard_virtual_status", {});
    EXPECT_EQ(status.Kind(), static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(status.real, 1.0);
    Call("keyboard_virtual_hide", {});
    EXPECT_EQ(Call("keyboard_virtual_status", {}).real, 0.0);
    Call("keyboard_virtual_show", {0, 0, 0, 0});
    EXPECT_EQ(Call("keyboard_virtual_status", {}).real, 1.0);
    EXPECT_EQ(Real("keyboard_virtual_height", {}), 0.0);
}

}  // namespace
