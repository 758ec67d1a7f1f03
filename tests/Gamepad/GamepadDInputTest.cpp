// The DirectInput back end through its seam: enumeration, GUIDs, raw and mapped layouts, hats, loss and pad reuse.
#include "GamepadBackendTest.h"

#include "Files/IO/CGamepad.h"
#include "Files/IO/GamepadMapping.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/InputDevices.h"
#include "Harness/ConsoleCapture.h"

#include <string>
#include <vector>

namespace {

// DirectInput pads begin at slot 4, so the tests' first device is read with index 4. Tests tell
// devices apart by their numbers of buttons.
class DInputTest : public GamepadBackendTest {
protected:
    // A device of buttons, the X and Y axes and povs.
    static FakeDInputDevice& Pad(uint32_t id, int32_t buttons, int32_t povs = 0)
    {
        // The reference is to the fake's own device, so a test can go on changing its state after
        // Start.
        FakeDInputDevice& device = FakeDInput_Device(id);
        FakeDInput_AddButtons(device, buttons);
        FakeDInput_AddAxes(device, {GUID_XAxis, GUID_YAxis});
        FakeDInput_AddPovs(device, povs);
        return device;
    }
    static FakeDInputDevice& Fake(uint32_t id) { return FakeDInput_Device(id); }
};

// Directions are in hundredths of a degree, clockwise from up, and the mask has 1 for up, 2 for
// right, 4 for down and 8 for left. Each of the eight sectors is 4500 wide: 2249 is still up, 2250
// is already up and right (1 + 2 = 3), and 35000 wraps round to up. A hat is centred if the low
// word is 0xFFFF, whatever the high word holds.
TEST_F(DInputTest, HatsReadAsDirectionMasksWithoutAMapping)
{
    Pad(1, 4, 2);
    Start();
    EXPECT_EQ(DInput_DeviceCount(), 1);
    struct Row {
        DWORD pov;
        int32_t mask;
    };
    const Row rows[] = {{0xFFFFFFFF, 0}, {0x0000FFFF, 0}, {0, 1},      {2249, 1},  {2250, 3}, {9000, 2},
                        {13500, 6},      {18000, 4},      {22500, 12}, {27000, 8}, {31500, 9}, {35000, 1}};
    for (const Row& row : rows) {
        // Only the second hat moves, so the check on hat 0 after the loop shows that the two are
        // not mixed up.
        Fake(1).state.rgdwPOV[1] = row.pov;
        Gamepad_Update();
        EXPECT_EQ(Call("gamepad_hat_value", {4, 1}), row.mask) << row.pov;
    }
    EXPECT_EQ(Call("gamepad_hat_count", {4}), 2);
    EXPECT_EQ(Call("gamepad_hat_value", {4, 0}), 0);
    EXPECT_EQ(TakeGamepadEvents(), std::vector<std::string>{"gamepad discovered 4"});
}

// Objects are numbered by the place of their field in the state record, not by the order of
// enumeration. The sliders and Rz are listed first here, yet X is axis 0, Y is 1 and Rz is 2.
TEST_F(DInputTest, RawLayoutNumbersObjectsByTheirOffsets)
{
    FakeDInputDevice& device = Fake(1);
    FakeDInput_AddAxes(device, {GUID_Slider, GUID_RzAxis, GUID_XAxis, GUID_YAxis, GUID_Slider});
    FakeDInput_AddButtons(device, 3);
    // An axis without a field of the record is ignored.
    device.objects.push_back({DIDFT_ABSAXIS, GUID_Key});
    // Raw axis values run from -1000 to 1000 and are read as -1 to 1, so -500 gives -0.5 and 250
    // gives 0.25.
    device.state.lX = 1000;
    device.state.lY = -500;
    device.state.lRz = 250;
    device.state.rglSlider[0] = -1000;
    device.state.rgbButtons[2] = 0x80;
    Start();
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_axis_count", {4}), 5);
    EXPECT_EQ(Call("gamepad_button_count", {4}), 3);
    // X, Y, Rz, then the sliders: sliders sit past the other axes' fields but read nothing here.
    EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {4, 0})), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {4, 1})), -0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {4, 2})), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {4, 3})), -1.0f);
    EXPECT_EQ(Call("gamepad_button_check", {4, 2}), 1);
    // Without a mapping the named constants fall back on raw inputs: 32771 is two past 32769, the
    // first button, and so reads raw button 2. In the same way 32786, the left stick's vertical
    // axis, reads raw axis 1.
    EXPECT_EQ(Call("gamepad_button_check", {4, 32771}), 1);
    EXPECT_EQ(Call("gamepad_axis_value", {4, 32786}), -0.5);
    EXPECT_EQ(CallText("gamepad_get_description", {4}), "Fake Product");
    EXPECT_EQ(CallText("gamepad_get_mapping", {4}), "no mapping");
    EXPECT_EQ(CallText("gamepad_get_mapping", {-1}), "device index out of range");
}

