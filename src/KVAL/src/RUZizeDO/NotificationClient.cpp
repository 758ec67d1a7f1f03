// Watches the system's endpoints for changes of the default render endpoint.
#include "KVAL/src/RUZizeDO/NotificationClient.h"
#include "KVAL/src/DeviceChange.h"

#include <functiondiscoverykeys_devpkey.h>

namespace {

// The endpoint's speaker layout, the engine's device format, and any property of the set that holds
// the endpoint's stream formats.
constexpr PROPERTYKEY kSpeakersKey = {
    {0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 5};
constexpr PROPERTYKEY kDeviceFormatKey = {
    {0xF19F064D, 0x082C, 0x4E27, {0xBC, 0x73, 0x68, 0x82, 0xA1, 0xBB, 0x8E, 0x4C}}, 0};
constexpr GUID kFormatSet = {0xE4870E26, 0x3CC5, 0x4CD2, {0xBA, 0x46, 0xCA, 0x0A, 0x9A, 0x70, 0xED, 0x04}};

}  // namespace

HRESULT STDMETHODCALLTYPE NotificationClient::QueryInterface(REFIID iid, void** out)
{
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
        *out = static_cast<IMMNotificationClient*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE NotificationClient::AddRef() { return ++m_References; }

ULONG STDMETHODCALLTYPE NotificationClient::Release() { return --m_References; }

HRESULT STDMETHODCALLTYPE NotificationClient::OnDeviceStateChanged(LPCWSTR, DWORD) { return S_OK; }
HRESULT STDMETHODCALLTYPE NotificationClient::OnDeviceAdded(LPCWSTR) { return S_OK; }
HRESULT STDMETHODCALLTYPE NotificationClient::OnDeviceRemoved(LPCWSTR) { return S_OK; }

HRESULT STDMETHODCALLTYPE NotificationClient::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id)
{
    if (flow == eRender && role == eConsole) {
        SetDefaultId(id);
        Audio_SignalDeviceChange();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE NotificationClient::OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key)
{
    // Only the endpoint in use matters: a format change there needs the output reopened.
    if (!id || m_DefaultId != id) {
        return S_OK;
    }
    const bool speakers = key.fmtid == kSpeakersKey.fmtid && key.pid == kSpeakersKey.pid;
    const bool format = key.fmtid == kDeviceFormatKey.fmtid && key.pid == kDeviceFormatKey.pid;
    if (speakers || format || key.fmtid == kFormatSet) {
        Audio_SignalDeviceChange();
    }
    return S_OK;
}
