// KeyframeBase: the script class every keyframe shows, and the stamps of keyframes whose keys follow curves of the table.
#include "Files/Sequence/Keyframe.h"

#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAudioEffectTrackKey.h"
#include "Files/Sequence/CRealTrackKey.h"

namespace {

KVObjectBase* g_KeyframePrototype = nullptr;

template <class Key>
void RefreshFromNamedCurves(Keyframe<Key>& keyframe)
{
    const uint32_t own = keyframe.modifiedStamp;
    for (auto& entry : *keyframe.channels) {
        CAnimCurve* curve = entry.value != nullptr ? AnimCurveTable_Get(entry.value->curve.index) : nullptr;
        if (curve != nullptr && curve->IsModifiedSince(own) &&
            static_cast<int32_t>(curve->modifiedStamp) > static_cast<int32_t>(keyframe.modifiedStamp)) {
            keyframe.modifiedStamp = curve->modifiedStamp;
        }
    }
}

}  // namespace

// The keyframe properties come with the script side of sequences; the class is named from the start.
KeyframeBase::KeyframeBase() : CSequenceBaseClass(OBJECT_KIND_KEYFRAME)
{
    InitWithPrototype(&g_KeyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype", nullptr, 0);
}

template <>
void Keyframe<CRealTrackKey>::RefreshModified()
{
    RefreshFromNamedCurves(*this);
}

template <>
void Keyframe<CAudioEffectTrackKey>::RefreshModified()
{
    RefreshFromNamedCurves(*this);
}
