// CBoolTrackKey: construction under its script class and properties.
#include "Files/Sequence/CBoolTrackKey.h"

#include <iterator>

#include "Files/Sequence/TrackKeyProperties.h"

namespace {

// Sets up a flag keyframe's script class with one value property beside the shared channel row.
KVObjectBase* g_Prototype = nullptr;

// The flag is stored as an int32_t, and the accessors' type argument must match the field's
// declared type.
constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"value", &TrackKey_GetFlag<CBoolTrackKey, int32_t, &CBoolTrackKey::value>,
     &TrackKey_SetFlag<CBoolTrackKey, int32_t, &CBoolTrackKey::value>},
};

}  // namespace

CBoolTrackKey::CBoolTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}
