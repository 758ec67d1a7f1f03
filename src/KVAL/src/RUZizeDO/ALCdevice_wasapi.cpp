// The output device that plays through the system's default render endpoint.
#include "KVAL/src/RUZizeDO/ALCdevice_wasapi.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/RUZizeDO/Mixer.h"
#include "KVAL/src/RUZizeDO/WASAPIInitialiser.h"

#include <windows.h>

#include <audioclient.h>
#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>

#include <exception>

namespace {

// How long the open waits for an activation that has not completed: far beyond a synchronous one.
constexpr int kActivationWaitMilliseconds = 2000;
// A render thread whose endpoint stopped signalling still checks its stop flag this often.
constexpr DWORD kBufferWaitMilliseconds = 2000;
// An extensible header carries its real sample type in the SubFormat GUID, so both the plain tags
// and the GUIDs are needed to recognise a mix format.
constexpr uint16_t kWaveFormatIeeeFloat = 3;
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// The first field repeats the plain format tag, 3 for float and 1 for PCM; the remaining fields
// are the same in both GUIDs.
constexpr GUID kSubtypeIeeeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// One channel count with the device format for each of the two sample types the mixer writes.
struct FormatRow {
    uint16_t Channels;
    uint32_t Float;
    uint32_t Pcm16;
};

// Counts without a row, such as 3 or 5, make Wasapi_FormatForMix return 0, and the open then
// fails.
constexpr FormatRow kFormatRows[] = {
    {1, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_MONO16}, {2, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO16},
    {4, AL_FORMAT_QUAD32, AL_FORMAT_QUAD16},       {6, AL_FORMAT_51CHN32, AL_FORMAT_51CHN16},
    {7, AL_FORMAT_61CHN32, AL_FORMAT_61CHN16},     {8, AL_FORMAT_71CHN32, AL_FORMAT_71CHN16},
};

// Polls until the state leaves pending. A failed activation therefore ends the wait at once, and
// only the done state counts as success. The limit counts sleeps of 1 ms, so the real wait can be
// somewhat longer than 2000 ms.
bool WaitForActivation(WASAPIInitialiser* initialiser)
{
    for (int waited = 0; initialiser->ActivationState() == kActivationPending; ++waited) {
        if (waited >= kActivationWaitMilliseconds) {
            return false;
        }
        KVAL_Sleep(1);
    }
    return initialiser->ActivationState() == kActivationDone;
}

// Stage 0: the activated client and its mix format, taken as the device format when the mixer can
// write it.
WAVEFORMATEX* ActivateClient(ALCdevice_wasapi* device)
{
    // The tests run from left to right: no activation is started without an enumerator, and no
    // wait begins for an activation that was refused.
    WASAPIInitialiser* initialiser = WasapiInitialiser_Get();
    if (!initialiser || !initialiser->HasEnumerator() || FAILED(WasapiInitialiser_Activate(initialiser)) ||
        !WaitForActivation(initialiser)) {
        return nullptr;
    }
    // The client is stored in the device straight away, so that ClosePlayback releases it if a
    // later stage fails.
    device->AudioClient = initialiser->TakeClient();
    WAVEFORMATEX* mix = nullptr;
    if (!device->AudioClient || FAILED(device->AudioClient->GetMixFormat(&mix))) {
        return nullptr;
    }
    // These fields are filled even for a mix format the mixer cannot write; Format is then 0, and
    // OpenStages stops on that.
    device->Frequency = mix->nSamplesPerSec;
    device->NumChan = mix->nChannels;
    device->Format = Wasapi_FormatForMix(mix);
    return mix;
}

// Stages 1 to 5: the shared, event-driven stream in the mix format with its event and render client.
bool InitialiseStream(ALCdevice_wasapi* device, WAVEFORMATEX* mix, int& stage)
{
    // The stage is set before the call it describes, so an exception is logged with the step that
    // was running. An ordinary failure just returns false.
    stage = 1;
    REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
    if (FAILED(device->AudioClient->GetDevicePeriod(&defaultPeriod, &minimumPeriod))) {
        return false;
    }
    stage = 2;
    // The period argument must be 0 in shared mode. Initialize has to come before the buffer size,
    // the event handle and the render service are asked for.
    if (FAILED(device->AudioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                               defaultPeriod, 0, mix, nullptr))) {
        return false;
    }
    stage = 3;
    UINT32 bufferFrames = 0;
    if (FAILED(device->AudioClient->GetBufferSize(&bufferFrames))) {
        return false;
    }
    // The engine chooses the real buffer size, which may exceed the requested duration, so each
    // later count of free frames starts from this value.
    device->BufferFrames = bufferFrames;
    // Flags of 0 give an auto-reset event that starts unsignalled, so each successful wait uses up
    // one signal.
    device->BufferEvent = CreateEventExA(nullptr, nullptr, 0, EVENT_ALL_ACCESS);
    if (!device->BufferEvent) {
        return false;
    }
    stage = 4;
    // A stream made with the event callback flag cannot be started until it has an event handle.
    if (FAILED(device->AudioClient->SetEventHandle(device->BufferEvent))) {
        return false;
    }
    stage = 5;
    return SUCCEEDED(device->AudioClient->GetService(__uuidof(IAudioRenderClient),
                                                     reinterpret_cast<void**>(&device->RenderClient)));
}

