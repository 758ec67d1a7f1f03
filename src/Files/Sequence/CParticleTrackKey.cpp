// CParticleTrackKey: construction under its script class and properties.
#include "Files/Sequence/CParticleTrackKey.h"

#include <iterator>

#include "Files/Sequence/TrackKeyProperties.h"

namespace {

// Builds a key whose script properties are the shared channel row and "particleSystemIndex". The
// int accessor templates are bound to the member at compile time, so reads and writes of that
// property go straight to the field.
KVObjectBase* g_Prototype = nullptr;

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"particleSystemIndex", &TrackKey_GetInt<CParticleTrackKey, &CParticleTrackKey::particleSystemIndex>,
     &TrackKey_SetInt<CParticleTrackKey, &CParticleTrackKey::particleSystemIndex>},
};

}  // namespace

CParticleTrackKey::CParticleTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}
