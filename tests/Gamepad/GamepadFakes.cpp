// Fake XInput, DirectInput and multimedia joystick calls: plain state the tests set, served through the seams.
#include "GamepadFakes.h"

#include <cstring>

// Answers the gamepad back ends from global state instead of hardware. The tests fill these
// variables, hand the loader, create function or call table to a back end, and the fakes read the
// state anew at each call, so a change shows at once. A DirectInput interface keeps just its
// device's id and looks the entry up in g_FakeDInput, which is how removing an entry makes open
// interfaces report lost input. Reference counts are kept beside that state, so a test can ask how
// many interfaces are still unreleased.
FakeXInputUser g_FakeXInput[4];
std::vector<FakeDInputDevice> g_FakeDInput;
HRESULT g_FakeDInputCreateResult = DI_OK;
HRESULT g_FakeDInputEnumResult = DI_OK;
FakeJoystick g_FakeJoysticks[2];
int32_t g_FakeJoystickCalls = 0;

namespace {

// Goes up in the FakeSystem constructor and down at its last Release. FakeDInput_Reset leaves it
// alone, so a system that is still held stays counted.
int32_t g_liveSystems = 0;

// --- XInput ---

DWORD WINAPI FakeGetState(DWORD user, XINPUT_STATE* state)
{
    // The range test comes first, so a user number of 4 or more never indexes the array.
    if (user >= 4 || !g_FakeXInput[user].plugged) return ERROR_DEVICE_NOT_CONNECTED;
    // Just the Gamepad part is filled; dwPacketNumber keeps whatever the caller had there.
    state->Gamepad = g_FakeXInput[user].pad;
    return ERROR_SUCCESS;
}

DWORD WINAPI FakeSetState(DWORD user, XINPUT_VIBRATION* vibration)
{
    if (user >= 4 || !g_FakeXInput[user].plugged) return ERROR_DEVICE_NOT_CONNECTED;
    g_FakeXInput[user].lastVibration = *vibration;
    // The count tells a repeated send of the same vibration from no send at all, which
    // lastVibration alone can't show. Calls for an unplugged user are not counted.
    ++g_FakeXInput[user].setStateCalls;
    return ERROR_SUCCESS;
}

DWORD WINAPI FakeGetCapabilities(DWORD user, DWORD, XINPUT_CAPABILITIES* caps)
{
    if (user >= 4 || !g_FakeXInput[user].plugged) return ERROR_DEVICE_NOT_CONNECTED;
    caps->SubType = g_FakeXInput[user].subtype;
    return ERROR_SUCCESS;
}

void WINAPI FakeEnable(BOOL) {}

// --- DirectInput ---

FakeDInputDevice* FindFake(uint32_t id)
{
    // The pointer leads into the vector and goes stale when an entry is added or erased, so
    // callers look it up afresh instead of storing it.
    for (FakeDInputDevice& device : g_FakeDInput) {
        if (device.instance.Data1 == id) return &device;
    }
    return nullptr;
}

// A device interface that holds no state but its id and reference count. It starts with one
// reference, which belongs to whoever called CreateDevice, and deletes itself when the last one is
// released. Methods that need the entry answer DIERR_INPUTLOST once it has been removed, except
// SetDataFormat, which answers DIERR_INVALIDPARAM.
class FakeDevice final : public IDirectInputDevice8W {
public:
    explicit FakeDevice(uint32_t id) : m_id(id)
    {
        if (FakeDInputDevice* d = FindFake(m_id)) ++d->live;
    }

    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        // The new count is copied to a local because delete this ends the life of m_refs before
        // the return.
        const ULONG left = --m_refs;
        if (left == 0) {
            // The release is booked where the interface is counted at that moment: in its entry,
            // or in g_orphans after FakeDInput_Remove moved the count there. With one interface
            // open, removal takes g_orphans from 0 to 1 and this release takes it back to 0.
            if (FakeDInputDevice* d = FindFake(m_id)) --d->live;
            else --g_orphans;
            delete this;
        }
        return left;
    }
    STDMETHOD(GetCapabilities)(LPDIDEVCAPS caps) override
    {
        // DirectInput wants dwSize set before the call, so a caller that forgets it fails here
        // too. No capability is filled in.
        return caps->dwSize == sizeof(DIDEVCAPS) ? DI_OK : DIERR_INVALIDPARAM;
    }
    STDMETHOD(EnumObjects)(LPDIENUMDEVICEOBJECTSCALLBACKW callback, LPVOID ref, DWORD) override
    {
        FakeDInputDevice* d = FindFake(m_id);
        if (d == nullptr) return DIERR_INPUTLOST;
        DWORD instanceNumber = 0;
        // This walks the entry's own list, not a copy, so the callback must not add or remove fake
        // devices or objects.
        for (const FakeDInputObject& object : d->objects) {
            DIDEVICEOBJECTINSTANCEW info = {};
            info.dwSize = sizeof info;
            info.guidType = object.guidType;
            // Instance numbers run on across all kinds of objects in list order. A push button in
            // third place gets number 2, so its type word is 4 | (2 << 8) = 0x204.
            info.dwType = object.type | DIDFT_MAKEINSTANCE(instanceNumber++);
            if (callback(&info, ref) == DIENUM_STOP) break;
        }
        return DI_OK;
    }
    STDMETHOD(GetProperty)(REFGUID property, LPDIPROPHEADER header) override
    {
        FakeDInputDevice* d = FindFake(m_id);
        if (d == nullptr) return DIERR_INPUTLOST;
        // The predefined DIPROP values are small integers dressed up as GUID references. They can
        // be compared by address, but reading the GUID behind one would access invalid memory.
        if (&property == &DIPROP_GUIDANDPATH) {
            auto* path = reinterpret_cast<DIPROPGUIDANDPATH*>(header);
            // 552 is the size of DIPROPGUIDANDPATH: a 16-byte header, a 16-byte GUID and 260 wide
            // characters of 2 bytes.
            if (header->dwSize != 552) return DIERR_INVALIDPARAM;
            wcsncpy(path->wszPath, d->path.c_str(), MAX_PATH - 1);
            return DI_OK;
        }
        if (&property == &DIPROP_VIDPID) {
            if (d->vidpidFails) return DIERR_UNSUPPORTED;
            reinterpret_cast<DIPROPDWORD*>(header)->dwData = d->vidpid;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }
    STDMETHOD(SetProperty)(REFGUID property, LPCDIPROPHEADER header) override
    {
        if (&property == &DIPROP_RANGE) {
            const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
            // Accepts the one range of -1000 to 1000, set for a single object by its id. Any other
            // range or addressing fails, so a change of scale in the back end shows up in the
            // tests.
            return range->lMin == -1000 && range->lMax == 1000 && header->dwHow == DIPH_BYID ? DI_OK : DIERR_INVALIDPARAM;
        }
        return &property == &DIPROP_DEADZONE ? DI_OK : DIERR_UNSUPPORTED;
    }
    STDMETHOD(Acquire)() override
    {
        FakeDInputDevice* d = FindFake(m_id);
        if (d == nullptr) return DIERR_INPUTLOST;
        // Counted before the result is given, so failed attempts count as well.
        ++d->acquireCalls;
        return d->acquireResult;
    }
    STDMETHOD(Unacquire)() override { return DI_OK; }
    STDMETHOD(GetDeviceState)(DWORD size, LPVOID data) override
    {
        FakeDInputDevice* d = FindFake(m_id);
        if (d == nullptr) return DIERR_INPUTLOST;
        if (size != sizeof(DIJOYSTATE2)) return DIERR_INVALIDPARAM;
        // Tests set a failing stateResult to act out a lost device. A success code other than
        // DI_OK still copies the state and comes back as DI_OK.
        if (FAILED(d->stateResult)) return d->stateResult;
        std::memcpy(data, &d->state, size);
        return DI_OK;
    }
    STDMETHOD(GetDeviceData)(DWORD, LPDIDEVICEOBJECTDATA, LPDWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetDataFormat)(LPCDIDATAFORMAT format) override
    {
        FakeDInputDevice* d = FindFake(m_id);
        if (d == nullptr || d->setDataFormatFails) return DIERR_INVALIDPARAM;
        // The format must describe a DIJOYSTATE2, the same size GetDeviceState insists on.
        return format->dwDataSize == sizeof(DIJOYSTATE2) ? DI_OK : DIERR_INVALIDPARAM;
    }
    STDMETHOD(SetEventNotification)(HANDLE) override { return E_NOTIMPL; }
    STDMETHOD(SetCooperativeLevel)(HWND, DWORD flags) override
    {
        return flags == (DISCL_EXCLUSIVE | DISCL_BACKGROUND) ? DI_OK : DIERR_INVALIDPARAM;
    }
    STDMETHOD(GetObjectInfo)(LPDIDEVICEOBJECTINSTANCEW, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetDeviceInfo)(LPDIDEVICEINSTANCEW) override { return E_NOTIMPL; }
    STDMETHOD(RunControlPanel)(HWND, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Initialize)(HINSTANCE, DWORD, REFGUID) override { return E_NOTIMPL; }
    STDMETHOD(CreateEffect)(REFGUID, LPCDIEFFECT, LPDIRECTINPUTEFFECT*, LPUNKNOWN) override { return E_NOTIMPL; }
    STDMETHOD(EnumEffects)(LPDIENUMEFFECTSCALLBACKW, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetEffectInfo)(LPDIEFFECTINFOW, REFGUID) override { return E_NOTIMPL; }
    STDMETHOD(GetForceFeedbackState)(LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(SendForceFeedbackCommand)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumCreatedEffectObjects)(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK, LPVOID, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(Escape)(LPDIEFFESCAPE) override { return E_NOTIMPL; }
    STDMETHOD(Poll)() override
    {
        FakeDInputDevice* d = FindFake(m_id);
        if (d == nullptr) return DIERR_INPUTLOST;
        ++d->pollCalls;
        // The result is passed on unchanged, so a test can also set success codes such as
        // DI_NOEFFECT.
        return d->pollResult;
    }
    STDMETHOD(SendDeviceData)(DWORD, LPCDIDEVICEOBJECTDATA, LPDWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumEffectsInFile)(LPCWSTR, LPDIENUMEFFECTSINFILECALLBACK, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(WriteEffectToFile)(LPCWSTR, DWORD, LPDIFILEEFFECT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(BuildActionMap)(LPDIACTIONFORMATW, LPCWSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetActionMap)(LPDIACTIONFORMATW, LPCWSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetImageInfo)(LPDIDEVICEIMAGEINFOHEADERW) override { return E_NOTIMPL; }

    // Interfaces still open for devices that were removed. It is public because the free functions
    // below move counts into it, clear it and add it to the total.
    static int32_t g_orphans;

private:
    uint32_t m_id;
    ULONG m_refs = 1;
};

int32_t FakeDevice::g_orphans = 0;

// The root interface that lists the fake devices and opens them. Like FakeDevice it starts with
// one reference for its creator and deletes itself at the last Release.
class FakeSystem final : public IDirectInput8W {
public:
    FakeSystem() { ++g_liveSystems; }
    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_refs;
        if (left == 0) {
            --g_liveSystems;
            delete this;
        }
        return left;
    }
    STDMETHOD(CreateDevice)(REFGUID instance, LPDIRECTINPUTDEVICE8W* out, LPUNKNOWN) override
    {
        // A device can be opened only while its entry is in g_FakeDInput; otherwise out is left
        // unwritten.
        if (FindFake(instance.Data1) == nullptr) return DIERR_DEVICENOTREG;
        auto* device = new FakeDevice(instance.Data1);
        *out = device;
        return DI_OK;
    }
    STDMETHOD(EnumDevices)(DWORD type, LPDIENUMDEVICESCALLBACKW callback, LPVOID ref, DWORD flags) override
    {
        // Answers just the request for attached game controllers, so a caller with another class
        // or flag sees an error and no devices.
        if (type != DI8DEVCLASS_GAMECTRL || flags != DIEDFL_ATTACHEDONLY) return DIERR_INVALIDPARAM;
        if (FAILED(g_FakeDInputEnumResult)) return g_FakeDInputEnumResult;
        // Works on a copy, so the callback may add or remove fake devices without breaking the
        // loop. Such changes show at the next enumeration.
        const std::vector<FakeDInputDevice> devices = g_FakeDInput;
        for (const FakeDInputDevice& device : devices) {
            DIDEVICEINSTANCEW info = {};
            info.dwSize = sizeof info;
            info.guidInstance = device.instance;
            info.guidProduct = device.product;
            info.dwDevType = device.devType;
            // info starts zeroed and at most MAX_PATH - 1 characters are copied, so a long name is
            // cut but still ends in a zero.
            wcsncpy(info.tszInstanceName, device.instanceName.c_str(), MAX_PATH - 1);
            wcsncpy(info.tszProductName, device.productName.c_str(), MAX_PATH - 1);
            if (callback(&info, ref) == DIENUM_STOP) break;
        }
        return DI_OK;
    }
    STDMETHOD(GetDeviceStatus)(REFGUID) override { return E_NOTIMPL; }
    STDMETHOD(RunControlPanel)(HWND, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Initialize)(HINSTANCE, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(FindDevice)(REFGUID, LPCWSTR, LPGUID) override { return E_NOTIMPL; }
    STDMETHOD(EnumDevicesBySemantics)(LPCWSTR, LPDIACTIONFORMATW, LPDIENUMDEVICESBYSEMANTICSCBW, LPVOID, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(ConfigureDevices)(LPDICONFIGUREDEVICESCALLBACK, LPDICONFIGUREDEVICESPARAMSW, DWORD, LPVOID) override
    {
        return E_NOTIMPL;
    }

private:
    ULONG m_refs = 1;
};

// --- joysticks ---

MMRESULT WINAPI FakeJoyGetPos(UINT id, LPJOYINFO)
{
    // Counted ahead of the checks, so a probe of an absent joystick counts too. A total of 0
    // therefore proves that neither joystick function was called.
    ++g_FakeJoystickCalls;
    // The unplugged flag is ignored here on purpose of the split: such a joystick passes this
    // probe and then fails in FakeJoyGetPosEx.
    return id < 2 && g_FakeJoysticks[id].present ? JOYERR_NOERROR : JOYERR_UNPLUGGED;
}

MMRESULT WINAPI FakeJoyGetPosEx(UINT id, LPJOYINFOEX info)
{
    ++g_FakeJoystickCalls;
    if (id >= 2 || !g_FakeJoysticks[id].present || g_FakeJoysticks[id].unplugged) return JOYERR_UNPLUGGED;
    // 52 is the size of JOYINFOEX, thirteen fields of 4 bytes.
    if (info->dwSize != 52 || info->dwFlags != JOY_RETURNALL) return JOYERR_PARMS;
    info->dwXpos = g_FakeJoysticks[id].x;
    info->dwYpos = g_FakeJoysticks[id].y;
    info->dwButtons = g_FakeJoysticks[id].buttons;
    return JOYERR_NOERROR;
}

}  // namespace

bool FakeXInput_Loader(XInputCalls* calls)
{
    *calls = XInputCalls{&FakeGetCapabilities, &FakeGetState, &FakeSetState, &FakeEnable};
    return true;
}

bool FakeXInput_MissingLoader(XInputCalls*)
{
    // Acts as a system without XInput; calls is left untouched.
    return false;
}

void FakeXInput_Reset()
{
    for (FakeXInputUser& user : g_FakeXInput) user = FakeXInputUser();
}

HRESULT FakeDInput_Create(IDirectInput8W** out)
{
    // A failing result returns before anything is made, so out stays unwritten and the live count
    // does not move.
    if (FAILED(g_FakeDInputCreateResult)) return g_FakeDInputCreateResult;
    *out = new FakeSystem();
    return DI_OK;
}

void FakeDInput_Reset()
{
    g_FakeDInput.clear();
    g_FakeDInputCreateResult = DI_OK;
    g_FakeDInputEnumResult = DI_OK;
    // Release device interfaces before the reset. One released later finds no entry and would take
    // this count below zero.
    FakeDevice::g_orphans = 0;
}

FakeDInputDevice& FakeDInput_Device(uint32_t id)
{
    // The reference returned leads into the vector. Adding another device can move the entries, so
    // fetch it again by id instead of holding it across a call that adds one.
    if (FakeDInputDevice* found = FindFake(id)) return *found;
    FakeDInputDevice device;
    device.instance.Data1 = id;
    device.product = FakeDInput_PidVid(0x1234, static_cast<uint16_t>(id));
    // The vendor sits in the low word and the product in the high word, as in Data1 of the product
    // GUID. For id 0x5678 both are 0x56781234.
    device.vidpid = 0x1234 | (id << 16);
    device.instanceName = L"Pad " + std::to_wstring(id);
    // 0xFFFFFFFF is a centred hat; the zero from initialisation would mean pushed up.
    for (DWORD& pov : device.state.rgdwPOV) pov = 0xFFFFFFFF;
    g_FakeDInput.push_back(device);
    return g_FakeDInput.back();
}

void FakeDInput_Remove(uint32_t id)
{
    for (auto it = g_FakeDInput.begin(); it != g_FakeDInput.end(); ++it) {
        if (it->instance.Data1 == id) {
            // The count has to be saved before the erase, as it goes away with the entry.
            FakeDevice::g_orphans += it->live;
            g_FakeDInput.erase(it);
            return;
        }
    }
}

GUID FakeDInput_PidVid(uint16_t vendor, uint16_t product)
{
    GUID guid = {};
    guid.Data1 = vendor | (static_cast<DWORD>(product) << 16);
    // The six letters fill Data4[2] to Data4[7], the end of the array, so the terminating zero is
    // left out.
    std::memcpy(guid.Data4 + 2, "PIDVID", 6);
    return guid;
}

void FakeDInput_AddButtons(FakeDInputDevice& device, int32_t count)
{
    // Objects are appended, and their place in the list sets the instance number: three buttons
    // added after two axes get numbers 2, 3 and 4.
    for (int32_t i = 0; i < count; ++i) device.objects.push_back({DIDFT_PSHBUTTON, GUID_Button});
}

void FakeDInput_AddAxes(FakeDInputDevice& device, const std::vector<GUID>& types)
{
    for (const GUID& type : types) device.objects.push_back({DIDFT_ABSAXIS, type});
}

void FakeDInput_AddPovs(FakeDInputDevice& device, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) device.objects.push_back({DIDFT_POV, GUID_POV});
}

int32_t FakeDInput_LiveInterfaces()
{
    int32_t live = g_liveSystems + FakeDevice::g_orphans;
    // Each device interface is counted once, in its entry or among the orphans, so 0 means
    // everything was released.
    for (const FakeDInputDevice& device : g_FakeDInput) live += device.live;
    return live;
}

JoystickCalls FakeJoystick_Calls()
{
    return JoystickCalls{&FakeJoyGetPos, &FakeJoyGetPosEx};
}

void FakeJoystick_Reset()
{
    // The default state is absent, centred at 32768 on both axes and with no button down.
    for (FakeJoystick& joystick : g_FakeJoysticks) joystick = FakeJoystick();
    g_FakeJoystickCalls = 0;
}
