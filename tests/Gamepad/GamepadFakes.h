// Fake XInput, DirectInput and multimedia joystick calls behind the back ends' seams, set by the gamepad tests.
#pragma once

#include "Files/IO/GamepadDInput.h"
#include "Files/IO/GamepadJoystick.h"
#include "Files/IO/GamepadXInput.h"

#include <cstdint>
#include <string>
#include <vector>

// XInput: four users, each plugged or not, with its state, subtype and the vibration last sent.
struct FakeXInputUser {
    bool plugged = false;
    XINPUT_GAMEPAD pad = {};
    BYTE subtype = 1;
    XINPUT_VIBRATION lastVibration = {};
    int32_t setStateCalls = 0;
};
extern FakeXInputUser g_FakeXInput[4];
bool FakeXInput_Loader(XInputCalls* calls);
bool FakeXInput_MissingLoader(XInputCalls* calls);
void FakeXInput_Reset();

// DirectInput: one object of a device (its type word and axis type GUID).
struct FakeDInputObject {
    DWORD type;
    GUID guidType;
};
// One attached device and what its calls answer.
struct FakeDInputDevice {
    GUID instance = {};
    GUID product = {};
    DWORD devType = 0x10000 | 4;
    std::wstring instanceName = L"Fake Instance";
    std::wstring productName = L"Fake Product";
    std::wstring path = L"\\\\?\\hid#vid_1234&pid_5678#0";
    DWORD vidpid = 0;
    bool vidpidFails = false;
    std::vector<FakeDInputObject> objects;
    DIJOYSTATE2 state = {};
    HRESULT pollResult = DI_OK;
    HRESULT acquireResult = DI_OK;
    HRESULT stateResult = DI_OK;
    bool setDataFormatFails = false;
    int32_t acquireCalls = 0;
    int32_t pollCalls = 0;
    int32_t live = 0;  // interfaces made for it that are not yet released
};
extern std::vector<FakeDInputDevice> g_FakeDInput;
extern HRESULT g_FakeDInputCreateResult;
extern HRESULT g_FakeDInputEnumResult;
HRESULT FakeDInput_Create(IDirectInput8W** out);
void FakeDInput_Reset();
// The device whose instance GUID's first word is id (added when missing).
FakeDInputDevice& FakeDInput_Device(uint32_t id);
void FakeDInput_Remove(uint32_t id);
// A product GUID in the PIDVID form for the ids.
GUID FakeDInput_PidVid(uint16_t vendor, uint16_t product);
// Object lists of a kind.
void FakeDInput_AddButtons(FakeDInputDevice& device, int32_t count);
void FakeDInput_AddAxes(FakeDInputDevice& device, const std::vector<GUID>& types);
void FakeDInput_AddPovs(FakeDInputDevice& device, int32_t count);
// Interfaces of devices and the system not yet released.
int32_t FakeDInput_LiveInterfaces();

// Multimedia joysticks: presence, positions and buttons, and how often each call ran.
struct FakeJoystick {
    bool present = false;
    bool unplugged = false;  // present at the probe, but getPosEx fails
    DWORD x = 32768;
    DWORD y = 32768;
    DWORD buttons = 0;
};
extern FakeJoystick g_FakeJoysticks[2];
extern int32_t g_FakeJoystickCalls;
JoystickCalls FakeJoystick_Calls();
void FakeJoystick_Reset();