// A mapped pad has 28 fixed buttons and 4 fixed axes, followed by the raw inputs that the mapping
// doesn't name, in raw order.
TEST_F(DInputTest, AMappingGivesTwentyEightButtonsThenTheUnusedRawOnes)
{
    const char* line = "03000000341200000100000000000000,Mapped Pad,a:b1,b:b0,x:b3,y:b2,start:b5,leftx:a0,lefty:a1,"
                       "dpup:h0.1,dpleft:h0.8,lefttrigger:a2,platform:Windows";
    builtin_test::CallBuiltin("gamepad_add_hardware_mapping_from_string", {builtin_test::Str(line)});
    FakeDInputDevice& device = Pad(1, 8, 1);
    // With X and Y from Pad, the raw axes are X 0, Y 1, Z 2 and Rx 3, so lefttrigger:a2 reads lZ.
    FakeDInput_AddAxes(device, {GUID_ZAxis, GUID_RxAxis});
    device.state.rgbButtons[1] = 0x80;
    device.state.rgbButtons[6] = 0x80;
    device.state.lY = 1000;
    device.state.lRx = -300;
    device.state.lZ = 1000;
    // 31500 is up and left, mask 9 = 1 + 8, so it presses both dpup (h0.1) and dpleft (h0.8).
    device.state.rgdwPOV[0] = 31500;
    Start();
    Gamepad_Update();
    EXPECT_EQ(CallText("gamepad_get_guid", {4}), "03000000341200000100000000000000");
    EXPECT_EQ(CallText("gamepad_get_description", {4}), "Mapped Pad");
    // Raw buttons 4, 6, 7 are not in the mapping; raw axis 3 (Rx) neither.
    EXPECT_EQ(Call("gamepad_button_count", {4}), 28 + 3);
    EXPECT_EQ(Call("gamepad_axis_count", {4}), 4 + 1);
    // The hat is used by the mapping for the direction buttons and no longer counts as a hat.
    EXPECT_EQ(Call("gamepad_hat_count", {4}), 0);
    // The mapping swaps the first two buttons: "a" reads raw button 1, which is down, and "b"
    // reads raw button 0, which is up.
    EXPECT_EQ(Call("gamepad_button_check", {4, 32769}), 1);
    EXPECT_EQ(Call("gamepad_button_check", {4, 32770}), 0);
    EXPECT_EQ(Call("gamepad_button_check", {4, 32781}), 1);
    EXPECT_EQ(Call("gamepad_button_check", {4, 32783}), 1);
    EXPECT_EQ(Call("gamepad_button_value", {4, 32775}), 1);
    EXPECT_EQ(Call("gamepad_axis_value", {4, 32786}), 1);
    // The unused raw buttons 4, 6 and 7 become 28, 29 and 30.
    EXPECT_EQ(Call("gamepad_button_check", {4, 29}), 1);  // raw button 6
    EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {4, 4})), -0.3f);
    EXPECT_EQ(CallText("gamepad_get_mapping", {4}).rfind("03000000341200000100000000000000,Mapped Pad,platform:Windows,a:b1,", 0),
              0u);

    // A pad's own mapping replaces the database's for that pad; removing it leaves the raw layout.
    builtin_test::CallBuiltin("gamepad_test_mapping", {builtin_test::Num(4), builtin_test::Str("0300,Own,a:b6")});
    Gamepad_Update();
    EXPECT_EQ(CallText("gamepad_get_mapping", {4}), "0300,Own,platform:Windows,a:b6,");
    // The pad's own mapping names only raw button 6, so the other seven of the eight follow the
    // fixed 28.
    EXPECT_EQ(Call("gamepad_button_count", {4}), 28 + 7);
    // The test mapping belongs to the pad alone; the head of the database is still the record
    // added at the start.
    EXPECT_EQ(GamepadMapping_Head()->name, "Mapped Pad");
    Call("gamepad_remove_mapping", {4});
    Gamepad_Update();
    // The raw layout is back rather than the database's mapping, although that record still
    // matches this device's GUID. All 8 buttons and the hat can be seen again.
    EXPECT_EQ(Call("gamepad_button_count", {4}), 8);
    EXPECT_EQ(Call("gamepad_hat_count", {4}), 1);
}

