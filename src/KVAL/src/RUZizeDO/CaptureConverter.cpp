// Capture conversion: mixing to mono, clamping floats, and stepping through the input at its rate.
#include "KVAL/src/RUZizeDO/CaptureConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Resamples captured frames by stepping a fixed-point position through them and taking the nearest
// earlier frame, with no filtering or interpolation. StartPacket resets the position, then Convert
// runs for each slice in order, and m_Position and m_Fraction carry over between calls.
constexpr uint32_t kFractionMask = (1u << kCaptureFractionBits) - 1;
// Full scale of a 16-bit sample made from a float in -1 to 1.
constexpr float kFloatScale = 32767.0f;

float ReadFloat(const uint8_t* at)
{
    float value = 0.0f;
    std::memcpy(&value, at, sizeof value);
    // NaN and values beyond full scale would overflow the 16-bit conversion.
    return std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
}

int16_t ReadShort(const uint8_t* at)
{
    int16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

bool CaptureConverter::Handles(uint32_t channels, uint32_t bits)
{
    return (channels == 1 || channels == 2) && (bits == 16 || bits == 32);
}

// The step is input frames per output sample in 1/16384ths: 48000 Hz gives 3 * 16384 = 49152. The
// floor of 1 keeps Convert moving when the rate is 0.
CaptureConverter::CaptureConverter(uint32_t rate, uint32_t channels, uint32_t bits)
    : m_Channels(channels), m_Bits(bits),
      m_Step(std::max(1u, uint32_t(float(rate) / float(kCaptureOutputRate) * float(1u << kCaptureFractionBits))))
{
}

void CaptureConverter::StartPacket()
{
    m_Position = 0;
    m_Fraction = 0;
    m_SliceDone = false;
}

int16_t CaptureConverter::Sample(const uint8_t* frames, uint32_t index) const
{
    const uint32_t sampleBytes = m_Bits / 8;
    const uint8_t* frame = frames + size_t(index) * m_Channels * sampleBytes;
    if (m_Bits == 16) {
        // Summing in 32 bits keeps two loud samples from overflowing before the halving.
        return m_Channels == 1 ? ReadShort(frame) : int16_t((int32_t(ReadShort(frame)) + ReadShort(frame + 2)) / 2);
    }
    if (m_Channels == 1) {
        return int16_t(ReadFloat(frame) * kFloatScale);
    }
    return int16_t((ReadFloat(frame) * kFloatScale + ReadFloat(frame + 4) * kFloatScale) * 0.5f);
}

uint32_t CaptureConverter::Convert(const uint8_t* frames, uint32_t count, int16_t* out, uint32_t capacity)
{
    uint32_t written = 0;
    m_SliceDone = false;
    while (m_Position < count && written < capacity) {
        out[written++] = Sample(frames, m_Position);
        m_Fraction += m_Step;
        m_Position += m_Fraction >> kCaptureFractionBits;
        m_Fraction &= kFractionMask;
    }
    // The overshoot becomes the start in the next slice: with 4 frames and a step of 3.0, frames 0
    // and 3 are read, position 6 becomes 2.
    if (m_Position >= count) {
        m_Position -= count;
        m_SliceDone = true;
    }
    return written;
}
