// The ring of captured 16-bit samples between the capture thread and the game thread.
#pragma once

#include "KVAL/src/KVALPlatform.h"

#include <cstddef>
#include <cstdint>

// One byte always stays free, so a full ring holds Size - 1 bytes; new data that does not fit is
// dropped, unread data is never overwritten. Writes move whole samples only: half of one taken into
// a nearly full ring would shift every later sample by a byte.
class WasapiCapture_RingBuffer {
public:
    explicit WasapiCapture_RingBuffer(size_t size);
    ~WasapiCapture_RingBuffer();
    WasapiCapture_RingBuffer(const WasapiCapture_RingBuffer&) = delete;
    WasapiCapture_RingBuffer& operator=(const WasapiCapture_RingBuffer&) = delete;

    size_t Available();
    // Each returns the bytes moved.
    size_t Read(void* destination, size_t bytes);
    size_t Write(const void* source, size_t bytes);

private:
    size_t FreeBytes() const;

    KVALMutexHolder m_Lock;
    uint8_t* m_Data;
    size_t m_Size;
    size_t m_ReadPos = 0;
    size_t m_WritePos = 0;
};
