// CParticleType: the recipe of one kind of particle: look, size, life, motion, colour, alpha and the types it spawns.
#pragma once

#include <cstdint>

// How a type's colour parameters give a particle's colour.
enum ParticleColourMode : int32_t {
    PARTICLE_COLOUR_ONE = 0,    // always c1
    PARTICLE_COLOUR_TWO = 1,    // c1 at birth to c2 at death
    PARTICLE_COLOUR_THREE = 2,  // c1, c2 at mid-life, c3 at death
    PARTICLE_COLOUR_RGB = 3,    // one random colour from the channel ranges (rmin, rmax, gmin, gmax, bmin, bmax)
    PARTICLE_COLOUR_HSV = 4,    // one random colour from the hue, saturation and value ranges
    PARTICLE_COLOUR_MIX = 5,    // one random blend of c1 and c2
};
constexpr int32_t PARTICLE_COLOUR_PARAMETERS = 6;
constexpr uint32_t PARTICLE_WHITE = 0xFFFFFF;
// The built-in shapes are 0..PARTICLE_SHAPE_COUNT - 1.
constexpr int32_t PARTICLE_SHAPE_COUNT = 14;

// One type; the defaults are those ParticleType_Reset writes.
struct CParticleType {
    int32_t sprite = -1;  // -1: the shape is drawn
    int32_t subimage = 0;
    uint8_t animate = 1;
    uint8_t stretch = 0;
    uint8_t random = 0;
    int32_t shape = 0;
    float sizeXMin = 1.0f, sizeXMax = 1.0f, sizeYMin = 1.0f, sizeYMax = 1.0f;
    float sizeXIncr = 0.0f, sizeYIncr = 0.0f;
    float sizeXWiggle = 0.0f, sizeYWiggle = 0.0f;
    float xscale = 1.0f, yscale = 1.0f;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0.0f, speedMax = 0.0f, speedIncr = 0.0f, speedWiggle = 0.0f;
    float dirMin = 0.0f, dirMax = 0.0f, dirIncr = 0.0f, dirWiggle = 0.0f;
    float gravAmount = 0.0f;
    float gravDir = 270.0f;
    float angMin = 0.0f, angMax = 0.0f, angIncr = 0.0f, angWiggle = 0.0f;
    uint8_t angRelative = 0;
    int32_t colourMode = PARTICLE_COLOUR_ONE;
    uint32_t colour[PARTICLE_COLOUR_PARAMETERS] = {PARTICLE_WHITE, PARTICLE_WHITE, PARTICLE_WHITE, 0, 0, 0};
    float alpha[3] = {1.0f, 1.0f, 1.0f};
    uint8_t additive = 0;
};
