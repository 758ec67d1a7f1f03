// The output device without hardware: its thread mixes real-time blocks into memory nobody reads.
#pragma once

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"

#include <atomic>

struct ALCdevice_null : ALCdevice_struct {
    ~ALCdevice_null() override;
    void StartPlayback() override;
    void StopPlayback() override;

    KVALThreadHolder Thread;
    void* Block = nullptr;  // one block in the device format, made by the thread
    std::atomic<uint64_t> BlocksMixed{0};
};

// The thread body: mixes every block that is due, then sleeps 1 ms.
void NullDevice_MixThread(void* device);
