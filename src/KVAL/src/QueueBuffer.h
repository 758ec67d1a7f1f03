// One block of decoded PCM that a stream fills and a source uploads into its AL buffer.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The bytes of one block of a stream's buffer queue.
constexpr uint64_t kQueueBufferBytes = 16384;
// The AL buffer name of a block that has none (a whole decoded sound).
constexpr uint32_t kQueueBufferNoName = 0xFFFFFFFFu;

class QueueBuffer {
public:
    // A frame offset in this block and the stream position it starts at.
    using Marker = std::pair<uint64_t, uint64_t>;

    QueueBuffer(uint8_t* data, uint64_t capacity, uint32_t name);
    QueueBuffer(QueueBuffer&& other) noexcept;
    QueueBuffer& operator=(QueueBuffer&& other) noexcept;
    QueueBuffer(const QueueBuffer&) = delete;
    QueueBuffer& operator=(const QueueBuffer&) = delete;

    // Stores the frequency and the AL format of (channels, bytes per sample); -1 and an error line
    // when the library has none.
    void SetFormat(uint32_t frequency, int32_t channels, int32_t bytesPerSample);
    uint64_t GetFree() const { return m_Capacity - m_Used; }
    uint64_t GetUsed() const { return m_Used; }
    uint64_t GetCapacity() const { return m_Capacity; }
    uint8_t* GetWritePointer() const { return m_Data + m_Used; }
    void Advance(uint64_t bytes);
    void AddMarker(uint64_t frameOffset, uint64_t streamPosition)
    {
        m_Markers.emplace_back(frameOffset, streamPosition);
    }
    uint8_t* GetData() const { return m_Data; }
    int32_t GetFormat() const { return m_Format; }
    uint32_t GetBufferName() const { return m_Name; }
    uint32_t GetFrequency() const { return m_Frequency; }
    const std::vector<Marker>& GetMarkers() const { return m_Markers; }
    // Empties the block for the next fill; the format stays until the next SetFormat.
    void Reset();

private:
    uint8_t* m_Data;
    uint64_t m_Capacity;
    uint64_t m_Used = 0;
    std::vector<Marker> m_Markers;
    uint32_t m_Name;
    uint32_t m_Frequency = 0;
    int32_t m_Format = -1;
};
