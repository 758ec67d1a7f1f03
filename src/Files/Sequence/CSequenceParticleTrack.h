// CSequenceParticleTrack: the track whose keyframes start particle systems.
#pragma once

#include "Files/Sequence/CParticleTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceParticleTrack : public CSequenceKeyedTrack<CParticleTrackKey> {
public:
    // Type particle, with a new empty store.
    CSequenceParticleTrack();
};