// A device whose state repeats leaves its steady pad alone; a mapping given or removed between two
// such frames, and a change of any input the device reads, reach the pad on the next frame.
TEST_F(DInputTest, ARepeatedStateFollowsANewMappingAndEveryReadInput)
{
    const char* line = "03000000341200000100000000000000,Mapped Pad,a:b0,b:b1,leftx:a0,dpup:h0.1,platform:Windows";
    builtin_test::CallBuiltin("gamepad_add_hardware_mapping_from_string", {builtin_test::Str(line)});
    FakeDInputDevice& device = Pad(1, 4, 1);
    device.state.rgbButtons[0] = 0x80;
    Start();
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check_pressed", {4, 32769}), 1);
    // The device state is the same as in the frame before, but the pad must still be updated once
    // more, or "pressed" would stay set for a button that is merely held.
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check_pressed", {4, 32769}), 0);
    EXPECT_EQ(Call("gamepad_button_check", {4, 32769}), 1);
    Gamepad_Update();

    // The pad's own mapping reads "a" from button 1, which is up.
    builtin_test::CallBuiltin("gamepad_test_mapping", {builtin_test::Num(4), builtin_test::Str("0300,Own,a:b1,b:b0")});
    // Nothing changed on the device since the last frame, only the mapping. "a" now reads the
    // raised button 1 and is released, while "b" takes over the held button 0.
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check_released", {4, 32769}), 1);
    EXPECT_EQ(Call("gamepad_button_check", {4, 32770}), 1);
    Gamepad_Update();
    Call("gamepad_remove_mapping", {4});
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_count", {4}), 4);
    EXPECT_EQ(Call("gamepad_button_check", {4, 0}), 1);
    Gamepad_Update();

    // Each input the device reads, changed alone while the pad is steady, is seen.
    struct Row {
        const char* input;
        void (*change)(DIJOYSTATE2&);
        void (*check)();
    };
    const Row rows[] = {
        {"last button", [](DIJOYSTATE2& s) { s.rgbButtons[3] = 0x80; },
         [] { EXPECT_EQ(Call("gamepad_button_check", {4, 3}), 1); }},
        {"first axis", [](DIJOYSTATE2& s) { s.lX = -1000; },
         [] { EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {4, 0})), -1.0f); }},
        {"last axis", [](DIJOYSTATE2& s) { s.lY = 500; },
         [] { EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {4, 1})), 0.5f); }},
        {"hat", [](DIJOYSTATE2& s) { s.rgdwPOV[0] = 9000; }, [] { EXPECT_EQ(Call("gamepad_hat_value", {4, 0}), 2); }},
    };
    // The changes add up on the one device. Each is checked on the frame that brings it and again
    // after a repeated state, so a skipped update must not lose the value.
    for (const Row& row : rows) {
        row.change(device.state);
        Gamepad_Update();
        row.check();
        Gamepad_Update();
        row.check();
    }
}

// Ten devices are enumerated and only 8 and 10 are kept. The last enumerated comes first, so
// device 10 takes slot 4 and device 8 takes slot 5.
TEST_F(DInputTest, XInputDevicesAndOthersAreLeftOut)
{
    // The vendor id is in the low word and the product id in the high word.
    Pad(1, 2).vidpid = 0x0531 | (0x1111u << 16);
    // Left out for its path: "ig_" in a device path is the usual sign of a device that XInput also
    // serves.
    Pad(2, 2).path = L"\\\\?\\hid#vid_045e&pid_028e&ig_00#0";
    Pad(3, 2).vidpid = 0x045e | (0x028eu << 16);
    Pad(4, 2).vidpid = 0x045e | (0x02d1u << 16);
    Pad(5, 2).devType = 4;
    Pad(6, 2).product = FakeDInput_PidVid(0x057e, 0x200e);
    // Devices 7 and 8 have the same product, and the number of buttons decides: with 22 the device
    // is left out, with 21 it stays.
    FakeDInputDevice& limited = Pad(7, 22);
    limited.product = FakeDInput_PidVid(0x057e, 0x2009);
    Pad(8, 21).product = FakeDInput_PidVid(0x057e, 0x2009);
    // A device that refuses the data format can't be read, so it gets no pad.
    Pad(9, 2).setDataFormatFails = true;
    // A known controller of another kind stays.
    Pad(10, 2).vidpid = 0x0079 | (0x181au << 16);
    Start();
    EXPECT_EQ(DInput_DeviceCount(), 2);
    EXPECT_EQ(CallText("gamepad_get_guid", {4}), "03000000341200000a00000000000000");
    EXPECT_EQ(CallText("gamepad_get_guid", {5}), "030000007e0500000920000000000000");
    EXPECT_EQ(CallText("gamepad_get_guid", {6}), "none");
}

