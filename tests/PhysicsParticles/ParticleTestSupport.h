// Shared set-up of the particle solver's tests: a library world with a particle system, the solver's hooks counting memory and failing the test on a broken invariant, and shape and particle helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "PhysicsParticles/PhysicsParticles.h"

// Records the groups the system frees on its own.
class GroupGoodbyes : public b2ParticleDestructionListener {
public:
    void SayGoodbye(b2ParticleGroup* group) override
    {
        groups.push_back(group);
        counts.push_back(group->GetParticleCount());
    }
    std::vector<b2ParticleGroup*> groups;
    std::vector<int32_t> counts;  // each group's particle count when it was told
};

class ParticleSolverTest : public testing::Test {
public:
    // Blocks the hooks handed out and not yet taken back.
    static int64_t s_liveBlocks;

protected:
    void SetUp() override;
    void TearDown() override;

    // The system's world, gravity (0, gy).
    void Gravity(float gy) { m_world->SetGravity(b2Vec2(0.0f, gy)); }
    int32_t Particle(float x, float y, float vx = 0.0f, float vy = 0.0f, uint32_t flags = b2_waterParticle,
                     uintptr_t userData = 0);
    // A group of the shape at the position (angle 0, no velocity) unless the definition is given.
    b2ParticleGroup* Group(const b2Shape& shape, b2Vec2 position = b2Vec2(0.0f, 0.0f), uint32_t groupFlags = 0);
    // A static box of the half sizes with its centre at (x, y); a dynamic one when the density is above 0.
    b2Body* Box(float x, float y, float halfWidth, float halfHeight, float density = 0.0f);
    std::vector<b2Vec2> Positions() const;

    static b2PolygonShape BoxShape(float halfWidth, float halfHeight);
    static b2CircleShape CircleShape(float radius);

    std::unique_ptr<b2World> m_world;
    std::unique_ptr<b2ParticleSystem> m_system;
    GroupGoodbyes m_goodbyes;

private:
    b2ParticleHooks m_savedHooks;
};

// One step of the game's usual length.
constexpr float kStep = 1.0f / 60.0f;
