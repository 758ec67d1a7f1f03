// Gamepad slots, device rescans and the pause event: counted until the devices exist.
#include "Files/IO/InputDevices.h"

namespace {

struct InputDevicesState {
    bool slotsCreated = false;
    int rescans = 0;
    int pauses = 0;
};

InputDevicesState g_Devices;

}  // namespace

void Gamepad_CreateDeviceSlots()
{
    g_Devices.slotsCreated = true;
}

void Gamepad_Update() {}

void Gamepad_Rescan()
{
    ++g_Devices.rescans;
}

void PauseEvent_Raise()
{
    ++g_Devices.pauses;
}

int InputDevices_RescanCount()
{
    return g_Devices.rescans;
}

int InputDevices_PauseCount()
{
    return g_Devices.pauses;
}

void InputDevices_Reset()
{
    g_Devices = InputDevicesState();
}