// The vendor and product ids are written low byte first: 0x0f30 becomes 300f and 0x010a becomes
// 0a01. A product GUID of another form is written out whole, with its first three fields low byte
// first (0x11223344 becomes 44332211) and its last eight bytes in order.
TEST_F(DInputTest, MappingGuidsComeFromTheProductGuid)
{
    struct Row {
        GUID product;
        DWORD vidpid;  // vendor id in the low word, product id in the high word
        bool idsFail;
        const char* guid;
    };
    GUID other = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID box = FakeDInput_PidVid(0x0f30, 0x010a);
    const Row rows[] = {
        {box, 0x00011234, false, "03000000300f00000a01000000000000"},
        // A product id of 0 read from the device marks the GUID.
        {box, 0x00001234, false, "05000000300f00000a01000000000000"},
        // Unreadable ids make USB id 0, which the known-controller table gives an XInput kind: skipped.
        {box, 0x00011234, true, "none"},
        {other, 0x00011234, false, "44332211665588770102030405060708"},
    };
    for (const Row& row : rows) {
        // Every row needs a fresh start: the reset drops the device of the row before, and the
        // shutdown at the end of the loop lets Start run again.
        FakeDInput_Reset();
        FakeDInputDevice& device = Pad(1, 2);
        device.product = row.product;
        device.vidpid = row.vidpid;
        device.vidpidFails = row.idsFail;
        Start();
        EXPECT_EQ(CallText("gamepad_get_guid", {4}), row.guid);
        Gamepad_Shutdown();
    }
}

// A pad outlives its device: losing it empties the slot, a rescan without the device frees it, and
// the next new device takes it, while the other pad keeps its slot.
TEST_F(DInputTest, ALostDeviceGivesItsPadToTheNextNewDevice)
{
    // The list holds the last enumerated device first: it takes pad 0 (slot 4).
    Pad(1, 2);
    Pad(2, 3);
    Start();
    Gamepad_Update();
    EXPECT_EQ(TakeGamepadEvents(), (std::vector<std::string>{"gamepad discovered 4", "gamepad discovered 5"}));
    EXPECT_EQ(Call("gamepad_button_count", {4}), 3);
    ConsoleCapture release(&ReleaseConsole);
    Fake(2).stateResult = DIERR_UNPLUGGED;
    Gamepad_Update();
    // The second frame with the same failure must not report the loss again; exactly one event is
    // expected.
    Gamepad_Update();
    EXPECT_EQ(TakeGamepadEvents(), std::vector<std::string>{"gamepad lost 4"});
    // The number is the failed call's result in hexadecimal, here DIERR_UNPLUGGED.
    EXPECT_NE(release.Text().find("Lost device -> Pad 2 - 80040209\n"), std::string::npos) << release.Text();
    EXPECT_EQ(Call("gamepad_button_count", {4}), 0);

    FakeDInput_Remove(2);
    Gamepad_Rescan();
    EXPECT_EQ(DInput_DeviceCount(), 1);
    EXPECT_EQ(CallText("gamepad_get_description", {4}), "");
    // Device 3 gets the freed slot 4 rather than the next unused slot 6, and device 1 stays in
    // slot 5 without a second "discovered" event.
    Pad(3, 5);
    Gamepad_Rescan();
    Gamepad_Update();
    EXPECT_EQ(TakeGamepadEvents(), std::vector<std::string>{"gamepad discovered 4"});
    EXPECT_EQ(Call("gamepad_button_count", {4}), 5);
    EXPECT_EQ(Call("gamepad_button_count", {5}), 2);
    // A known device keeps its pad across rescans.
    Gamepad_Rescan();
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_count", {4}), 5);
    EXPECT_EQ(Call("gamepad_button_count", {5}), 2);
    EXPECT_EQ(DInput_DeviceCount(), 2);
}

