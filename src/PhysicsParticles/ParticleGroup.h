// b2ParticleGroup: a run of a particle system's particles made from one shape, its flags, its transform and the motion read from its particles.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "PhysicsParticles/ParticleTypes.h"

class b2ParticleSystem;

// The motion of a group's particles taken as one body (each particle of the same mass).
struct b2ParticleGroupMotion {
    float mass = 0.0f;
    b2Vec2 center{0.0f, 0.0f};          // the mean position
    b2Vec2 linearVelocity{0.0f, 0.0f};  // the mean velocity
    float inertia = 0.0f;               // sum of m |p - c|^2
    float angularVelocity = 0.0f;       // sum of m cross(p - c, v - v_c) / inertia; 0 without inertia
};

class b2ParticleGroup {
public:
    b2ParticleGroup(const b2ParticleGroup&) = delete;
    b2ParticleGroup& operator=(const b2ParticleGroup&) = delete;

    b2ParticleSystem* GetParticleSystem() const { return m_system; }
    b2ParticleGroup* GetNext() const { return m_next; }

    // The group's particles are the system's indexes [start, start + count).
    int32_t GetBufferIndex() const { return m_firstIndex; }
    int32_t GetParticleCount() const { return m_lastIndex - m_firstIndex; }
    bool ContainsParticle(int32_t index) const { return index >= m_firstIndex && index < m_lastIndex; }

    uint32_t GetGroupFlags() const { return m_groupFlags; }
    void SetGroupFlags(uint32_t flags) { m_groupFlags = flags; }
    float GetStrength() const { return m_strength; }
    bool GetDestroyAutomatically() const { return m_destroyAutomatically; }
    uintptr_t GetUserData() const { return m_userData; }
    void SetUserData(uintptr_t data) { m_userData = data; }

    // Read from the particles as they are now.
    b2ParticleGroupMotion GetMotion() const;
    float GetMass() const { return GetMotion().mass; }
    float GetInertia() const { return GetMotion().inertia; }
    b2Vec2 GetCenter() const { return GetMotion().center; }
    b2Vec2 GetLinearVelocity() const { return GetMotion().linearVelocity; }
    float GetAngularVelocity() const { return GetMotion().angularVelocity; }

    // Where the group was made; a rigid group's transform moves with its particles.
    const b2Vec2& GetPosition() const { return m_position; }
    float GetAngle() const { return m_angle; }
    b2Transform GetTransform() const { return b2Transform(m_position, b2Rot(m_angle)); }

    // Marks every particle of the group for removal by the next step.
    void DestroyParticles();

private:
    friend class b2ParticleSystem;
    b2ParticleGroup(b2ParticleSystem* system, const b2ParticleGroupDef& definition, int32_t first, int32_t last);
    ~b2ParticleGroup() = default;

    // A rigid group's transform carried by the step's motion: turned by the angular velocity times dt
    // about the centre, moved with it by the linear velocity times dt.
    void MoveTransform(const b2ParticleGroupMotion& motion, float dt);

    b2ParticleSystem* m_system;
    b2ParticleGroup* m_prev = nullptr;
    b2ParticleGroup* m_next = nullptr;
    int32_t m_firstIndex;
    int32_t m_lastIndex;
    uint32_t m_groupFlags;
    float m_strength;
    b2Vec2 m_position;
    float m_angle;
    uintptr_t m_userData;
    bool m_destroyAutomatically;
};
