// CColorTrackKey: construction under its script class, marking its own curve.
#include "Files/Sequence/CColorTrackKey.h"

#include "Files/Sequence/CAnimCurve.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CColorTrackKey::CColorTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype")
{
}

bool CColorTrackKey::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!CTrackKeyBase::Mark(markBits, bitCount)) {
        return false;
    }
    Sequence_QueueMark(curve.curve);
    return true;
}
