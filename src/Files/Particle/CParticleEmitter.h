// CParticleEmitter: one emitter of a system: its live particles, its region and when it emits.
#pragma once

#include <cstdint>

struct CParticle;

enum ParticleEmitterMode : int32_t {
    PARTICLE_EMITTER_SCRIPT = -1,
    PARTICLE_EMITTER_STREAM = 0,
    PARTICLE_EMITTER_BURST = 1,
};
// Units of delays and intervals.
enum ParticleTimeUnit : int32_t {
    PARTICLE_UNIT_SECONDS = 0,
    PARTICLE_UNIT_FRAMES = 1,
};
// How points are spread over a region.
enum ParticleDistribution : int32_t {
    PARTICLE_DISTRIBUTION_LINEAR = 0,
    PARTICLE_DISTRIBUTION_GAUSSIAN = 1,
    PARTICLE_DISTRIBUTION_INVGAUSSIAN = 2,
};
enum ParticleRegionShape : int32_t {
    PARTICLE_REGION_RECTANGLE = 0,
    PARTICLE_REGION_ELLIPSE = 1,
    PARTICLE_REGION_DIAMOND = 2,
    PARTICLE_REGION_LINE = 3,
};

// The defaults are those of creation and clearing. Slots of the particle array at or above the count
// keep their records for reuse.
struct CParticleEmitter {
    CParticle** particles = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    uint8_t inUse = 1;
    uint8_t draining = 0;  // destroyed, but its particles still live
    char* name = nullptr;  // owned
    uint8_t enabled = 1;
    int32_t mode = PARTICLE_EMITTER_SCRIPT;
    float number = 0.0f;  // per emission; negative: one particle with a chance of 1 / |number|
    uint8_t relative = 0;  // the number is scaled by the region's area
    double delayMin = 0.0, delayMax = 0.0, delay = 0.0;
    int32_t delayUnit = PARTICLE_UNIT_FRAMES;
    double intervalMin = 0.0, intervalMax = 0.0, interval = 0.0;
    int32_t intervalUnit = PARTICLE_UNIT_FRAMES;
    float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
    int32_t distribution = PARTICLE_DISTRIBUTION_LINEAR;
    int32_t shape = PARTICLE_REGION_RECTANGLE;
    int32_t type = 0;
    uint8_t capReported = 0;  // the cap on particles was met and said so
};
