// The capture ring: wrapping copies under its lock, one byte kept free to tell full from empty.
#include "KVAL/src/RUZizeDO/WasapiCapture_RingBuffer.h"
#include "KVAL/src/KVALScopedLock.h"

#include <algorithm>
#include <cstring>

namespace {

// The bytes of one captured sample.
constexpr size_t kSampleBytes = 2;

}  // namespace

// m_Data is declared before m_Size, so the size test sees the finished allocation. A failed
// allocation leaves m_Size at 0, and Read and Write then move 0 bytes.
WasapiCapture_RingBuffer::WasapiCapture_RingBuffer(size_t size)
    : m_Data(static_cast<uint8_t*>(KVAL_Alloc(size))), m_Size(m_Data ? size : 0)
{
    KVAL_MutexCreate(&m_Lock);
}

WasapiCapture_RingBuffer::~WasapiCapture_RingBuffer()
{
    KVAL_Free(m_Data);
    KVAL_MutexDestroy(&m_Lock);
}

size_t WasapiCapture_RingBuffer::Available()
{
    KVALScopedLock lock(m_Lock);
    // Adding m_Size first keeps the unsigned difference from underflowing after a wrap: with size
    // 8, read at 6 and write at 2, (2 + 8 - 6) % 8 gives 4.
    return m_Size ? (m_WritePos + m_Size - m_ReadPos) % m_Size : 0;
}

size_t WasapiCapture_RingBuffer::FreeBytes() const
{
    // Takes no lock, as Write calls it with the lock held. For the same positions (6 + 8 - 2 - 1)
    // % 8 gives 3.
    return m_Size ? (m_ReadPos + m_Size - m_WritePos - 1) % m_Size : 0;
}

size_t WasapiCapture_RingBuffer::Read(void* destination, size_t bytes)
{
    KVALScopedLock lock(m_Lock);
    const size_t available = m_Size ? (m_WritePos + m_Size - m_ReadPos) % m_Size : 0;
    const size_t moved = std::min(available, bytes);
    // Splits the copy at the block's end; the remainder, often 0 bytes, continues from its start.
    const size_t first = std::min(moved, m_Size - m_ReadPos);
    auto* out = static_cast<uint8_t*>(destination);
    std::memcpy(out, m_Data + m_ReadPos, first);
    std::memcpy(out + first, m_Data, moved - first);
    if (m_Size) {
        m_ReadPos = (m_ReadPos + moved) % m_Size;
    }
    return moved;
}

size_t WasapiCapture_RingBuffer::Write(const void* source, size_t bytes)
{
    KVALScopedLock lock(m_Lock);
    size_t moved = std::min(FreeBytes(), bytes);
    // With 3 bytes free, a request for 4 moves 2.
    moved -= moved % kSampleBytes;
    const size_t first = std::min(moved, m_Size - m_WritePos);
    const auto* in = static_cast<const uint8_t*>(source);
    std::memcpy(m_Data + m_WritePos, in, first);
    std::memcpy(m_Data, in + first, moved - first);
    if (m_Size) {
        m_WritePos = (m_WritePos + moved) % m_Size;
    }
    return moved;
}
