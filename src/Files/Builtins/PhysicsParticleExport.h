// Physics particles written into a binary buffer: the fields a mask selects, particle by particle, the buffer's position put back.
#pragma once

#include <cstdint>

class CPhysicsWorld;
class IBuffer;

// The fields of the particle export, in the order each particle's are written.
enum PhysicsParticleField : uint32_t {
    PHYSICS_PARTICLE_FIELD_FLAGS = 1,     // u32
    PHYSICS_PARTICLE_FIELD_POSITION = 2,  // two f32, pixels
    PHYSICS_PARTICLE_FIELD_VELOCITY = 4,  // two f32, pixels per second
    PHYSICS_PARTICLE_FIELD_COLOUR = 8,    // u32 0xAARRGGBB
    PHYSICS_PARTICLE_FIELD_CATEGORY = 16, // s32
};

// Writes the masked fields of particles [first, end) through the buffer's typed writes from its
// position, then seeks back to that position; nothing for a range outside the particles.
void PhysicsWorld_GetParticleData(const CPhysicsWorld& world, IBuffer* buffer, uint32_t fieldMask, int32_t first,
                                  int32_t end);
