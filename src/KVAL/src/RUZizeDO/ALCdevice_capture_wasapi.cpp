// The capture device: listing capture endpoints, opening one by name, the polling thread and the ring.
#include "KVAL/src/RUZizeDO/ALCdevice_capture_wasapi.h"
#include "KVAL/src/RUZizeDO/WasapiCapture_RingBuffer.h"

#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <propsys.h>

#include <algorithm>
#include <cstring>

namespace {

// The capture endpoints' names of the last listing.
constexpr size_t kDeviceListBytes = 1024;
// Names lie back to back, each with its zero byte: "Mic" and "Line" take 4 and 5 bytes, then an
// empty name closes the list. kvalcListCaptureDevices fills it and kvalcCaptureOpenDevice searches
// it.
char g_DeviceList[kDeviceListBytes];
// Held from one listing to the next, because kvalcCaptureOpenDevice takes its endpoint from this
// collection.
IMMDeviceCollection* g_DeviceCollection = nullptr;

constexpr PROPERTYKEY kFriendlyName = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}},
                                       14};
constexpr GUID kSubtypeIeeeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr WORD kWaveFormatPcm = 1;
constexpr WORD kWaveFormatIeeeFloat = 3;
constexpr WORD kWaveFormatExtensible = 0xFFFE;
// 100-ns units per second.
constexpr REFERENCE_TIME kReferenceTimePerSecond = 10000000;
constexpr DWORD kFrontCentre = 4;
constexpr DWORD kStateActive = 1;

// Clearing the pointer makes a second release harmless: the destructor releases the same
// interfaces again after CloseCapture.
template <typename T>
void ReleaseAndClear(T*& pointer)
{
    if (pointer) {
        pointer->Release();
        pointer = nullptr;
    }
}

// 16-bit integer or 32-bit float samples, one or two channels: what the converter reads.
bool Convertible(const WAVEFORMATEX* format)
{
    bool isFloat = format->wFormatTag == kWaveFormatIeeeFloat;
    bool isPcm = format->wFormatTag == kWaveFormatPcm;
    // The extensible layout adds 22 bytes to WAVEFORMATEX. With a smaller cbSize SubFormat would
    // lie beyond the structure, so such a format counts as neither float nor PCM.
    if (format->wFormatTag == kWaveFormatExtensible && format->cbSize >= 22) {
        const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
        isFloat = IsEqualGUID(extensible->SubFormat, kSubtypeIeeeFloat);
        isPcm = IsEqualGUID(extensible->SubFormat, kSubtypePcm);
    }
    // Width and sample kind have to agree, and Handles gets only the channel count and the width.
    // 32-bit integer samples are therefore refused here.
    return CaptureConverter::Handles(format->nChannels, format->wBitsPerSample) &&
           ((format->wBitsPerSample == 32 && isFloat) || (format->wBitsPerSample == 16 && isPcm));
}

// Appends the endpoint's name (its friendly name, else its id); false when the list is full.
bool AppendName(IMMDevice* endpoint, const wchar_t* id, size_t& used, UINT index)
{
    char name[kDeviceListBytes] = {};
    IPropertyStore* store = nullptr;
    PROPVARIANT value;
    PropVariantInit(&value);
    // The id is the fallback for when the property store can't be opened or holds no string name.
    const wchar_t* wide = id;
    if (SUCCEEDED(endpoint->OpenPropertyStore(STGM_READ, &store))) {
        if (SUCCEEDED(store->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR && value.pwszVal) {
            wide = value.pwszVal;
        }
    }
    // The buffer starts zeroed and its last byte is held back, so name stays terminated even if
    // the conversion runs out of room.
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, int(sizeof name) - 1, nullptr, nullptr);
    // wide may point into value, so the value is cleared only after the conversion.
    PropVariantClear(&value);
    ReleaseAndClear(store);
    const size_t length = strlen(name);
    // The name, its zero byte and the list's closing empty name.
    if (used + length + 2 > kDeviceListBytes) {
        KVAL_Log(KVAL_LOG_ERROR, "out of space for device string %d\n", int(index));
        return false;
    }
    std::memcpy(g_DeviceList + used, name, length + 1);
    // The next name starts right behind this zero byte. The rest of the list is still zero from
    // the memset in kvalcListCaptureDevices, which supplies the closing empty name.
    used += length + 1;
    return true;
}

}  // namespace

