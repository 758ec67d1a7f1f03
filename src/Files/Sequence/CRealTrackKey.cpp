// CRealTrackKey: construction under its script class, marking its own curve.
#include "Files/Sequence/CRealTrackKey.h"

#include "Files/Sequence/CAnimCurve.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CRealTrackKey::CRealTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype")
{
}

bool CRealTrackKey::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!CTrackKeyBase::Mark(markBits, bitCount)) {
        return false;
    }
    Sequence_QueueMark(curve.curve);
    return true;
}
