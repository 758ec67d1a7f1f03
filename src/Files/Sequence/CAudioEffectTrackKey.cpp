// CAudioEffectTrackKey: construction under its script class, marking its own curve.
#include "Files/Sequence/CAudioEffectTrackKey.h"

#include "Files/Sequence/CAnimCurve.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CAudioEffectTrackKey::CAudioEffectTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceAudioEffectKeyframeData", "SequenceAudioEffectKeyframeDataPrototype")
{
}

bool CAudioEffectTrackKey::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!CTrackKeyBase::Mark(markBits, bitCount)) {
        return false;
    }
    Sequence_QueueMark(curve.curve);
    return true;
}
