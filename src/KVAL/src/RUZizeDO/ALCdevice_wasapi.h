// The output device that plays through the system's default render endpoint (shared mode, event-driven).
#pragma once

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"

#include <cstdint>

struct IAudioClient;
struct IAudioRenderClient;
typedef struct tWAVEFORMATEX WAVEFORMATEX;

struct ALCdevice_wasapi : ALCdevice_struct {
    ~ALCdevice_wasapi() override;
    // Activates and initialises the audio client in the endpoint's mix format; a failure sets the
    // pending error, so the caller falls back to the null device.
    void OpenPlayback(const char* name) override;
    // Releases the clients and the buffer event.
    void ClosePlayback() override;
    void StartPlayback() override;
    void StopPlayback() override;

    KVALThreadHolder Thread;
    IAudioClient* AudioClient = nullptr;
    IAudioRenderClient* RenderClient = nullptr;
    void* BufferEvent = nullptr;
    uint32_t BufferFrames = 0;
};

// The device Format for an endpoint mix format: float32 or 16-bit with 1, 2, 4, 6, 7 or 8 channels;
// 0 for anything the mixer cannot write as it is laid out.
uint32_t Wasapi_FormatForMix(const WAVEFORMATEX* mix);

// The render thread: fills the free part of the endpoint buffer at each buffer event.
void WasapiDevice_RenderThread(void* device);
