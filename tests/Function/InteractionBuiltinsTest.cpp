// The interaction family through the registry: its order and counts, the caption, key and mouse-button tests, clears, the key map and the window-input switches.
#include "Files/Builtins/InteractionFamily.h"
#include "Files/Builtins/KeyboardBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/IO/Builtins/InputBuiltins.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputClear.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/IO/WindowInput.h"
#include "Files/Run/RunHooks.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Support/ScopedHook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Checks the interaction family at two levels: which rows are registered in which order, and what
// they do when window events arrive. Events go in through the IO_On functions and count only after
// IO_Update, which acts as one frame; the built-ins are then asked by name through Call or Real.
// Two tests call MouseButton_Check and its relatives directly, because these also take a device.
// The input state, window state and registry are shared by the process, so the fixture resets them
// around each test.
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
    "keyboard_set_map", "keyboard_get_map", "keyboard_unset_map", "keyboard_check", "keyboard_check_pressed",
    "keyboard_check_released", "keyboard_check_direct", "mouse_check_button", "mouse_check_button_pressed",
    "mouse_check_button_released", "mouse_wheel_up", "mouse_wheel_down", "keyboard_virtual_show",
    "keyboard_virtual_hide", "keyboard_virtual_status", "keyboard_virtual_height", "keyboard_virtual_set_position",
    "keyboard_clear", "mouse_clear", "io_clear", "device_mouse_dbclick_enable", "browser_input_capture",
};

class InteractionBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The window state is reset before the registration, not after it: the caption test reads
        // what stands there once set-up is done.
        WindowState_Reset();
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
        // Input is ended before its state is reset, the reverse of the order in SetUp.
        IO_End();
        IO_ResetForTest();
        Function_FreeAll();
        WindowState_Reset();
    }


    static RValue Call(const char* name, std::vector<double> numbers)
    {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const FunctionRecord* record = Function_GetRecord(id);
        std::vector<RValue> args;
        // Arguments are passed as reals only, which is enough here: keys, buttons, devices and
        // switches are all numbers.
        for (double d : numbers) {
            args.push_back(RValue_MakeReal(d));
        }
        RValue result = RValue_MakeUndefined();
        // An unknown name has already been reported; skipping the call leaves the result undefined
        // and lets the test go on.
        if (record != nullptr) {
            record->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        }
        return result;
    }
    // Reads the number without looking at the kind, so a bool and a real of 1 look alike; a test
    // that cares about the kind uses Call.
    static double Real(const char* name, std::vector<double> numbers) { return Call(name, numbers).real; }
};

TEST_F(InteractionBuiltinsTest, RegistersItsRowsInTheFamilyOrderWithTheirCounts)
{
    std::vector<const NameCount*> expected;
    for (const NameCount& row : kFamilyOrder) {
        int32_t id = -1;
        // Rows not in the registry are passed over, so what is left is the family's order with
        // gaps closed.
        if (Function_Find(row.name, &id)) {
            expected.push_back(&row);
        }
    }
    // Equal counts rule out a registered function that the table does not know, and keep the index
    // loop below within both lists.
    ASSERT_EQ(static_cast<int32_t>(expected.size()), Function_Count());
    for (size_t i = 0; i < expected.size(); ++i) {
        const FunctionRecord* record = Function_GetRecord(static_cast<int32_t>(i));
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name, expected[i]->name);
        EXPECT_EQ(record->argumentCount, expected[i]->count) << record->name;
    }
    // The comparison above would also hold for an empty registry, 0 against 0, so the names that
    // must be there are asked for one by one.
    for (const char* name : kBuilt) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
    }
}

TEST_F(InteractionBuiltinsTest, MouseButtonTestsByButtonAndDevice)
{
    // Device 0 holds button 5, and button 1 went down this frame; device 4 has nothing.
    IO_OnMouseButtonDown(5, 0, 0);
    // A poll between the two presses puts them in different frames: button 5 is then held but no
    // longer newly pressed, while button 1 is both.
    IO_Update();
    IO_OnMouseButtonDown(1, 0, 0);
    IO_Update();
    struct Case {
        void (*test)(RValue&, CInstance*, CInstance*, int, int);
        int button;
        int device;
        double expected;
    };
    // Button -1 asks for any button and 0 for none. On devices 10 and -1 even "none" gives 0,
    // while device 4, which is merely idle, gives 1 for it.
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
    // The registered functions take the button alone and look at device 0, so they must agree with
    // the rows for that device.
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
    // 256 is the first number past the byte-sized codes, and 1e10 does not even fit an int32, so
    // converting it must not end on some valid key.
    for (double key : {256.0, 300.0, -1.0, -5.0, 1e10}) {
        EXPECT_EQ(Real("keyboard_check_direct", {key}), 0.0) << key;
    }
}

