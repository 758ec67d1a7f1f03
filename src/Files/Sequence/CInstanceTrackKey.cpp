// CInstanceTrackKey: construction under its script class and properties.
#include "Files/Sequence/CInstanceTrackKey.h"

#include <iterator>

#include "Files/Sequence/TrackKeyProperties.h"

namespace {

// Sets up an instance keyframe's script class with its object index as an integer property beside
// the shared channel row.
KVObjectBase* g_Prototype = nullptr;

// Getter and setter are bound to the field at compile time; both must name the same member.
constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"objectIndex", &TrackKey_GetInt<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>,
     &TrackKey_SetInt<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>},
};

}  // namespace

CInstanceTrackKey::CInstanceTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}