// The calling thread needs COM initialised. The returned text is the shared list, which the next
// call overwrites. If the enumerator can't be created the list is empty, so a later open finds no
// device.
const char* kvalcListCaptureDevices()
{
    std::memset(g_DeviceList, 0, sizeof g_DeviceList);
    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                      reinterpret_cast<void**>(&enumerator));
    if (FAILED(result)) {
        KVAL_Log(KVAL_LOG_ERROR, "CoCreateInstance failed with return 0x%08x\n", unsigned(result));
        return g_DeviceList;
    }
    ReleaseAndClear(g_DeviceCollection);
    result = enumerator->EnumAudioEndpoints(eCapture, kStateActive, &g_DeviceCollection);
    UINT count = 0;
    if (FAILED(result)) {
        KVAL_Log(KVAL_LOG_ERROR, "pEnumerator failed with return 0x%08x\n", unsigned(result));
    } else if (FAILED(result = g_DeviceCollection->GetCount(&count))) {
        KVAL_Log(KVAL_LOG_ERROR, "gpCaptureDevice->GetCount has failed with return 0x%08x\n", unsigned(result));
    }
    size_t used = 0;
    // result covers the collection as a whole, while step below belongs to one endpoint, so a
    // failing endpoint is skipped without ending the listing.
    for (UINT i = 0; SUCCEEDED(result) && i < count; ++i) {
        IMMDevice* endpoint = nullptr;
        HRESULT step = g_DeviceCollection->Item(i, &endpoint);
        if (FAILED(step)) {
            KVAL_Log(KVAL_LOG_ERROR, "g_pCaptureDeviceCollection->Item %d failed with return 0x%08x\n", int(i),
                     unsigned(step));
            continue;
        }
        wchar_t* id = nullptr;
        if (FAILED(step = endpoint->GetId(&id))) {
            KVAL_Log(KVAL_LOG_ERROR, "pEndpoint->GetId %d failed with return 0x%08x\n", int(i), unsigned(step));
            ReleaseAndClear(endpoint);
            continue;
        }
        const bool appended = AppendName(endpoint, id, used, i);
        // GetId allocates the string with the COM task allocator. AppendName has already converted
        // it, so it can go.
        CoTaskMemFree(id);
        ReleaseAndClear(endpoint);
        // A full list ends the listing; shorter names further on are not tried.
        if (!appended) {
            break;
        }
    }
    ReleaseAndClear(enumerator);
    return g_DeviceList;
}

// The unnamed frequency, format and buffer arguments are ignored; the stream is opened with the
// constants below.
ALCdevice_struct* kvalcCaptureOpenDevice(const char* name, uint32_t, uint32_t, uint32_t)
{
    int index = 0;
    const char* entry = g_DeviceList;
    // The walk ends at the empty name that closes the list. A null or empty name matches no entry
    // and runs to that end. Of two endpoints with the same name the first is taken.
    while (*entry && std::strcmp(entry, name ? name : "") != 0) {
        entry += strlen(entry) + 1;
        ++index;
    }
    if (!*entry || !g_DeviceCollection) {
        KVAL_Log(KVAL_LOG_ERROR, "could not find device %s\n", name ? name : "");
        return nullptr;
    }
    auto* device = new ALCdevice_capture_wasapi();
    // Item hands over a reference of its own, which the device's destructor releases.
    if (FAILED(g_DeviceCollection->Item(UINT(index), &device->Endpoint))) {
        KVAL_Log(KVAL_LOG_ERROR, "g_pCaptureDeviceCollection->Item %d\n", index);
        delete device;
        return nullptr;
    }
    device->OpenCapture(kCaptureOutputRate, kCaptureBufferSamples);
    // OpenCapture returns nothing, so a failure shows in the interfaces it left null.
    if (!device->Endpoint || !device->AudioClient || !device->CaptureClient) {
        delete device;
        return nullptr;
    }
    return device;
}

ALCdevice_capture_wasapi::ALCdevice_capture_wasapi() = default;

ALCdevice_capture_wasapi::~ALCdevice_capture_wasapi()
{
    // The thread writes the ring: it stops first.
    KVAL_ThreadJoin(&Thread);
    ReleaseAndClear(CaptureClient);
    ReleaseAndClear(AudioClient);
    ReleaseAndClear(Endpoint);
    delete Ring;
}

