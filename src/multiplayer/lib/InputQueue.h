// InputQueue: one player's ring of input records for input prediction. The local back ends configure
// no players, so queues are only made, never read or written.
#pragma once

#include "multiplayer/lib/GameInput.h"

#include <cstdint>

// Records in a player's ring.
constexpr int32_t INPUT_QUEUE_RECORDS = 128;
// Frame markers of the prediction (the frames last added, requested, predicted and so on).
constexpr int32_t INPUT_QUEUE_MARKERS = 7;

class InputQueue {
public:
    // Every record (and the prediction record) sized to inputSize, the first-frame flag set and every
    // marker at no frame.
    void Init(int32_t index, int32_t inputSize);

    int32_t Index() const { return m_index; }
    bool IsFirstFrame() const { return m_firstFrame; }
    int32_t Marker(int32_t which) const;
    const GameInput& Record(int32_t slot) const;
    const GameInput& Prediction() const { return m_prediction; }

private:
    int32_t m_index = -1;
    GameInput m_records[INPUT_QUEUE_RECORDS];
    GameInput m_prediction;
    bool m_firstFrame = true;
    int32_t m_markers[INPUT_QUEUE_MARKERS] = {};
};
