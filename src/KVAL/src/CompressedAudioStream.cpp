// The loop region and end state shared by every stream reader.
#include "KVAL/src/CompressedAudioStream.h"

#include <algorithm>
#include <cmath>

namespace {

// Frames beyond this are clamped: past any real stream, and inside the range a double converts exactly.
constexpr double kFrameLimit = 9.0e18;

}  // namespace

// Scales by the reader's own sample rate and drops the fraction toward zero: at 48000 Hz, 0.5 s is
// frame 24000, and a time less than one frame either side of zero is frame 0.
std::optional<int64_t> CompressedAudioStream::FrameAt(double seconds) const
{
    const double frames = std::trunc(double(m_Info.SampleRate) * seconds);
    // The test comes before the conversion because clamp passes NaN through, and casting it to an
    // integer is undefined.
    if (std::isnan(frames)) {
        return std::nullopt;
    }
    return int64_t(std::clamp(frames, -kFrameLimit, kFrameLimit));
}

void CompressedAudioStream::SetLooping(bool looping)
{
    m_Looping = looping;
    RefreshEndState();
}

void CompressedAudioStream::SetLoopStart(double seconds)
{
    const std::optional<int64_t> frame = FrameAt(seconds);
    if (!frame) {
        return;
    }
    const int64_t f = *frame;
    if (f >= m_Length) {
        // A start past the end lands on the last frame: 1200 in a 1000-frame stream becomes 999,
        // and an empty stream gives 0.
        m_LoopStart = std::max<int64_t>(m_Length - 1, 0);
    } else if (f < 0) {
        m_LoopStart = 0;
    } else if (f >= m_LoopEnd) {
        // The start stays below the loop end: 600 with an end of 500 becomes 499.
        m_LoopStart = std::max<int64_t>(m_LoopEnd - 1, 0);
    } else {
        m_LoopStart = f;
    }
    RefreshEndState();
}

void CompressedAudioStream::SetLoopEnd(double seconds)
{
    const std::optional<int64_t> frame = FrameAt(seconds);
    if (!frame) {
        return;
    }
    const int64_t f = *frame;
    // Frame 0 stands for the whole stream, so a loop end of 0 seconds loops at the very end.
    if (f == 0 || f > m_Length) {
        m_LoopEnd = m_Length;
    } else if (f < 0) {
        m_LoopEnd = 1;
    } else if (f <= m_LoopStart) {
        m_LoopEnd = std::min(m_LoopStart + 1, m_Length);
    } else {
        m_LoopEnd = f;
    }
    RefreshEndState();
}

void CompressedAudioStream::RefreshEndState()
{
    if (m_State != StreamState::Ended) {
        return;
    }
    if (m_Position < m_Length || (m_Looping && IsInLoopRegion())) {
        m_State = StreamState::Ready;
    }
}
