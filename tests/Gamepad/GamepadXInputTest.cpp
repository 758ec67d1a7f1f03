// The XInput back end through its seam: scans, the per-frame poll, vibration, events, the built-ins on XInput pads.
#include "GamepadBackendTest.h"

#include "Files/IO/CGamepad.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/GamepadXInput.h"
#include "Files/IO/InputDevices.h"
#include "Harness/ConsoleCapture.h"

#include <string>
#include <vector>

namespace {

using XInputTest = GamepadBackendTest;

// Runs the real loaders rather than the fakes, to prove that the libraries can be found and their
// entry points resolved on the machine running the tests.
TEST_F(XInputTest, ThePlatformLibrariesLoad)
{
    // Starts with null entries, so a pointer found afterwards can only have been filled in by the
    // loader.
    XInputCalls calls = {};
    EXPECT_TRUE(XInput_LoadSystemLibrary(&calls));
    EXPECT_NE(calls.getState, nullptr);
    EXPECT_NE(calls.enable, nullptr);
    IDirectInput8W* input = nullptr;
    ASSERT_EQ(DInput_CreateSystem(&input), DI_OK);
    ASSERT_NE(input, nullptr);
    // The created interface is a COM object owned by the caller, so the test releases it. The
    // assertions above end the test first if there is no object.
    input->Release();
}

TEST_F(XInputTest, TheBackEndsStartOnThePlatformLibraries)
{
    // Wine's libraries load but report no pads and no game controllers.
    Gamepad_SetXInputLoader(&XInput_LoadSystemLibrary);
    // Both replacements are installed before Start, which brings up the back ends through
    // whichever loader and creator are set by then.
    DInput_SetCreator(&DInput_CreateSystem);
    Start();
    EXPECT_EQ(Call("gamepad_is_supported", {}), 1);
    EXPECT_EQ(Call("gamepad_get_device_count", {}), 12);
    Gamepad_Update();
    Gamepad_Rescan();
    // The twelve slots are four for XInput followed by eight for DirectInput; they exist whether
    // or not a pad fills them.
    for (double slot = 0; slot < 12; ++slot) EXPECT_EQ(Call("gamepad_is_connected", {slot}), 0);
    EXPECT_TRUE(TakeGamepadEvents().empty());
}

TEST_F(XInputTest, SlotsAreCreatedWithAScanAndDescriptionsBySubtype)
{
    g_FakeXInput[0].plugged = true;
    g_FakeXInput[2].plugged = true;
    g_FakeXInput[2].subtype = 7;
    Start();
    EXPECT_EQ(Call("gamepad_get_device_count", {}), 12);
    EXPECT_EQ(Call("gamepad_is_supported", {}), 1);
    // No rescan is called here: starting up already looks for pads and posts an event for each one
    // found, in slot order.
    EXPECT_EQ(TakeGamepadEvents(), (std::vector<std::string>{"gamepad discovered 0", "gamepad discovered 2"}));
    EXPECT_EQ(CallText("gamepad_get_description", {0}), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(CallText("gamepad_get_description", {2}), "XInput GUITAR");
    EXPECT_EQ(CallText("gamepad_get_description", {12}), "");
    EXPECT_EQ(Call("gamepad_is_connected", {1}), 0);
    EXPECT_EQ(CallText("gamepad_get_guid", {0}), "none");
    // Two different texts come back: an XInput pad has no GUID and says none, while a slot outside
    // the table reports its index.
    EXPECT_EQ(CallText("gamepad_get_guid", {99}), "device index out of range");

    struct Row {
        BYTE subtype;
        const char* text;
    };
    // Several subtypes can share a text, as 7 and 11 both give GUITAR, and an unlisted one such as
    // 42 falls back to the generic name.
    const Row rows[] = {{2, "XInput WHEEL"}, {19, "XInput ARCADE PAD"}, {11, "XInput GUITAR"}, {42, "XInput device"}};
    for (const Row& row : rows) {
        // Each row first lets a scan see slot 1 empty, so the pad comes up as newly connected with
        // the subtype of that row.
        g_FakeXInput[1].plugged = false;
        Gamepad_Rescan();
        g_FakeXInput[1].plugged = true;
        g_FakeXInput[1].subtype = row.subtype;
        Gamepad_Rescan();
        EXPECT_EQ(CallText("gamepad_get_description", {1}), row.text);
    }
}

TEST_F(XInputTest, PollReadsTriggersSticksAndButtonsInTheRawLayout)
{
    g_FakeXInput[0].plugged = true;
    Start();
    XINPUT_GAMEPAD& pad = g_FakeXInput[0].pad;
    pad.bLeftTrigger = 255;
    // 127 is the largest trigger byte below half: 127 / 255 is about 0.498, just under the default
    // threshold of 0.5.
    pad.bRightTrigger = 127;
    pad.sThumbLX = -32768;
    pad.sThumbLY = -32768;
    pad.sThumbRX = 32767;
    pad.wButtons = XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT;
    Gamepad_Update();
    // Reads the pad below the script layer, where triggers are buttons 10 and 11 and the sticks
    // are axes 0 to 3 with up as positive.
    CGamepad* raw = Gamepad_Get(0);
    EXPECT_FLOAT_EQ(raw->GetButtonValue(10), 1.0f);
    EXPECT_NEAR(raw->GetButtonValue(11), 127.0 / 255.0, 1e-6);
    EXPECT_FLOAT_EQ(raw->GetAxisValue(0), -1.0f);
    EXPECT_FLOAT_EQ(raw->GetAxisValue(2), 1.0f);
    // A centred stick is not exactly zero. The range -32768 to 32767 has no middle value, so
    // spreading it evenly over -1 to 1 puts 0 at 1 / 65535, about 0.000015.
    EXPECT_GT(raw->GetAxisValue(3), 0.0f);
    EXPECT_LT(raw->GetAxisValue(3), 1e-4f);

    // Code 32775 translates to raw button 10, the left trigger at 1.0. Code 32776 reads the right
    // trigger, which is below the threshold, and 32799 has no button in this slot.
    EXPECT_EQ(Call("gamepad_button_check", {0, 32775}), 1);
    EXPECT_EQ(Call("gamepad_button_check", {0, 32776}), 0);
    EXPECT_EQ(Call("gamepad_button_check", {0, 32799}), 0);
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32769}), 1);
    EXPECT_EQ(Call("gamepad_button_check", {0, 32783}), 1);
    EXPECT_EQ(Call("gamepad_button_check", {0, 32784}), 0);
    // The left stick pushed down reads positive through the script code.
    EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {0, 32786})), 1.0f);
    // This code has no stick axis of its own in slots 0 to 3 and translates to axis 0, which holds
    // the left stick at -1.
    EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {0, 32790})), -1.0f);
    EXPECT_EQ(Call("gamepad_button_count", {0}), 16);
    EXPECT_EQ(Call("gamepad_axis_count", {0}), 4);
    EXPECT_EQ(Call("gamepad_button_value", {0, 32775}), 1);

    // Only the buttons change. The next poll moves the press into the previous state, which turns
    // it into a release.
    pad.wButtons = 0;
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check_released", {0, 32769}), 1);
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32769}), 0);
}

