// The fixture of the back-end tests.
#include "GamepadBackendTest.h"

#include "Files/Code/Script.h"
#include "Files/IO/Builtins/GamepadFamily.h"
#include "Files/IO/GamepadMapping.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/InputDevices.h"
#include "Files/Runner/CommandLine.h"

#include <string>
#include <vector>

// Puts the process-wide gamepad state into a known condition around each test: the fakes are reset
// and placed behind the XInput and DirectInput seams, and the built-in table, the mapping list and
// pending events are emptied. A test then describes its fake devices, calls Start, which makes the
// slots before the back ends start, and reads results through built-ins called by name.
void GamepadBackendTest::SetUp()
{
    CommandLine_Reset();
    FakeXInput_Reset();
    FakeDInput_Reset();
    Gamepad_SetXInputLoader(&FakeXInput_Loader);
    DInput_SetCreator(&FakeDInput_Create);
    Function_FreeAll();
    Gamepad_RegisterFunctions();
    GamepadMapping_FreeAll();
    TakeGamepadEvents();
}

void GamepadBackendTest::TearDown()
{
    Gamepad_Shutdown();
    // Counted after the shutdown, so an interface the back end still holds by then fails the test.
    EXPECT_EQ(FakeDInput_LiveInterfaces(), 0);
    TakeGamepadEvents();
    GamepadMapping_FreeAll();
    Function_FreeAll();
    CommandLine_Reset();
    Gamepad_SetXInputLoader(nullptr);
    DInput_SetCreator(nullptr);
}

void GamepadBackendTest::Start(const char* commandLine)
{
    if (commandLine != nullptr) Runner_ParseCommandLine(commandLine);
    Gamepad_CreateDeviceSlots();
    Gamepad_Init();
}

double GamepadBackendTest::Call(const char* name, std::initializer_list<double> args)
{
    std::vector<builtin_test::Value> values;
    for (double d : args) values.push_back(builtin_test::Num(d));
    builtin_test::Value result = builtin_test::CallBuiltin(name, values);
    // -12345 marks a result that is not a number, so a wrong kind can't pass for a 0.
    return result.value.Kind() == KIND_NUMBER ? result.value.real : -12345.0;
}

std::string GamepadBackendTest::CallText(const char* name, std::initializer_list<double> args)
{
    std::vector<builtin_test::Value> values;
    for (double d : args) values.push_back(builtin_test::Num(d));
    return builtin_test::CallBuiltin(name, values).Text();
}
