// SequenceEventQueues: the queues' storage, the step of a head, and the sprite message events a sprite's own sequence queues.
#include "Files/Sequence/SequenceEventQueues.h"

#include "Files/Sequence/CSequence.h"

// Keyframes that a moving head passes are gathered in these three growable arrays, two for message
// entries and one for moments. QueueSpriteMessageEvents turns a sequence's speed into a step, has
// its store searched for the message keyframes between two head positions and appends each to the
// sprite queue with the caller's id. The storage is kept until SequenceEvents_FreeQueues gives it
// back.
SequenceEventQueue<SequenceMessageEntry> g_SequenceMessageEventQueue;
SequenceEventQueue<SequenceMomentEntry> g_SequenceMomentQueue;
SequenceEventQueue<SequenceMessageEntry> g_SpriteMessageEventQueue;

float SequenceEvents_Step(float playbackSpeed, int32_t speedType, double gameSpeed, float scale, float* direction)
{
    float step = playbackSpeed;
    if (speedType == SEQUENCE_SPEED_PER_SECOND) {
        step = static_cast<float>(static_cast<double>(playbackSpeed) / gameSpeed);
    }
    if (scale != 0.0f) {
        step *= scale;
    }
    // The sign moves into the direction: speed 30 per second at game speed 60 with scale -2 gives
    // 0.5, then -1, and returns 1 with the direction negated.
    if (step < 0.0f) {
        step = -step;
        *direction = -*direction;
    }
    return step;
}

void SequenceEvents_FreeQueues()
{
    g_SequenceMessageEventQueue.Free();
    g_SequenceMomentQueue.Free();
    g_SpriteMessageEventQueue.Free();
}

// A member of the sequence, kept beside the queue it fills.
void CSequence::QueueSpriteMessageEvents(CSequence* sequence, int32_t id, float speed, float scale, float direction,
                                         float from, float to)
{
    if (sequence == nullptr || sequence->messageEventKeyframes == nullptr) {
        return;
    }
    // The direction is a by-value copy, so a turn made here reaches the search below but not the
    // caller.
    const float step = SequenceEvents_Step(sequence->playbackSpeed, sequence->playbackSpeedType, speed, scale, &direction);
    CKeyFrameStore<CMessageEventKey>* store = sequence->messageEventKeyframes;
    SequenceEvents_ForEachPassed(store, sequence->loopmode, step, sequence->length, from, to, direction, false,
                                 [store, id](int32_t index) {
                                     g_SpriteMessageEventQueue.Append(SequenceMessageEntry{store->At(index), id});
                                 });
}
