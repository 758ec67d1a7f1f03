// CSequenceAudioEffectTrack: construction under its script class.
#include "Files/Sequence/CSequenceAudioEffectTrack.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CSequenceAudioEffectTrack::CSequenceAudioEffectTrack() : CSequenceKeyedTrack<CAudioEffectTrackKey>(SEQUENCE_TRACK_AUDIO_EFFECT, &g_Prototype, "SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype")
{
}