// Stages 6 to 8: the endpoint starts with silence in its free part.
bool PrefillSilence(ALCdevice_wasapi* device, int& stage)
{
    stage = 6;
    UINT32 queued = 0;
    if (FAILED(device->AudioClient->GetCurrentPadding(&queued))) {
        return false;
    }
    // The padding is what is queued but not yet played. With a buffer of 1056 frames and 480
    // queued, 576 are free.
    const UINT32 free = device->BufferFrames - queued;
    if (free == 0) {
        return true;
    }
    stage = 7;
    BYTE* data = nullptr;
    if (FAILED(device->RenderClient->GetBuffer(free, &data))) {
        return false;
    }
    stage = 8;
    // The silent flag makes the engine treat the packet as silence whatever its bytes are, so data
    // is never written.
    return SUCCEEDED(device->RenderClient->ReleaseBuffer(free, AUDCLNT_BUFFERFLAGS_SILENT));
}

// The stages of the open; false at the first failure. stage names the step for the exception text.
bool OpenStages(ALCdevice_wasapi* device, int& stage)
{
    stage = 0;
    WAVEFORMATEX* mix = ActivateClient(device);
    if (!mix) {
        return false;
    }
    // A format the mixer cannot write is refused before the stream is made.
    const bool initialised = device->Format != 0 && InitialiseStream(device, mix, stage);
    // GetMixFormat allocated this block, and the caller has to free it. It is freed whether or not
    // the stream was made, but only after Initialize has read it.
    CoTaskMemFree(mix);
    return initialised && PrefillSilence(device, stage);
}

// One wake-up of the render thread; false when the thread must end.
bool RenderOnce(ALCdevice_wasapi* device, int& stage)
{
    WaitForSingleObjectEx(device->BufferEvent, kBufferWaitMilliseconds, FALSE);  // a time-out counts as a signal
    stage = 1;
    UINT32 queued = 0;
    const HRESULT padding = device->AudioClient->GetCurrentPadding(&queued);
    // Returning false ends the render loop. An endpoint that was unplugged is reported this way.
    if (FAILED(padding)) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to get padding from audio client [%d\n", int(padding));
        return false;
    }
    const UINT32 free = device->BufferFrames - queued;
    // Nothing has been played since the last fill, so the loop goes back to waiting without mixing
    // an empty block.
    if (free == 0) {
        return true;
    }
    stage = 3;
    BYTE* data = nullptr;
    if (FAILED(device->RenderClient->GetBuffer(free, &data))) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to acquire buffer from audio render client\n");
        return false;
    }
    stage = 4;
    // The three calls take the same frame count that ReleaseBuffer gets below, so the source
    // positions move on by the length of the block just written. The advance has to follow the
    // mix, which still needs the old positions.
    Device_CatchUp(device, free);
    Mixer_MixBlock(device, data, free, true);
    Mixer_AdvanceSources(device, free);
    stage = 5;
    if (FAILED(device->RenderClient->ReleaseBuffer(free, 0))) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to release buffer to audio render client\n");
        return false;
    }
    return true;
}

}  // namespace

