// The COM object that finds, watches and activates the default render endpoint.
#include "KVAL/src/RUZizeDO/WASAPIInitialiser.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALState.h"

#include <exception>

namespace {

// Finds the default render endpoint, watches it through m_Notifier and activates an audio client
// on it. Construction starts COM, reads the endpoint's id and registers the notifier. Activate
// then fills m_Client and reports through m_ActivationState, and TakeClient hands the client over.
// The functions at the end keep the one shared instance in KVAL_State(), which has to be started
// before it is fetched and activated.
HRESULT MakeEnumerator(IMMDeviceEnumerator** out)
{
    return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                            reinterpret_cast<void**>(out));
}

}  // namespace

WASAPIInitialiser::WASAPIInitialiser()
{
    CoCreateFreeThreadedMarshaler(static_cast<IActivateAudioInterfaceCompletionHandler*>(this), &m_Marshaler);
    // The id is read before the notifier is registered, so that OnPropertyValueChanged has an id
    // to compare with from its first call.
    if (StartCom()) {
        ReadDefaultId();
    }
    if (!StartCom()) {
        return;
    }
    // This enumerator is kept for the object's whole life, because the destructor needs it to
    // unregister the notifier.
    if (SUCCEEDED(MakeEnumerator(&m_Enumerator))) {
        m_Enumerator->RegisterEndpointNotificationCallback(&m_Notifier);
    }
}

// Unregisters first, so that no callback reaches m_Notifier while it is being destroyed, and
// closes COM last, after the interfaces are released.
WASAPIInitialiser::~WASAPIInitialiser()
{
    if (m_Enumerator) {
        m_Enumerator->UnregisterEndpointNotificationCallback(&m_Notifier);
        m_Enumerator->Release();
    }
    if (m_Client) {
        m_Client->Release();
    }
    if (m_Marshaler) {
        m_Marshaler->Release();
    }
    if (m_ComStarted) {
        CoUninitialize();
    }
}

bool WASAPIInitialiser::StartCom()
{
    if (m_ComStarted) {
        return true;
    }
    const HRESULT result = CoInitialize(nullptr);
    if (result == S_OK) {
        m_ComStarted = true;
    }
    // COM already started in the other apartment kind still serves this thread.
    return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

void WASAPIInitialiser::ReadDefaultId()
{
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(MakeEnumerator(&enumerator))) {
        return;
    }
    IMMDevice* endpoint = nullptr;
    const HRESULT found = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint);
    // Released before the result is tested, so both outcomes free it. On failure the stored id
    // stays as it was.
    enumerator->Release();
    if (FAILED(found)) {
        return;
    }
    LPWSTR id = nullptr;
    if (SUCCEEDED(endpoint->GetId(&id))) {
        // SetDefaultId copies the text into its own string, so the COM allocation can be freed
        // straight after.
        m_Notifier.SetDefaultId(id);
        CoTaskMemFree(id);
    }
    endpoint->Release();
}

HRESULT STDMETHODCALLTYPE WASAPIInitialiser::QueryInterface(REFIID iid, void** out)
{
    // Answering to IAgileObject tells COM that this object may be called directly from any
    // apartment.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IAgileObject) ||
        iid == __uuidof(IActivateAudioInterfaceCompletionHandler)) {
        *out = static_cast<IActivateAudioInterfaceCompletionHandler*>(this);
        AddRef();
        return S_OK;
    }
    if (iid == __uuidof(IMarshal) && m_Marshaler) {
        // The free-threaded marshaler was created with this object as its outer one, so it
        // supplies IMarshal on its behalf.
        return m_Marshaler->QueryInterface(iid, out);
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE WASAPIInitialiser::AddRef() { return ++m_References; }

// The library's end frees the initialiser; the count only tracks COM's holds.
ULONG STDMETHODCALLTYPE WASAPIInitialiser::Release() { return --m_References; }

HRESULT STDMETHODCALLTYPE WASAPIInitialiser::ActivateCompleted(IActivateAudioInterfaceAsyncOperation* operation)
{
    // A completion that arrives when no activation is pending is ignored and leaves m_Client
    // alone.
    if (m_ActivationState.load() != kActivationPending) {
        return S_OK;
    }
    HRESULT result = E_FAIL;
    IUnknown* activated = nullptr;
    // Two results have to be good: that of the call itself and that of the activation it reports.
    if (SUCCEEDED(operation->GetActivateResult(&result, &activated)) && SUCCEEDED(result) && activated) {
        result = activated->QueryInterface(__uuidof(IAudioClient2), reinterpret_cast<void**>(&m_Client));
    }
    if (activated) {
        activated->Release();
    }
    if (SUCCEEDED(result) && m_Client) {
        // Set after m_Client is in place, so whoever sees kActivationDone finds the client there.
        m_ActivationState = kActivationDone;
    } else {
        if (m_Client) {
            m_Client->Release();
            m_Client = nullptr;
        }
        m_ActivationState = kActivationFailed;
    }
    return S_OK;
}

HRESULT WASAPIInitialiser::Activate()
{
    // Reset first, so an earlier attempt's result is not taken for this one's.
    m_ActivationState = kActivationPending;
    if (!m_Enumerator) {
        return S_OK;  // stays pending: the open gives up after its bounded wait
    }
    int stage = 0;
    try {
        IMMDevice* endpoint = nullptr;
        const HRESULT found = m_Enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint);
        if (FAILED(found)) {
            return found;
        }
        stage = 1;
        // A client from an earlier activation that was not taken is released before its pointer is
        // overwritten.
        if (m_Client) {
            m_Client->Release();
            m_Client = nullptr;
        }
        const HRESULT activated =
            endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&m_Client));
        endpoint->Release();
        if (SUCCEEDED(activated)) {
            m_ActivationState = kActivationDone;
        }
        return activated;
    } catch (const std::exception& error) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Caught exception during audio endpoint init: (stage %d): %s\n", stage,
                 error.what());
        m_ActivationState = kActivationDone;
        return E_FAIL;
    }
}

// Ownership passes to the caller, who must release the client. The member is cleared so that the
// destructor does not release it too, and a second call gives null.
IAudioClient* WASAPIInitialiser::TakeClient()
{
    IAudioClient* client = m_Client;
    m_Client = nullptr;
    return client;
}

void WasapiInitialiser_Start()
{
    // A repeated start keeps the existing instance.
    if (!KVAL_State().Wasapi) {
        KVAL_State().Wasapi = new WASAPIInitialiser();
    }
}

void WasapiInitialiser_End()
{
    delete KVAL_State().Wasapi;
    KVAL_State().Wasapi = nullptr;
}

// Gives null before the start and after the end.
WASAPIInitialiser* WasapiInitialiser_Get() { return KVAL_State().Wasapi; }

// Dereferences its argument, so a null from WasapiInitialiser_Get must be caught before this call.
HRESULT WasapiInitialiser_Activate(WASAPIInitialiser* initialiser) { return initialiser->Activate(); }
