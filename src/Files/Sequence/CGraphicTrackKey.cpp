// CGraphicTrackKey: construction under its script class and properties.
#include "Files/Sequence/CGraphicTrackKey.h"

#include <iterator>

#include "Files/Sequence/TrackKeyProperties.h"

namespace {

// Sets up a graphic keyframe's script class with its sprite index as an integer property beside
// the shared channel row.
KVObjectBase* g_Prototype = nullptr;

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"spriteIndex", &TrackKey_GetInt<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>,
     &TrackKey_SetInt<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>},
};

}  // namespace

// Keys made here pass the same prototype slot by address, so they share one prototype.
CGraphicTrackKey::CGraphicTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}
