// b2ParticleSystem: one world's particles (flags, positions, velocities, colours, user data, groups), their parameters, groups made from shapes, and the step that moves them with the world's gravity and bodies.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "PhysicsParticles/ParticleArray.h"
#include "PhysicsParticles/ParticleGrid.h"
#include "PhysicsParticles/ParticleGroup.h"
#include "PhysicsParticles/ParticleTypes.h"

// Told of a group the system frees on its own: one left empty by a step (when it destroys itself
// automatically) or joined into another. The group may still be read during the call.
class b2ParticleDestructionListener {
public:
    virtual ~b2ParticleDestructionListener() = default;
    virtual void SayGoodbye(b2ParticleGroup* group) = 0;
};

// What the system's debug drawing draws with: every particle's centre and colour at the radius.
class b2ParticleDraw {
public:
    virtual ~b2ParticleDraw() = default;
    virtual void DrawParticles(const b2Vec2* centers, float radius, const b2ParticleColor* colors, int32_t count) = 0;
};

// The largest number of grid points one group may sample: a shape far larger than the particles
// would otherwise fill memory (about 160 MB of particle arrays at this count).
constexpr int64_t PARTICLE_GROUP_MAX_FILL_POINTS = int64_t{1} << 22;

class b2ParticleSystem {
public:
    // The world gives the gravity and the bodies particles meet; it must outlive the system.
    explicit b2ParticleSystem(b2World* world);
    ~b2ParticleSystem();
    b2ParticleSystem(const b2ParticleSystem&) = delete;
    b2ParticleSystem& operator=(const b2ParticleSystem&) = delete;

    // A new particle after the last one: its index, or -1 when the system is full (or the memory
    // could not be had).
    int32_t CreateParticle(const b2ParticleDef& definition);
    // Marks the particle for removal by the next step; nothing for an index out of range.
    void DestroyParticle(int32_t index);
    // Marks every particle inside the shape placed by the transform; the number newly marked.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform);

    // The definition's shape sampled in its own frame on a grid of 0.75 diameters, from the grid
    // line at or below its box's lower corner; the points inside become particles placed by the
    // group's transform. The group's particles follow the last ones. Null (nothing made) without a
    // shape, for a shape or transform that is not finite, past the fill limit or when the
    // particles would not fit under the maximum count.
    b2ParticleGroup* CreateParticleGroup(const b2ParticleGroupDef& definition);
    // b's particles move to follow a's (each keeping its order), a takes b's group flags too, and
    // b is freed (the listener told). Nothing for the same group, null or another system's group.
    void JoinParticleGroups(b2ParticleGroup* a, b2ParticleGroup* b);
    b2ParticleGroup* GetParticleGroupList() const { return m_groups; }
    int32_t GetParticleGroupCount() const { return m_groupCount; }

    int32_t GetParticleCount() const { return m_flags.Count(); }
    // The per-particle arrays, GetParticleCount() long (valid until particles are made or removed).
    const uint32_t* GetFlagsBuffer() const { return m_flags.Data(); }
    b2Vec2* GetPositionBuffer() { return m_positions.Data(); }
    const b2Vec2* GetPositionBuffer() const { return m_positions.Data(); }
    b2Vec2* GetVelocityBuffer() { return m_velocities.Data(); }
    const b2Vec2* GetVelocityBuffer() const { return m_velocities.Data(); }
    b2ParticleColor* GetColorBuffer() { return m_colors.Data(); }
    const b2ParticleColor* GetColorBuffer() const { return m_colors.Data(); }
    uintptr_t* GetUserDataBuffer() { return m_userData.Data(); }
    const uintptr_t* GetUserDataBuffer() const { return m_userData.Data(); }
    b2ParticleGroup* const* GetGroupBuffer() const { return m_groupOf.Data(); }
    // Nothing for an index out of range.
    void SetParticleFlags(int32_t index, uint32_t flags);

