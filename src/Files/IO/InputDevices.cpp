// Gamepad device creation and rescans as the window calls them, and the pause event.
#include "Files/IO/InputDevices.h"

#include "Files/IO/GamepadDInput.h"
#include "Files/IO/GamepadJoystick.h"
#include "Files/IO/GamepadXInput.h"
#include "Files/IO/InputPasses.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Platform/PlatformHooks.h"
#include "Platform/Console.h"

namespace {

struct InputDevicesState {
    bool slotsCreated = false;
    int rescans = 0;
    int pauses = 0;
    // Raised from the window side; taken by the next update, which reports paused for one frame.
    bool pauseRaised = false;
    bool paused = false;
};

InputDevicesState g_Devices;

}  // namespace

void Gamepad_CreateDeviceSlots()
{
    g_Devices.slotsCreated = true;
    DInput_CreatePads();
}

void Gamepad_Rescan()
{
    ++g_Devices.rescans;
    Joystick_Probe();
    Gamepad_ScanXInput();
    if (!CommandLine_Get().noDirectInput) {
        DInput_Rescan();
    }
}

void PauseEvent_Raise()
{
    ++g_Devices.pauses;
    g_Devices.pauseRaised = true;
}

void PauseEvent_Update()
{
    Platform_PollPause();
    if (g_Devices.pauseRaised) {
        ErrorConsole->Output("Pause event has been registered for this frame\n");
        g_Devices.paused = true;
        g_Devices.pauseRaised = false;
    } else if (g_Devices.paused) {
        ErrorConsole->Output("Pause event has been unregistered\n");
        g_Devices.paused = false;
    }
}

bool PauseEvent_IsPaused()
{
    return g_Devices.paused;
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