// Activates the client, agrees on a format, initialises the stream and only then starts the
// thread. CaptureClient is obtained after every step that can return early, so it is still null
// after each of those failures. What was acquired before stays for the destructor to release.
void ALCdevice_capture_wasapi::OpenCapture(uint32_t frequency, uint32_t bufferSamples)
{
    HRESULT result =
        Endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&AudioClient));
    if (FAILED(result)) {
        KVAL_Log(KVAL_LOG_ERROR, "m_pDevice->Activate failed with return 0x%08x\n", unsigned(result));
        return;
    }
    WAVEFORMATEXTENSIBLE desired = {};
    // Mono 32-bit float makes 4 bytes per frame, so 16000 Hz gives 64000 bytes per second. The 22
    // is the size of the extensible part.
    desired.Format = {kWaveFormatExtensible, 1, frequency, frequency * 4, 4, 32, 22};
    desired.Samples.wValidBitsPerSample = 32;
    desired.dwChannelMask = kFrontCentre;
    desired.SubFormat = kSubtypeIeeeFloat;
    Rate = frequency;
    Channels = 1;
    Bits = 32;
    // The division is in whole seconds: 32000 / 16000 gives 2, which is 20000000 units. A buffer
    // shorter than one second would give 0.
    const REFERENCE_TIME duration = REFERENCE_TIME(bufferSamples / frequency) * kReferenceTimePerSecond;
    WAVEFORMATEX* closest = nullptr;
    result = AudioClient->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &desired.Format, &closest);
    const WAVEFORMATEX* used = &desired.Format;
    // S_FALSE means that shared mode offers a near format instead. Rate, Channels and Bits have to
    // follow it, because the converter and the slice sizes in HandlePacket are built from them.
    if (result == S_FALSE && closest) {
        used = closest;
        Rate = closest->nSamplesPerSec;
        Channels = closest->nChannels;
        Bits = closest->wBitsPerSample;
    } else if (result != S_OK) {
        KVAL_Log(KVAL_LOG_ERROR, "m_pAudioClient->IsFormatSupported failed with return 0x%08x\n", unsigned(result));
        CoTaskMemFree(closest);
        return;
    }
    KVAL_Log(KVAL_LOG_INFO, "Using audio input with stream format: %d Hz - %d channel(s) - %d bits/sample\n", int(Rate),
             int(Channels), int(Bits));
    // A layout the converter would misread fails the open.
    if (!Convertible(used)) {
        KVAL_Log(KVAL_LOG_ERROR, "Unhandled input format : %d channels, %d bits per sample\n", int(Channels),
                 int(Bits));
        CoTaskMemFree(closest);
        return;
    }
    result = AudioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, duration, 0, used, nullptr);
    // used may point at closest, so it is freed only after Initialize has read the format.
    CoTaskMemFree(closest);
    if (FAILED(result)) {
        KVAL_Log(KVAL_LOG_ERROR, "m_pAudioClient->GetMixFormat failed with return 0x%08x\n", unsigned(result));
        return;
    }
    result = AudioClient->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&CaptureClient));
    if (FAILED(result)) {
        KVAL_Log(KVAL_LOG_ERROR, "m_pAudioClient->GetService failed with return 0x%08x\n", unsigned(result));
        return;
    }
    AudioClient->Start();
    // Two bytes per 16-bit mono sample: 32000 samples make a ring of 64000 bytes, 2 s at 16000 Hz.
    // Ring and converter have to exist before the thread starts, since HandlePacket drops packets
    // without them and the thread must not see them being replaced.
    WasapiCapture_PrepareForPackets(this, size_t(bufferSamples) * 2);
    KVAL_ThreadCreate(&Thread, WasapiCapture_Thread, this);
}

// The ring stays, so samples captured before the close can still be read; the destructor deletes
// it.
void ALCdevice_capture_wasapi::CloseCapture()
{
    if (AudioClient) {
        const HRESULT result = AudioClient->Stop();
        if (FAILED(result)) {
            KVAL_Log(KVAL_LOG_ERROR, "m_pAudioClient->Stop failed with return 0x%08x\n", unsigned(result));
        }
    }
    // PollOnce uses CaptureClient without a null check, so the thread has to end before the
    // interfaces are released.
    KVAL_ThreadJoin(&Thread);
    ReleaseAndClear(Endpoint);
    ReleaseAndClear(AudioClient);
    ReleaseAndClear(CaptureClient);
}

// Without a ring the buffer is left untouched. A sample is 2 bytes, so 320 samples ask the ring
// for 640 bytes.
void ALCdevice_capture_wasapi::CaptureSamples(void* buffer, uint32_t samples)
{
    if (Ring) {
        Ring->Read(buffer, size_t(samples) * 2);
    }
}

uint32_t ALCdevice_capture_wasapi::AvailableSamples() { return Ring ? uint32_t(Ring->Available() / 2) : 0; }

