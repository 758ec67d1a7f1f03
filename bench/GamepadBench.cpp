// The gamepad frame: Gamepad_Update over four XInput pads and eight mapped DirectInput devices, against the same fake calls made bare.
#include "GamepadEvents.h"
#include "GamepadFakes.h"

#include "Files/IO/GamepadMapping.h"
#include "Files/IO/InputDevices.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr uint32_t kDevices = 8;
constexpr int32_t kDeviceButtons = 16;
constexpr DWORD kUsers = 4;

// Four plugged XInput pads and eight DirectInput devices with database mappings, started as the
// program starts them; taken down after the run.
class GamepadWorld {
public:
    GamepadWorld()
    {
        FakeXInput_Reset();
        FakeDInput_Reset();
        for (FakeXInputUser& user : g_FakeXInput) user.plugged = true;
        std::string lines;
        for (uint32_t id = 1; id <= kDevices; ++id) {
            FakeDInputDevice& device = FakeDInput_Device(id);
            FakeDInput_AddButtons(device, kDeviceButtons);
            FakeDInput_AddAxes(device, {GUID_XAxis, GUID_YAxis, GUID_ZAxis, GUID_RxAxis, GUID_RyAxis, GUID_RzAxis});
            FakeDInput_AddPovs(device, 1);
            char guid[40];
            std::snprintf(guid, sizeof guid, "03000000341200000%x00000000000000", id);
            lines += std::string(guid) + ",Bench Pad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,"
                     "rightshoulder:b5,lefttrigger:a2,righttrigger:a5,leftx:a0,lefty:a1,rightx:a3,righty:a4,"
                     "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftstick:b10,rightstick:b11\n";
        }
        GamepadMapping_ParseText(lines.data(), static_cast<int32_t>(lines.size()));
        Gamepad_SetXInputLoader(&FakeXInput_Loader);
        DInput_SetCreator(&FakeDInput_Create);
        Gamepad_CreateDeviceSlots();
        Gamepad_Init();
        Gamepad_Update();
        TakeGamepadEvents();
    }
    ~GamepadWorld()
    {
        Gamepad_Shutdown();
        TakeGamepadEvents();
        Gamepad_SetXInputLoader(nullptr);
        DInput_SetCreator(nullptr);
        GamepadMapping_FreeAll();
        FakeDInput_Reset();
        FakeXInput_Reset();
    }
};

void BM_GamepadUpdate(benchmark::State& state)
{
    GamepadWorld world;
    for (auto _ : state) {
        Gamepad_Update();
    }
}
BENCHMARK(BM_GamepadUpdate)->Unit(benchmark::kMicrosecond);

// The fake calls of one frame made bare: a poll and a state read per device, a state read and a
// vibration per pad.
void BM_GamepadUpdate_Anchor(benchmark::State& state)
{
    GamepadWorld world;
    XInputCalls calls = {};
    FakeXInput_Loader(&calls);
    IDirectInput8W* input = nullptr;
    FakeDInput_Create(&input);
    IDirectInputDevice8W* devices[kDevices] = {};
    for (uint32_t id = 1; id <= kDevices; ++id) {
        GUID instance = {};
        instance.Data1 = id;
        input->CreateDevice(instance, &devices[id - 1], nullptr);
    }
    DIJOYSTATE2 joy = {};
    for (auto _ : state) {
        for (IDirectInputDevice8W* device : devices) {
            device->Poll();
            device->GetDeviceState(sizeof joy, &joy);
            benchmark::DoNotOptimize(joy);
        }
        for (DWORD user = 0; user < kUsers; ++user) {
            XINPUT_STATE pad = {};
            calls.getState(user, &pad);
            XINPUT_VIBRATION vibration = {};
            calls.setState(user, &vibration);
            benchmark::DoNotOptimize(pad);
        }
    }
    for (IDirectInputDevice8W* device : devices) device->Release();
    input->Release();
}
BENCHMARK(BM_GamepadUpdate_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