// Frames whose state repeats leave a steady pad alone; everything that changes the pad or its
// state in between must still reach it on the next frame.
TEST_F(XInputTest, ARepeatedStateSettlesEdgesAndAChangedPadIsWrittenAgain)
{
    g_FakeXInput[0].plugged = true;
    Start();
    g_FakeXInput[0].pad.wButtons = XINPUT_GAMEPAD_A;
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32769}), 1);
    // The same state again: the press is no longer new.
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32769}), 0);
    EXPECT_EQ(Call("gamepad_button_check", {0, 32769}), 1);
    // Previous and current state agree by now, so skipping the write must give the same answers as
    // making it.
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check", {0, 32769}), 1);

    // Unplugged for one frame (the pad is zeroed), then back with the state it had before.
    g_FakeXInput[0].plugged = false;
    // The poll itself notices that the pad has gone and zeroes it, without a scan.
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check", {0, 32769}), 0);
    g_FakeXInput[0].plugged = true;
    // The poll does not look for new pads, so a scan must reconnect this one before it can be read
    // again.
    Gamepad_ScanXInput();
    Gamepad_Update();
    // The zeroed pad sees the held button as a new press. Had the state been skipped as a repeat,
    // the button would still read as up.
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32769}), 1);

    // Pads made anew (a restart) get the repeated state although their predecessors had it.
    Gamepad_CreateSlots(0);
    // No scan is called after the slots are made, because making them already looks for pads.
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check", {0, 32769}), 1);
}