void ALCdevice_capture_wasapi::HandlePacket(const uint8_t* data, uint32_t frames, bool silent)
{
    // Recorded data is only what arrives while capturing.
    if (!Capturing.load() || !Ring || !Converter) {
        return;
    }
    const uint32_t frameBytes = Channels * Bits / 8;
    // Slices hold whole frames: stereo 32-bit frames are 8 bytes, so 1024 of them fit in Staging,
    // and mono 16-bit frames are 2 bytes, so 4096 fit.
    const uint32_t sliceFrames = kCaptureStagingBytes / frameBytes;
    // Runs once per packet and not per slice, as the slices are consecutive parts of the same
    // packet.
    Converter->StartPacket();
    uint32_t count = 0;
    for (uint32_t done = 0; done < frames;) {
        // With 1024 frames per slice, a packet of 2500 frames goes through as 1024, 1024 and 452.
        const uint32_t slice = std::min(sliceFrames, frames - done);
        // Silence is converted like sound, so a silent packet takes up its time in the ring
        // instead of shortening the recording.
        if (silent || !data) {
            std::memset(Staging, 0, size_t(slice) * frameBytes);
        } else {
            std::memcpy(Staging, data + size_t(done) * frameBytes, size_t(slice) * frameBytes);
        }
        // One slice can yield more samples than Output has room for. A full Output goes to the
        // ring and the conversion resumes until the slice is used up. count carries over to the
        // next slice, so only the last write of a packet can be shorter than 2048 samples.
        do {
            count += Converter->Convert(Staging, slice, Output + count, kCaptureOutputSamples - count);
            if (count == kCaptureOutputSamples) {
                Ring->Write(Output, size_t(count) * 2);
                count = 0;
            }
        } while (!Converter->SliceDone());
        done += slice;
    }
    if (count > 0) {
        Ring->Write(Output, size_t(count) * 2);
    }
}

// Drains the endpoint until no packet is waiting. A failure ends this poll only; the thread tries
// again after its next sleep.
void ALCdevice_capture_wasapi::PollOnce()
{
    UINT32 frames = 0;
    HRESULT result = CaptureClient->GetNextPacketSize(&frames);
    if (FAILED(result)) {
        KVAL_Log(KVAL_LOG_ERROR, "m_captureClient->GetNextPacketSize failed : 0x%08x\n", unsigned(result));
    }
    while (SUCCEEDED(result) && frames > 0) {
        BYTE* data = nullptr;
        UINT32 got = 0;
        DWORD flags = 0;
        result = CaptureClient->GetBuffer(&data, &got, &flags, nullptr, nullptr);
        if (FAILED(result)) {
            // Nothing was handed over: nothing to copy or release.
            KVAL_Log(KVAL_LOG_ERROR, "m_captureClient->GetBuffer failed to read data : 0x%08x\n", unsigned(result));
            return;
        }
        // A mismatch is only logged, since the copy and the release below both go by got.
        if (got != frames) {
            KVAL_Log(KVAL_LOG_ERROR,
                     "m_captureClient->GetBuffer returning pNumFramesToRead not as expected (%d != %d)\n", int(got),
                     int(frames));
        }
        // The packet is as long as what was handed over, never more.
        HandlePacket(data, got, (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0);
        // data is valid only until this call, and HandlePacket has copied it by then. The count
        // has to be the one GetBuffer returned, and the packet must be released before the next
        // GetBuffer.
        const HRESULT released = CaptureClient->ReleaseBuffer(got);
        if (FAILED(released)) {
            KVAL_Log(KVAL_LOG_ERROR, "m_captureClient->ReleaseBuffer failed to release data : 0x%08x\n",
                     unsigned(released));
        }
        result = CaptureClient->GetNextPacketSize(&frames);
        if (FAILED(result)) {
            KVAL_Log(KVAL_LOG_ERROR, "m_captureClient->GetNextPacketSize failed : 0x%08x\n", unsigned(result));
        }
    }
}

// The converter takes Rate, Channels and Bits as they are now, so they have to be set first. The
// old ring is deleted, so the capture thread must not be running.
void WasapiCapture_PrepareForPackets(ALCdevice_capture_wasapi* device, uint32_t ringBytes)
{
    delete device->Ring;
    device->Ring = new WasapiCapture_RingBuffer(ringBytes);
    device->Converter = std::make_unique<CaptureConverter>(device->Rate, device->Channels, device->Bits);
}

void WasapiCapture_Thread(void* argument)
{
    auto* device = static_cast<ALCdevice_capture_wasapi*>(argument);
    // COM is initialised per thread, and this thread calls the capture client.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The stop request is seen between polls, so a join can wait for one poll and one sleep of 10
    // ms.
    while (!KVAL_ThreadShouldStop(&device->Thread)) {
        device->PollOnce();
        KVAL_Sleep(kCapturePollMilliseconds);
    }
    // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize; a failed one
    // must not be balanced.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
}
