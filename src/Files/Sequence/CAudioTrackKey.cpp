// CAudioTrackKey: construction under its script class and properties.
#include "Files/Sequence/CAudioTrackKey.h"

#include <iterator>

#include "Files/Sequence/TrackKeyProperties.h"

namespace {

// Sets up an audio keyframe's script class, with its sound, emitter and playback mode as plain
// integer properties.
KVObjectBase* g_Prototype = nullptr;

// The member pointers in the template arguments bind the shared accessors to one field, so a
// getter and its setter must name the same one.
constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"soundIndex", &TrackKey_GetInt<CAudioTrackKey, &CAudioTrackKey::soundIndex>,
     &TrackKey_SetInt<CAudioTrackKey, &CAudioTrackKey::soundIndex>},
    {"emitterIndex", &TrackKey_GetInt<CAudioTrackKey, &CAudioTrackKey::emitterIndex>,
     &TrackKey_SetInt<CAudioTrackKey, &CAudioTrackKey::emitterIndex>},
    {"playbackMode", &TrackKey_GetInt<CAudioTrackKey, &CAudioTrackKey::playbackMode>,
     &TrackKey_SetInt<CAudioTrackKey, &CAudioTrackKey::playbackMode>},
};

}  // namespace

// The row count is taken from the table, so an added property needs no change here.
CAudioTrackKey::CAudioTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}