TEST_F(XInputTest, AnInactiveMainWindowKeepsTheLastPoll)
{
    g_FakeXInput[0].plugged = true;
    Start();
    g_FakeXInput[0].pad.wButtons = XINPUT_GAMEPAD_B;
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32770}), 1);

    HWND other = CreateWindowW(L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetActiveWindow(other);
    ASSERT_EQ(GetActiveWindow(), other);
    // What the window procedure does with the main window's WM_ACTIVATE.
    Gamepad_OnActivationChanged();
    g_FakeXInput[0].pad.wButtons = 0;
    // Remembers how often vibration was sent, to show below that the skipped frames send none
    // either.
    const int32_t sent = g_FakeXInput[0].setStateCalls;
    Gamepad_Update();
    Gamepad_Update();
    // Neither value nor edge moves while the poll is skipped, so the press still reads as new
    // after two frames, although the device now reports the button as up.
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32770}), 1);
    EXPECT_EQ(g_FakeXInput[0].setStateCalls, sent);
    DestroyWindow(other);
    // Has the window state checked again once the other window is gone; polling resumes from
    // there.
    Gamepad_OnActivationChanged();
    Gamepad_Update();
    // The first poll after the pause compares with the state kept from before it, so the change
    // made meanwhile arrives as a release.
    EXPECT_EQ(Call("gamepad_button_check_released", {0, 32770}), 1);
}

TEST_F(XInputTest, VibrationIsResentEveryFrame)
{
    g_FakeXInput[1].plugged = true;
    Start();
    // Only stores the speeds. The count below equals the frame number, so this call sends nothing
    // itself and each update sends once, even with unchanged speeds.
    EXPECT_EQ(Call("gamepad_set_vibration", {1, 0.5, 2.0}), 0);
    for (int frame = 1; frame <= 3; ++frame) {
        Gamepad_Update();
        EXPECT_EQ(g_FakeXInput[1].setStateCalls, frame);
        // 0.5 * 65535 is 32767.5 and is cut to 32767. The other motor was given 2.0, which is
        // limited to 1 and so reads 65535.
        EXPECT_EQ(g_FakeXInput[1].lastVibration.wLeftMotorSpeed, 32767);
        EXPECT_EQ(g_FakeXInput[1].lastVibration.wRightMotorSpeed, 65535);
    }
    // NaN stops the motor instead of converting an undefined speed.
    builtin_test::CallBuiltin("gamepad_set_vibration",
                              {builtin_test::Num(1), builtin_test::Num(std::nan("")), builtin_test::Num(0)});
    Gamepad_Update();
    EXPECT_EQ(g_FakeXInput[1].lastVibration.wLeftMotorSpeed, 0);
}

TEST_F(XInputTest, PlugAndUnplugPostOneEventEach)
{
    Start();
    EXPECT_TRUE(TakeGamepadEvents().empty());
    g_FakeXInput[3].plugged = true;
    // A pad is noticed only at a device change, not by the poll.
    Gamepad_Update();
    EXPECT_TRUE(TakeGamepadEvents().empty());
    Gamepad_Rescan();
    // The second scan finds the pad already connected and posts no further event.
    Gamepad_Rescan();
    EXPECT_EQ(TakeGamepadEvents(), std::vector<std::string>{"gamepad discovered 3"});
    g_FakeXInput[3].pad.wButtons = XINPUT_GAMEPAD_X;
    Gamepad_Update();
    g_FakeXInput[3].plugged = false;
    // The poll finds the loss and posts the event; the poll and the scan after it add nothing.
    Gamepad_Update();
    Gamepad_Update();
    Gamepad_Rescan();
    EXPECT_EQ(TakeGamepadEvents(), std::vector<std::string>{"gamepad lost 3"});
    EXPECT_EQ(CallText("gamepad_get_description", {3}), "");
    EXPECT_EQ(Call("gamepad_button_count", {3}), 0);
    EXPECT_EQ(Gamepad_Get(3)->GetButtonValue(14), 0.0f);
    // A restart announces the pads that are still there.
    g_FakeXInput[0].plugged = true;
    Gamepad_Rescan();
    // Throws away the discovery event of the scan, so the event checked below comes from the
    // announcement. The lost pad in slot 3 is not announced.
    TakeGamepadEvents();
    Gamepad_AnnounceConnected();
    EXPECT_EQ(TakeGamepadEvents(), std::vector<std::string>{"gamepad discovered 0"});
}

