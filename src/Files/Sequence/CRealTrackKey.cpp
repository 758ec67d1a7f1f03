// CRealTrackKey: construction under its script class and properties, marking its own curve.
#include "Files/Sequence/CRealTrackKey.h"

#include <iterator>

#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/TrackKeyProperties.h"

namespace {

// Builds a key with the script properties channel, "value" and "curve", served by accessor
// templates shared with other keys. The curve is a collected object, so Mark has to report it to
// the collector after the base mark.
KVObjectBase* g_Prototype = nullptr;

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"value", &TrackKey_GetValue<CRealTrackKey>, &TrackKey_SetValue<CRealTrackKey>},
    {"curve", &TrackKey_GetCurveOf<CRealTrackKey>, &TrackKey_SetCurveOf<CRealTrackKey>},
};

}  // namespace

CRealTrackKey::CRealTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}

bool CRealTrackKey::Mark(uint32_t* markBits, int32_t bitCount)
{
    // A false from the base mark ends the work here, so the curve is not queued again for the same
    // key.
    if (!CTrackKeyBase::Mark(markBits, bitCount)) {
        return false;
    }
    Sequence_QueueMark(curve.curve);
    return true;
}
