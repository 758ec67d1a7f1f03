// CParticleTrackKey: the particle system a particle keyframe starts.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"

class CParticleTrackKey : public CTrackKeyBase {
public:
    CParticleTrackKey();

    int32_t particleSystemIndex = -1;
};
