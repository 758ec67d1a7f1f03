// CSequenceParticleTrack: construction.
#include "Files/Sequence/CSequenceParticleTrack.h"

// Hands the particle type to the keyed-track base and adds nothing.
CSequenceParticleTrack::CSequenceParticleTrack() : CSequenceKeyedTrack<CParticleTrackKey>(SEQUENCE_TRACK_PARTICLE)
{
}
