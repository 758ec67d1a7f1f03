// The capture device: a capture endpoint opened by name in shared mode, polled on its own thread,
// its packets converted to 16-bit mono at 16000 Hz into a ring the game thread reads.
#pragma once

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/CaptureConverter.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct IAudioCaptureClient;
struct IAudioClient;
struct IMMDevice;
class WasapiCapture_RingBuffer;

// Bytes of one packet slice as the endpoint delivers it, and converted samples of one slice.
constexpr uint32_t kCaptureStagingBytes = 8192;
constexpr uint32_t kCaptureOutputSamples = 2048;
// The stream always opened: 16000 Hz with a buffer of 32000 samples (2 s).
constexpr uint32_t kCaptureBufferSamples = 32000;
// The capture thread polls the endpoint this often.
constexpr int32_t kCapturePollMilliseconds = 10;

struct ALCdevice_capture_wasapi : ALCdevice_struct {
    ALCdevice_capture_wasapi();
    // Stops the thread before the ring it writes goes.
    ~ALCdevice_capture_wasapi() override;

    void OpenCapture(uint32_t frequency, uint32_t bufferSamples) override;
    void CloseCapture() override;
    void StartCapture() override { Capturing.store(true); }
    void StopCapture() override { Capturing.store(false); }
    void CaptureSamples(void* buffer, uint32_t samples) override;
    uint32_t AvailableSamples() override;

    // Converts one packet of frames (null data or the silent flag give silence) into the ring while
    // capturing; packets larger than Staging or Output go through in slices.
    void HandlePacket(const uint8_t* data, uint32_t frames, bool silent);
    // One poll of the endpoint: every waiting packet.
    void PollOnce();

    KVALThreadHolder Thread;
    WasapiCapture_RingBuffer* Ring = nullptr;
    IMMDevice* Endpoint = nullptr;
    IAudioCaptureClient* CaptureClient = nullptr;
    IAudioClient* AudioClient = nullptr;
    uint32_t Rate = 16000;
    uint32_t Channels = 0;
    uint32_t Bits = 0;
    std::atomic<bool> Capturing{false};
    uint8_t Staging[kCaptureStagingBytes] = {};
    int16_t Output[kCaptureOutputSamples] = {};
    std::unique_ptr<CaptureConverter> Converter;
};

// The active capture endpoints' names, each ended by a zero byte, the list by an empty name.
const char* kvalcListCaptureDevices();
// Opens the endpoint of that exact name from the last list; null when there is none or it fails to
// open. The stream is always 16000 Hz with 32000 samples of buffer.
ALCdevice_struct* kvalcCaptureOpenDevice(const char* name, uint32_t frequency, uint32_t format, uint32_t bufferSamples);
// Makes the ring and the converter of a device whose Rate, Channels and Bits are set, without an
// endpoint; tests feed it packets with HandlePacket.
void WasapiCapture_PrepareForPackets(ALCdevice_capture_wasapi* device, uint32_t ringBytes);

// The capture thread.
void WasapiCapture_Thread(void* device);