    // Parameters. The radius must be positive and finite; the maximum count 0 (no limit) or at
    // least the count there is; refused values leave the parameter and give false.
    bool SetRadius(float radius);
    float GetRadius() const { return m_radius; }
    void SetDensity(float density) { m_density = density; }
    float GetDensity() const { return m_density; }
    void SetGravityScale(float scale) { m_gravityScale = scale; }
    float GetGravityScale() const { return m_gravityScale; }
    void SetDamping(float damping) { m_damping = damping; }
    float GetDamping() const { return m_damping; }
    bool SetMaxParticleCount(int32_t count);
    int32_t GetMaxParticleCount() const { return m_maxCount; }
    // Every particle's mass: density times the area one particle fills (0.75 diameters squared).
    float GetParticleMass() const;

    void SetDestructionListener(b2ParticleDestructionListener* listener) { m_listener = listener; }

    // One step of dt seconds: the marked particles removed first, then gravity, pressure and damping
    // between neighbours, the world's fixtures, and the move.
    void Step(float dt);

    // Every particle's centre in its colour at the radius.
    void DrawDebug(b2ParticleDraw* draw) const;

private:
    // Two particles nearer than a diameter: the weight grows from 0 at a diameter to 1 at one
    // place; the normal points from a to b.
    struct Contact {
        int32_t a;
        int32_t b;
        float weight;
        b2Vec2 normal;
    };
    // The nearest surface of a fixture's child to a particle: its outward normal and the distance
    // from the surface (negative inside).
    struct Surface {
        b2Vec2 normal;
        float distance;
    };

    float Diameter() const { return 2.0f * m_radius; }
    bool Full(int64_t more) const;
    bool Reserve(int32_t count);
    void AppendParticle(const b2ParticleDef& definition, b2ParticleGroup* group);
    void FreeGroup(b2ParticleGroup* group, bool tell);
    // After particles moved between places: each group's range read back from the group array.
    void RebuildGroupRanges();
    // Moves the particles [first, middle) after those of [middle, last) in every array.
    void Rotate(int32_t first, int32_t middle, int32_t last);

    void RemoveZombies();
    void FreeEmptyGroups();
    void ApplyGravity(float dt);
    void FindContacts();
    void ApplyPressureAndDamping(float dt);
    void CollideWithFixtures(float dt);
    void CollideWithFixture(int32_t index, b2Fixture* fixture, const b2AABB& box, float dt);
    Surface NearestSurface(const b2Shape* shape, int32_t child, const b2Transform& transform, b2Vec2 point,
                           b2Vec2 relativeVelocity) const;
    void Respond(int32_t index, b2Body* body, const Surface& surface, float dt);
    void MoveRigidGroups(float dt);
    void Integrate(float dt);
    bool Moves(int32_t index) const;

    b2World* m_world;
    b2ParticleDestructionListener* m_listener = nullptr;
    ParticleArray<uint32_t> m_flags;
    ParticleArray<b2Vec2> m_positions;
    ParticleArray<b2Vec2> m_velocities;
    ParticleArray<b2ParticleColor> m_colors;
    ParticleArray<uintptr_t> m_userData;
    ParticleArray<b2ParticleGroup*> m_groupOf;
    // Scratch of the step and of group making, kept so that they do not allocate every time.
    ParticleGrid m_grid;
    ParticleArray<Contact> m_contacts;
    ParticleArray<float> m_weights;      // per particle: the sum of its contacts' weights
    ParticleArray<b2Fixture*> m_fixtures;
    ParticleArray<b2Vec2> m_fill;        // a group's sampled points
    b2ParticleGroup* m_groups = nullptr;
    int32_t m_groupCount = 0;
    float m_radius = 1.0f;
    float m_density = 1.0f;
    float m_gravityScale = 1.0f;
    float m_damping = 1.0f;
    int32_t m_maxCount = 0;
};
