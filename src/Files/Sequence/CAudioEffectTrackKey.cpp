// CAudioEffectTrackKey: construction under its script class and properties, marking its own curve.
#include "Files/Sequence/CAudioEffectTrackKey.h"

#include <iterator>

#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/TrackKeyProperties.h"

namespace {

// Sets up an audio-effect keyframe's script class, through which a script reads and writes its
// value or curve, and reports the curve to the garbage collector.
KVObjectBase* g_Prototype = nullptr;

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"value", &TrackKey_GetValue<CAudioEffectTrackKey>, &TrackKey_SetValue<CAudioEffectTrackKey>},
    {"curve", &TrackKey_GetCurveOf<CAudioEffectTrackKey>, &TrackKey_SetCurveOf<CAudioEffectTrackKey>},
};

}  // namespace

CAudioEffectTrackKey::CAudioEffectTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceAudioEffectKeyframeData", "SequenceAudioEffectKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}

bool CAudioEffectTrackKey::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!CTrackKeyBase::Mark(markBits, bitCount)) {
        return false;
    }
    // The curve may be reachable through this key alone; left out of the queue, it could be
    // collected while the key still points to it.
    Sequence_QueueMark(curve.curve);
    return true;
}
