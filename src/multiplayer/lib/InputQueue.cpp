// InputQueue: a player's ring of input records, initialised for prediction.
#include "multiplayer/lib/InputQueue.h"

#include "Files/Support/Support_Assert.h"

// Puts a player's queue into its starting state and gives bounds-asserted read access to its
// markers and records. Each record goes through GameInput::Init, so an inputSize outside 1 to 30
// ends the process.
void InputQueue::Init(int32_t index, int32_t inputSize)
{
    m_index = index;
    for (GameInput& record : m_records) {
        record.Init(nullptr, inputSize);
    }
    m_prediction.Init(nullptr, inputSize);
    m_firstFrame = true;
    for (int32_t& marker : m_markers) {
        marker = GAMEINPUT_NO_FRAME;
    }
}

int32_t InputQueue::Marker(int32_t which) const
{
    SUPPORT_ASSERT(which >= 0 && which < INPUT_QUEUE_MARKERS);
    return m_markers[which];
}

const GameInput& InputQueue::Record(int32_t slot) const
{
    // Slots are ring positions from 0 to 127, not frame numbers.
    SUPPORT_ASSERT(slot >= 0 && slot < INPUT_QUEUE_RECORDS);
    return m_records[slot];
}
