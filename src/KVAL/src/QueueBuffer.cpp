// The block of a stream's buffer queue: its fill state, markers and AL format.
#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"


namespace {

// AL formats by channel count (rows) and bytes per sample 1, 2, 4 and 8 (columns); 0 is none.
struct FormatChoice {
    int32_t Channels;
    uint32_t ByBytes[4];
};

// Channel counts without a row, such as 3 or 5, have no format.
constexpr FormatChoice kFormatChoices[] = {
    {1, {AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_MONO_DOUBLE_EXT}},
    {2, {AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO_DOUBLE_EXT}},
    {4, {AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32, 0}},
    {6, {AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32, 0}},
    {7, {AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32, 0}},
    {8, {AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32, 0}},
};

// Other widths give -1, for example 3 bytes for packed 24-bit samples.
int32_t ByteColumn(int32_t bytesPerSample)
{
    switch (bytesPerSample) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
    }
}

uint32_t ChooseFormat(int32_t channels, int32_t bytesPerSample)
{
    const int32_t column = ByteColumn(bytesPerSample);
    // This check comes before the table is read, because -1 would index in front of ByBytes.
    if (column < 0) {
        return 0;
    }
    for (const FormatChoice& row : kFormatChoices) {
        if (row.Channels == channels) {
            // Two channels of 2 bytes pick column 1 of the second row, AL_FORMAT_STEREO16; four
            // channels of 8 bytes give 0.
            return row.ByBytes[column];
        }
    }
    return 0;
}

}  // namespace

// The block only points at data and never frees it, so the memory has to outlive the block.
QueueBuffer::QueueBuffer(uint8_t* data, uint64_t capacity, uint32_t name)
    : m_Data(data), m_Capacity(capacity), m_Name(name)
{
}

// Only the markers really move: both objects point at the same bytes afterwards, and other keeps
// its capacity and fill count.
QueueBuffer::QueueBuffer(QueueBuffer&& other) noexcept
    : m_Data(other.m_Data), m_Capacity(other.m_Capacity), m_Used(other.m_Used), m_Markers(std::move(other.m_Markers)),
      m_Name(other.m_Name), m_Frequency(other.m_Frequency), m_Format(other.m_Format)
{
    other.m_Markers.clear();
}

QueueBuffer& QueueBuffer::operator=(QueueBuffer&& other) noexcept
{
    // Without this test a self-assignment would clear the block's own markers.
    if (this != &other) {
        m_Data = other.m_Data;
        m_Capacity = other.m_Capacity;
        m_Used = other.m_Used;
        m_Markers = std::move(other.m_Markers);
        other.m_Markers.clear();
        m_Name = other.m_Name;
        m_Frequency = other.m_Frequency;
        m_Format = other.m_Format;
    }
    return *this;
}

void QueueBuffer::SetFormat(uint32_t frequency, int32_t channels, int32_t bytesPerSample)
{
    m_Frequency = frequency;
    const uint32_t format = ChooseFormat(channels, bytesPerSample);
    // A failed choice overwrites the earlier format too, so a block never keeps a format that
    // doesn't match its new layout.
    m_Format = format ? int32_t(format) : -1;
    if (!format) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to set buffer format\n");
    }
}

// Called after bytes were written at GetWritePointer. Past the free space m_Used would exceed
// m_Capacity and the unsigned GetFree would wrap to a huge value.
void QueueBuffer::Advance(uint64_t bytes)
{
    KVAL_ASSERT(bytes <= GetFree());
    m_Used += bytes;
}

void QueueBuffer::Reset()
{
    m_Markers.clear();
    m_Used = 0;
}
