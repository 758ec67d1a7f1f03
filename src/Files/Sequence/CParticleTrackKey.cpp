// CParticleTrackKey: construction under its script class.
#include "Files/Sequence/CParticleTrackKey.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CParticleTrackKey::CParticleTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype")
{
}