// Two failures to acquire are told apart: if another application has priority, the pad stays and
// holds its last state, but if the input is lost, the pad is lost once the retries run out.
TEST_F(DInputTest, AcquireRetriesAreBoundedAndOtherAppsKeepTheLastState)
{
    FakeDInputDevice& device = Pad(1, 2);
    device.state.rgbButtons[0] = 0x80;
    Start();
    Gamepad_Update();
    TakeGamepadEvents();
    Fake(1).pollResult = DIERR_NOTACQUIRED;
    Fake(1).acquireResult = DIERR_OTHERAPPHASPRIO;
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_check", {4, 0}), 1);
    EXPECT_TRUE(TakeGamepadEvents().empty());

    Fake(1).acquireResult = DIERR_INPUTLOST;
    // Earlier frames have called Acquire as well, so the count starts again here to cover a single
    // update: 8 attempts, then the loss.
    Fake(1).acquireCalls = 0;
    {
        ConsoleCapture release(&ReleaseConsole);
        Gamepad_Update();
    }
    EXPECT_EQ(Fake(1).acquireCalls, 8);
    EXPECT_EQ(TakeGamepadEvents(), std::vector<std::string>{"gamepad lost 4"});
    // The same device comes back in its old slot on the next update, with no rescan.
    Fake(1).acquireResult = DI_OK;
    Gamepad_Update();
    EXPECT_EQ(TakeGamepadEvents(), std::vector<std::string>{"gamepad discovered 4"});
}

// The state record has room for 128 buttons, two sliders and four hats. Of 130 buttons 128 remain,
// of three sliders and X three axes remain, and of five hats four remain.
TEST_F(DInputTest, ObjectsPastTheStateRecordAreIgnored)
{
    FakeDInputDevice& device = Fake(1);
    FakeDInput_AddButtons(device, 130);
    FakeDInput_AddAxes(device, {GUID_Slider, GUID_Slider, GUID_Slider, GUID_XAxis});
    FakeDInput_AddPovs(device, 5);
    // The last button that fits is set to 1 rather than 0x80, and must still read as down.
    device.state.rgbButtons[127] = 1;
    device.state.rgdwPOV[3] = 18000;
    Start();
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_count", {4}), 128);
    EXPECT_EQ(Call("gamepad_axis_count", {4}), 3);
    EXPECT_EQ(Call("gamepad_hat_count", {4}), 4);
    EXPECT_EQ(Call("gamepad_button_check", {4, 127}), 1);
    EXPECT_EQ(Call("gamepad_hat_value", {4, 3}), 4);
    // At 256 objects the enumeration stops.
    FakeDInput_AddButtons(Fake(2), 300);
    Gamepad_Rescan();
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_count", {5}), 128);
}

// Twelve slots less the first four leave eight pads for DirectInput. The ninth and tenth devices
// are still counted as devices but have no pad, so they raise no event.
TEST_F(DInputTest, DevicesBeyondTheFreePadsGetNone)
{
    for (uint32_t id = 1; id <= 9; ++id) Pad(id, 1);
    Start();
    EXPECT_EQ(DInput_DeviceCount(), 9);
    Gamepad_Update();
    EXPECT_EQ(TakeGamepadEvents().size(), 8u);
    Pad(10, 1);
    Gamepad_Rescan();
    Gamepad_Update();
    EXPECT_EQ(DInput_DeviceCount(), 10);
    EXPECT_TRUE(TakeGamepadEvents().empty());
}

// Whether creating DirectInput or enumerating its devices fails, the twelve slots remain, and
// updates and rescans must run without any device.
TEST_F(DInputTest, FailuresLeaveTheSlotsUnconnected)
{
    struct Row {
        HRESULT create;
        HRESULT enumerate;
    };
    const Row rows[] = {{E_FAIL, DI_OK}, {DI_OK, DIERR_INVALIDPARAM}};
    for (const Row& row : rows) {
        FakeDInput_Reset();
        Pad(1, 2);
        g_FakeDInputCreateResult = row.create;
        g_FakeDInputEnumResult = row.enumerate;
        Start();
        EXPECT_EQ(Call("gamepad_get_device_count", {}), 12);
        EXPECT_EQ(DInput_DeviceCount(), 0);
        Gamepad_Update();
        Gamepad_Rescan();
        EXPECT_EQ(Call("gamepad_is_connected", {4}), 0);
        Gamepad_Shutdown();
        // Checked in each row, before the next row resets the fakes; TearDown's check comes only
        // after the last one.
        EXPECT_EQ(FakeDInput_LiveInterfaces(), 0);
    }
}

}  // namespace
