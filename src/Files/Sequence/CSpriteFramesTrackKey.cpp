// CSpriteFramesTrackKey: construction under its script class and properties.
#include "Files/Sequence/CSpriteFramesTrackKey.h"

#include <iterator>

#include "Files/Sequence/TrackKeyProperties.h"

namespace {

// Scripts reach the key's image index through a property table that the constructor registers with
// the class and prototype names.
KVObjectBase* g_Prototype = nullptr;

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"imageIndex", &TrackKey_GetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>,
     &TrackKey_SetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>},
};

}  // namespace

// The row count is taken from the table itself, so a new property needs no second edit.
CSpriteFramesTrackKey::CSpriteFramesTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}
