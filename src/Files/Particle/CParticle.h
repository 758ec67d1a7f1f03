// CParticle: one live particle, with its own copy of its type's colour rule.
#pragma once

#include <cstdint>

#include "Files/Particle/CParticleType.h"

// A type index that names no type: a particle whose type was destroyed carries it and ages out unseen.
constexpr int32_t PARTICLE_TYPE_NONE = -1;

// Allocated zero-filled per emitter slot the first time the slot is used, and reused after.
struct CParticle {
    uint8_t alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;  // local space, or room space for a global-space system
    float xprevious, yprevious;
    float speed;      // pixels per step
    float direction;  // degrees, 0 right, 90 up
    float angle;      // drawn orientation, degrees
    int32_t colourMode;
    uint32_t colourParams[PARTICLE_COLOUR_PARAMETERS];
    uint32_t colour;
    float alpha;
    float xsize, ysize;
    int32_t subimage;
    float image;  // fractional frame (a time in seconds for a skeleton sprite)
    int32_t seed;  // 0..99999, the phase of the wiggles
};
