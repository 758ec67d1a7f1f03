// The physics particles' plain types: particle and group flags, colours, and the definitions particles and groups are made from.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

// Particle flags. Only these bits change how a particle moves; every other bit is stored and
// handed back unchanged, and such a particle moves as water.
enum b2ParticleFlag : uint32_t {
    b2_waterParticle = 0,
    // Marked for removal: the next step removes it (later indexes shift down, order kept).
    b2_zombieParticle = 1u << 1,
    // Never moves: gravity, neighbours and fixtures leave it where it is.
    b2_wallParticle = 1u << 2,
};

// Group flags; other bits are stored and handed back unchanged.
enum b2ParticleGroupFlag : uint32_t {
    b2_solidParticleGroup = 1u << 0,
    // The group's particles move as one body: together, turning about their centre.
    b2_rigidParticleGroup = 1u << 1,
};

// A particle's colour as four bytes (red first, so the word reads 0xAABBGGRR).
struct b2ParticleColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

// One particle: flags, position and velocity in metres, colour and user data.
struct b2ParticleDef {
    uint32_t flags = b2_waterParticle;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    b2ParticleColor color;
    uintptr_t userData = 0;
};

// A group: the shape filled with particles in the shape's own frame, then placed by the position and
// angle; each particle moves with the linear velocity plus the angular velocity about the position.
struct b2ParticleGroupDef {
    uint32_t flags = b2_waterParticle;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;                 // radians
    b2Vec2 linearVelocity{0.0f, 0.0f};  // metres per second
    float angularVelocity = 0.0f;       // radians per second
    b2ParticleColor color;
    // Kept for the group and handed back; the solver's motion does not use it.
    float strength = 1.0f;
    const b2Shape* shape = nullptr;
    // Freed (its owner told first) by the first step that finds it empty.
    bool destroyAutomatically = true;
    uintptr_t userData = 0;
};
