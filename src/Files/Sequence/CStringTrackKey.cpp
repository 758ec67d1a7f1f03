// CStringTrackKey: construction under its script class and properties, the owned texts.
#include "Files/Sequence/CStringTrackKey.h"

#include <iterator>

#include "Files/Sequence/TrackKeyProperties.h"

namespace {

// Scripts read and write the key's text through the property table given to the base constructor,
// and the destructor releases that text.
KVObjectBase* g_Prototype = nullptr;

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"value", &TrackKey_GetText<CStringTrackKey, &CStringTrackKey::value>,
     &TrackKey_SetText<CStringTrackKey, &CStringTrackKey::value>},
};

}  // namespace

CStringTrackKey::CStringTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}

CStringTrackKey::~CStringTrackKey()
{
    // The key owns this buffer, so a pointer stored here must not be freed elsewhere.
    MEMORY_FREE(value);
}