// Works in two steps: first the sample type, then the row for the channel count. An extensible
// header with the float subtype, 32 bits and 6 channels gives AL_FORMAT_51CHN32.
uint32_t Wasapi_FormatForMix(const WAVEFORMATEX* mix)
{
    bool isFloat = mix->wFormatTag == kWaveFormatIeeeFloat;
    bool isPcm = mix->wFormatTag == kWaveFormatPcm;
    // SubFormat exists only when the extension is long enough, 22 bytes beyond the plain header. A
    // shorter one leaves both flags false and the result 0.
    if (mix->wFormatTag == kWaveFormatExtensible && mix->cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
        const GUID& subtype = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mix)->SubFormat;
        isFloat = subtype == kSubtypeIeeeFloat;
        isPcm = subtype == kSubtypePcm;
    }
    // The width must match as well as the type: 24-bit PCM, for instance, matches neither and
    // yields 0.
    const bool float32 = isFloat && mix->wBitsPerSample == 32;
    const bool pcm16 = isPcm && mix->wBitsPerSample == 16;
    for (const FormatRow& row : kFormatRows) {
        if (row.Channels == mix->nChannels && (float32 || pcm16)) {
            return float32 ? row.Float : row.Pcm16;
        }
    }
    return 0;
}

// The thread uses the clients and the event, so it has to end before they are released.
ALCdevice_wasapi::~ALCdevice_wasapi()
{
    KVAL_ThreadJoin(&Thread);
    ClosePlayback();
}

void ALCdevice_wasapi::OpenPlayback(const char*)
{
    int stage = 0;
    bool opened = false;
    try {
        opened = OpenStages(this, stage);
    } catch (const std::exception& error) {
        // opened is still false here, so an exception takes the same clean-up path as a failed
        // stage.
        KVAL_Log(KVAL_LOG_ERROR, "Error: Caught exception while opening audio device: (stage %d): %s\n", stage,
                 error.what());
    }
    if (!opened) {
        // A failure can leave any number of the members set. They are released before the error is
        // raised, which also leaves AudioClient null for StartPlayback.
        ClosePlayback();
        KVAL_RaiseError(AL_INVALID_VALUE);
    }
}

// Each member is cleared after its release, so a second call, such as the destructor's after a
// failed open, does nothing. The render thread must have ended before.
void ALCdevice_wasapi::ClosePlayback()
{
    if (RenderClient) {
        RenderClient->Release();
        RenderClient = nullptr;
    }
    if (AudioClient) {
        AudioClient->Release();
        AudioClient = nullptr;
    }
    if (BufferEvent) {
        CloseHandle(BufferEvent);
        BufferEvent = nullptr;
    }
}

void ALCdevice_wasapi::StartPlayback()
{
    // After a failed open there is no client, and no thread is made.
    if (AudioClient) {
        KVAL_ThreadCreate(&Thread, WasapiDevice_RenderThread, this);
    }
}

// Ends just the thread; the clients and the event stay until ClosePlayback.
void ALCdevice_wasapi::StopPlayback() { KVAL_ThreadJoin(&Thread); }

void WasapiDevice_RenderThread(void* argument)
{
    auto* device = static_cast<ALCdevice_wasapi*>(argument);
    // COM is set up per thread. The result is kept because only a successful call may be balanced
    // by CoUninitialize.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int stage = 0;
    try {
        if (FAILED(device->AudioClient->Start())) {
            KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to start audio client\n");
        } else {
            while (!KVAL_ThreadShouldStop(&device->Thread) && RenderOnce(device, stage)) {
            }
            stage = 6;
            // Reached after a stop request and after a failed RenderOnce alike; an exception skips
            // it.
            if (FAILED(device->AudioClient->Stop())) {
                KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to stop audio client\n");
            }
        }
    } catch (const std::exception& error) {
        // The stage numbers here are those of RenderOnce, plus 6 for stopping the client; they do
        // not match the numbers of the open.
        KVAL_Log(KVAL_LOG_ERROR, "Error: Caught exception on audio thread (stage %d): %s\n", stage, error.what());
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
}