TEST_F(XInputTest, WithoutTheLibraryTheBuiltInsWarnOnceAndDirectInputSlotsRemain)
{
    Gamepad_SetXInputLoader(&FakeXInput_MissingLoader);
    g_FakeXInput[0].plugged = true;
    // Capturing starts before Start so that the warning is caught. The exact comparison at the end
    // also shows that it was printed once, despite the rescan, the poll and the queries in
    // between.
    ConsoleCapture errors(&ErrorConsole);
    Start();
    Gamepad_Rescan();
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_is_supported", {}), 0);
    // The slot count stays at twelve, as the DirectInput slots keep their places even when XInput
    // is unsupported.
    EXPECT_EQ(Call("gamepad_get_device_count", {}), 12);
    EXPECT_EQ(Call("gamepad_is_connected", {0}), 0);
    EXPECT_EQ(Call("gamepad_button_check", {0, 32769}), 0);
    EXPECT_EQ(Call("gamepad_axis_value", {0, 32785}), 0);
    EXPECT_EQ(Call("gamepad_button_count", {0}), 0);
    EXPECT_EQ(errors.Text(), "!!!!! xinput1_3.dll not found. Gamepad support disabled");
}

TEST_F(XInputTest, WithoutDirectInputThereAreFourSlots)
{
    g_FakeXInput[0].plugged = true;
    // Offers a DirectInput device that would be usable, so the zero counts below come from the
    // command line switch and not from an empty system.
    FakeDInput_AddButtons(FakeDInput_Device(1), 4);
    Start("run.exe -nodirectinput");
    EXPECT_EQ(Call("gamepad_get_device_count", {}), 4);
    EXPECT_EQ(Call("gamepad_is_connected", {0}), 1);
    Gamepad_Update();
    Gamepad_Rescan();
    EXPECT_EQ(DInput_DeviceCount(), 0);
    EXPECT_EQ(g_FakeDInput[0].live, 0);
    // No slot holds the eight pads made with the window; the shutdown frees them all the same.
    EXPECT_EQ(DInput_PadCount(), 8);
    // The eight pads cannot be reached through the slot table, so the shutdown must free them
    // through the DirectInput side's own list.
    Gamepad_Shutdown();
    EXPECT_EQ(DInput_PadCount(), 0);
}

TEST_F(XInputTest, SettingsBuiltInsCheckTheirRangeAndSlots)
{
    g_FakeXInput[0].plugged = true;
    Start();
    EXPECT_EQ(Call("gamepad_get_button_threshold", {0}), 0.5);
    // The upper end of the range, 1.0, is accepted. These values are exact in binary, so they can
    // be compared without a tolerance.
    EXPECT_EQ(Call("gamepad_set_axis_deadzone", {0, 1.0}), 0);
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {0}), 1.0);
    EXPECT_EQ(Call("gamepad_set_button_threshold", {0, 0.25}), 0);
    EXPECT_EQ(Call("gamepad_get_button_threshold", {0}), 0.25);
    // A slot outside the table is ignored by the setters and reads as 0 from the getters.
    EXPECT_EQ(Call("gamepad_set_axis_deadzone", {-1, 0.5}), 0);
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {42}), 0);
    EXPECT_EQ(Call("gamepad_button_check", {-1, 32769}), 0);
    // XInput pads have no hats; their direction pad arrives as buttons.
    EXPECT_EQ(Call("gamepad_hat_value", {0, 0}), 0);
    EXPECT_EQ(Call("gamepad_hat_count", {0}), 0);
    EXPECT_EQ(Call("gamepad_set_colour", {0, 0xFF00FF}), 0);
    EXPECT_EQ(Call("gamepad_set_color", {99, 0xFF00FF}), 0);
}

}  // namespace
