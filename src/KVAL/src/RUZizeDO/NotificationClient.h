// Watches the system's endpoints and raises the device change when the default render endpoint, or
// the format of the one in use, changes.
#pragma once

#include <windows.h>

#include <mmdeviceapi.h>

#include <atomic>
#include <string>

class NotificationClient : public IMMNotificationClient {
public:
    NotificationClient() = default;
    virtual ~NotificationClient() = default;
    NotificationClient(const NotificationClient&) = delete;
    NotificationClient& operator=(const NotificationClient&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // Embedded in its initialiser, so a count reaching 0 never deletes it.
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

    void SetDefaultId(LPCWSTR id) { m_DefaultId = id ? id : L""; }
    const std::wstring& DefaultId() const { return m_DefaultId; }

private:
    std::atomic<ULONG> m_References{1};
    std::wstring m_DefaultId;
};
