// A delay's sample memory: an interleaved buffer with one write position per channel.
#pragma once

#include "KVAL/src/AudioBuffer.h"

#include <cstdint>

class DelayLine : public AudioBuffer {
public:
    DelayLine() = default;
    ~DelayLine() override;

    // Zero-fills the samples; the write positions are kept unless the channel count grows past them.
    void Resize(int32_t channels, int32_t frames) override;

    int32_t* Positions() { return m_Positions; }

private:
    int32_t* m_Positions = nullptr;
    int32_t m_PositionCount = 0;
};