TEST_F(InteractionBuiltinsTest, InjectedKeysOnlyForCodesOneTo254)
{
    // 0 and 255 are the nearest neighbours of the accepted range, so an error of one at either end
    // would show.
    for (double key : {0.0, 255.0, -1.0, 1000.0}) {
        Call("keyboard_key_press", {key});
        EXPECT_FALSE(IO_IsKeyInjected(static_cast<int>(key))) << key;
    }
}

TEST_F(InteractionBuiltinsTest, VirtualKeyboardStatusFollowsHideAndShow)
{
    RValue status = Call("keyboard_virtual_status", {});
    // The kind is checked on the value itself because Real would not tell a bool from a number.
    EXPECT_EQ(status.Kind(), static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(status.real, 1.0);
    Call("keyboard_virtual_hide", {});
    EXPECT_EQ(Call("keyboard_virtual_status", {}).real, 0.0);
    Call("keyboard_virtual_show", {0, 0, 0, 0});
    EXPECT_EQ(Call("keyboard_virtual_status", {}).real, 1.0);
    // The height is 0 even though the status has just gone back to shown.
    EXPECT_EQ(Real("keyboard_virtual_height", {}), 0.0);
}

TEST_F(InteractionBuiltinsTest, RegistrationGivesTheCaptionTheDefaultDisplayName)
{
    EXPECT_STREQ(Window_GetCaption(), "Made with Tandrel");
}

TEST_F(InteractionBuiltinsTest, KeyTestsWithPseudoKeysAndBounds)
{
    struct Case {
        const char* name;
        double key;
        double idle;  // nothing held
        double busy;  // key 65 held and pressed, key 66 released this frame
    };
    // Key 0 means "no key" and key 1 "any key", so their answers are opposites in each state. In
    // the busy frame keyboard_check 0 gives 0 because 65 is held, and keyboard_check_released 1
    // gives 1 because of 66.
    const Case cases[] = {
        {"keyboard_check", 0, 1, 0},           {"keyboard_check", 1, 0, 1},
        {"keyboard_check", 65, 0, 1},          {"keyboard_check", 66, 0, 0},
        {"keyboard_check", 256, 0, 0},         {"keyboard_check", -5, 0, 0},
        {"keyboard_check_pressed", 0, 1, 0},   {"keyboard_check_pressed", 1, 0, 1},
        {"keyboard_check_pressed", 65, 0, 1},  {"keyboard_check_pressed", 66, 0, 0},
        {"keyboard_check_released", 0, 1, 0},  {"keyboard_check_released", 1, 0, 1},
        {"keyboard_check_released", 66, 0, 1}, {"keyboard_check_released", 65, 0, 0},
    };
    // The idle column has to be read before the first event is sent, while nothing is held.
    for (const Case& c : cases) {
        EXPECT_EQ(Real(c.name, {c.key}), c.idle) << c.name << "(" << c.key << ") idle";
    }
    EXPECT_FALSE(KVC_KeyboardCheck(1));
    EXPECT_TRUE(KVC_KeyboardCheck(0));
    IO_OnKeyDown(66, 0, false);
    // Key 66 gets a frame of its own, so that in the next one it is released without counting as
    // pressed.
    IO_Update();
    IO_OnKeyUp(66, 0);
    IO_OnKeyDown(65, 0, false);
    IO_Update();
    for (const Case& c : cases) {
        EXPECT_EQ(Real(c.name, {c.key}), c.busy) << c.name << "(" << c.key << ") busy";
    }
    EXPECT_TRUE(KVC_KeyboardCheck(65));
    EXPECT_TRUE(KVC_KeyboardCheck(1));
    EXPECT_FALSE(KVC_KeyboardCheck(0));
    // The argument is unsigned, so this is what -1 turns into; 65 + 256 below would be the held
    // key 65 if only the low byte were looked at.
    EXPECT_FALSE(KVC_KeyboardCheck(0xFFFFFFFFu));
    EXPECT_FALSE(KVC_KeyboardCheck(65 + 256));
}

TEST_F(InteractionBuiltinsTest, KeyMapEntriesAndTheirReset)
{
    // Codes outside the map, and keys with no entry of their own, come back as they went in.
    EXPECT_EQ(Real("keyboard_get_map", {300}), 300.0);
    EXPECT_EQ(Real("keyboard_get_map", {-3}), -3.0);
    EXPECT_EQ(Real("keyboard_get_map", {65}), 65.0);
    Call("keyboard_set_map", {65, 90});
    // 300 is no entry of the map, so this changes nothing; without that check it would write past
    // the known codes.
    Call("keyboard_set_map", {300, 90});
    EXPECT_EQ(Real("keyboard_get_map", {65}), 90.0);
    EXPECT_EQ(Real("keyboard_get_map", {300}), 300.0);
    // The map applies as the window records the key.
    IO_OnKeyDown(65, 0, false);
    IO_Update();
    // The press of 65 is recorded as 90 and nothing is recorded under 65, so the map must be set
    // before the event arrives.
    EXPECT_EQ(Real("keyboard_check", {90}), 1.0);
    EXPECT_EQ(Real("keyboard_check", {65}), 0.0);
    Call("keyboard_unset_map", {});
    EXPECT_EQ(Real("keyboard_get_map", {65}), 65.0);
}

// A message the pump delivers: a press of key 70 and of mouse button 2 that were still queued.
void DeliverQueuedPresses()
{
    IO_OnKeyDown(70, 0, false);
    IO_OnMouseButtonDown(2, 0, 0);
}

TEST_F(InteractionBuiltinsTest, ClearsPumpQueuedMessagesBeforeClearing)
{
    // The hook stays in place as long as this object lives, so the pump is taken out again however
    // the test ends.
    const ScopedHook<VMMessageDrain> pump(&VM_SetMessageDrain, &DeliverQueuedPresses);
    struct Case {
        const char* name;
        std::vector<double> args;
        int key;     // stays clear at the next frame (-1: not asked)
        int button;  // stays clear at the next frame (-1: not asked)
    };
    const Case cases[] = {
        {"keyboard_clear", {70}, 70, -1},
        {"mouse_clear", {2}, -1, 2},
        {"mouse_clear", {-1}, -1, 2},
        {"io_clear", {}, 70, 2},
    };
    for (const Case& c : cases) {
        // The presses arrive during this call. A clear that emptied the state first and pumped
        // afterwards would leave them for the poll below, and the checks would see them held.
        Call(c.name, c.args);
        IO_Update();
        if (c.key >= 0) {
            EXPECT_EQ(Real("keyboard_check", {static_cast<double>(c.key)}), 0.0) << c.name;
        }
        if (c.button >= 0) {
            EXPECT_EQ(Real("mouse_check_button", {static_cast<double>(c.button)}), 0.0) << c.name;
        }
        // Each row delivers both a key and a button, but keyboard_clear and mouse_clear remove
        // only their own kind; the other must be gone before the next row.
        IO_Clear();
        IO_Update();
    }
}

TEST_F(InteractionBuiltinsTest, MouseClearAllTouchesDeviceZeroOnly)
{
    for (int b = 1; b <= IO_MOUSE_BUTTONS; ++b) {
        IO_OnMouseButtonDown(b, 0, 0);
    }
    // Device 1 is put down as well, so that the last check can tell whether a clear reached beyond
    // device 0.
    IO_SetDevicePointer(1, 5, 5, true);
    IO_Update();
    // 6 names no button, so nothing may be cleared and "any button" still holds.
    Call("mouse_clear", {6});
    EXPECT_EQ(Real("mouse_check_button", {-1}), 1.0);
    Call("mouse_clear", {3});
    EXPECT_EQ(Real("mouse_check_button", {3}), 0.0);
    EXPECT_EQ(Real("mouse_check_button", {4}), 1.0);
    // -1 clears the buttons that are left, after which "no button" is true for device 0.
    Call("mouse_clear", {-1});
    EXPECT_EQ(Real("mouse_check_button", {0}), 1.0);
    RValue onOther = RValue_MakeUndefined();
    // Called directly because the registered function cannot name device 1.
    MouseButton_Check(onOther, nullptr, nullptr, 1, 1);
    EXPECT_EQ(onOther.real, 1.0);
}

TEST_F(InteractionBuiltinsTest, WheelOfTheMainMouseThisFrame)
{
    IO_OnMouseWheelUp();
    IO_Update();
    EXPECT_EQ(Real("mouse_wheel_up", {}), 1.0);
    EXPECT_EQ(Real("mouse_wheel_down", {}), 0.0);
    IO_OnMouseWheelDown();
    // A wheel step lasts for one frame: this poll brings the step down and at the same time ends
    // the step up.
    IO_Update();
    EXPECT_EQ(Real("mouse_wheel_up", {}), 0.0);
    EXPECT_EQ(Real("mouse_wheel_down", {}), 1.0);
    // A poll without any wheel event, to show that the step down also ends by itself.
    IO_Update();
    EXPECT_EQ(Real("mouse_wheel_down", {}), 0.0);
}

TEST_F(InteractionBuiltinsTest, DoubleClickSwitchKeepsItsValueWithoutAnArgument)
{
    EXPECT_FALSE(IO_DoubleClickEnabled());
    Call("device_mouse_dbclick_enable", {1});
    EXPECT_TRUE(IO_DoubleClickEnabled());
    // The switch is on at this point, so a missing argument taken for 0 would turn it off and show
    // in the next check.
    Call("device_mouse_dbclick_enable", {});
    EXPECT_TRUE(IO_DoubleClickEnabled());
    Call("device_mouse_dbclick_enable", {0});
    EXPECT_FALSE(IO_DoubleClickEnabled());
}

}  // namespace
