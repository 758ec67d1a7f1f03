// A delay's sample memory with one write position per channel.
#include "KVAL/src/Effects/DelayLine.h"
#include "KVAL/src/KVALPlatform.h"

#include <algorithm>

// Keeps the write positions in an allocation apart from the samples, so a resize can clear the
// audio without losing them.
DelayLine::~DelayLine() { KVAL_Free(m_Positions); }

void DelayLine::Resize(int32_t channels, int32_t frames)
{
    channels = std::max(channels, 1);
    // Going from 8 channels to 2 keeps all eight positions.
    if (!m_Positions || channels > m_PositionCount) {
        KVAL_Free(m_Positions);
        m_Positions = static_cast<int32_t*>(KVAL_Alloc(size_t(channels) * sizeof(int32_t)));
        m_PositionCount = channels;
    }
    AudioBuffer::Resize(channels, frames);
}
