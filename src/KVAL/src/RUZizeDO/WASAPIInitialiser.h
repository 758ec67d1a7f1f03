// The COM object that finds the default render endpoint, watches it for changes and activates its
// audio client. The library's start makes it and its end frees it.
#pragma once

#include "KVAL/src/RUZizeDO/NotificationClient.h"

#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <atomic>

// ActivationState values.
constexpr uint32_t kActivationIdle = 0;
constexpr uint32_t kActivationFailed = 1;
constexpr uint32_t kActivationPending = 2;
constexpr uint32_t kActivationDone = 4;

class WASAPIInitialiser : public IActivateAudioInterfaceCompletionHandler {
public:
    WASAPIInitialiser();
    virtual ~WASAPIInitialiser();
    WASAPIInitialiser(const WASAPIInitialiser&) = delete;
    WASAPIInitialiser& operator=(const WASAPIInitialiser&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE ActivateCompleted(IActivateAudioInterfaceAsyncOperation* operation) override;

    // Activates Client on the current default render endpoint.
    HRESULT Activate();
    // Hands over the activated client (the caller owns the reference).
    IAudioClient* TakeClient();
    uint32_t ActivationState() const { return m_ActivationState.load(); }
    bool HasEnumerator() const { return m_Enumerator != nullptr; }
    NotificationClient& Notifier() { return m_Notifier; }

private:
    bool StartCom();
    void ReadDefaultId();

    IAudioClient* m_Client = nullptr;
    IMMDeviceEnumerator* m_Enumerator = nullptr;
    NotificationClient m_Notifier;
    std::atomic<uint32_t> m_ActivationState{kActivationIdle};
    std::atomic<ULONG> m_References{1};
    IUnknown* m_Marshaler = nullptr;
    bool m_ComStarted = false;
};

// The library's start and end of the output side: makes and frees the initialiser.
void WasapiInitialiser_Start();
void WasapiInitialiser_End();
WASAPIInitialiser* WasapiInitialiser_Get();
HRESULT WasapiInitialiser_Activate(WASAPIInitialiser* initialiser);
