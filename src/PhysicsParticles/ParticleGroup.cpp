// Particle groups: the motion read from their particles, a rigid group's transform and the marking of their particles.
#include "PhysicsParticles/ParticleGroup.h"

#include "PhysicsParticles/ParticleSystem.h"

// Treats a group as a half-open index range into its system's particle arrays, so it holds no
// particle data itself. The constructor copies the definition's values and the range; the system
// then links the group into its list. Motion is summed afresh from the arrays on request. A rigid
// group's step measures it once, moves the particles, then carries the transform with that same
// measurement.
b2ParticleGroup::b2ParticleGroup(b2ParticleSystem* system, const b2ParticleGroupDef& definition, int32_t first,
                                 int32_t last)
    : m_system(system), m_firstIndex(first), m_lastIndex(last), m_groupFlags(definition.groupFlags),
      m_strength(definition.strength), m_position(definition.position), m_angle(definition.angle),
      m_userData(definition.userData), m_destroyAutomatically(definition.destroyAutomatically)
{
}

b2ParticleGroupMotion b2ParticleGroup::GetMotion() const
{
    b2ParticleGroupMotion motion;
    const int32_t count = GetParticleCount();
    if (count <= 0) {
        return motion;
    }
    const b2Vec2* positions = m_system->GetPositionBuffer();
    const b2Vec2* velocities = m_system->GetVelocityBuffer();
    const float m = m_system->GetParticleMass();
    b2Vec2 position(0.0f, 0.0f);
    b2Vec2 velocity(0.0f, 0.0f);
    for (int32_t i = m_firstIndex; i < m_lastIndex; ++i) {
        position += positions[i];
        velocity += velocities[i];
    }
    const float share = 1.0f / static_cast<float>(count);
    motion.mass = m * static_cast<float>(count);
    motion.center = share * position;
    motion.linearVelocity = share * velocity;
    float momentum = 0.0f;
    // A second pass, because the arms need the finished mean. Unit masses at (-1, 0) and (1, 0)
    // with velocities (0, -1) and (0, 1) give inertia 2, momentum 2 and angular velocity 1.
    for (int32_t i = m_firstIndex; i < m_lastIndex; ++i) {
        const b2Vec2 arm = positions[i] - motion.center;
        motion.inertia += m * b2Dot(arm, arm);
        momentum += m * b2Cross(arm, velocities[i] - motion.linearVelocity);
    }
    // No inertia (one particle, or no mass): no turning, and no division.
    motion.angularVelocity = motion.inertia != 0.0f ? momentum / motion.inertia : 0.0f;
    return motion;
}

void b2ParticleGroup::MoveTransform(const b2ParticleGroupMotion& motion, float dt)
{
    const b2Rot turn(motion.angularVelocity * dt);
    m_position = motion.center + dt * motion.linearVelocity + b2Mul(turn, m_position - motion.center);
    m_angle += motion.angularVelocity * dt;
}

// Marking moves nothing, so the range stays valid throughout the loop.
void b2ParticleGroup::DestroyParticles()
{
    for (int32_t i = m_firstIndex; i < m_lastIndex; ++i) {
        m_system->DestroyParticle(i);
    }
}
