// Shared set-up of the particle solver's tests.
#include "PhysicsParticles/ParticleTestSupport.h"

#include <cstdlib>

// Gives each test a new world and particle system and routes the solver's memory and invariant
// hooks through the functions below. Taking and returning a block moves one shared counter, which
// starts at zero in SetUp and must be back at zero once TearDown has destroyed the system. The
// helpers that create particles, groups and bodies use the objects SetUp made, so they work only
// between those two calls.
int64_t ParticleSolverTest::s_liveBlocks = 0;

namespace {

void* CountedAllocate(size_t bytes)
{
    ++ParticleSolverTest::s_liveBlocks;
    return std::malloc(bytes);
}

void CountedRelease(void* block)
{
    --ParticleSolverTest::s_liveBlocks;
    std::free(block);
}

void FailTest(const char* condition, const char* file, int line)
{
    // This adds a non-fatal failure at the place the solver named, so the test runs on after it.
    ADD_FAILURE_AT(file, line) << "particle solver invariant: " << condition;
}

}  // namespace

void ParticleSolverTest::SetUp()
{
    s_liveBlocks = 0;
    // The hooks go in before the system is built, so its first blocks are counted too.
    m_savedHooks = PhysicsParticles_SetHooks(b2ParticleHooks{&CountedAllocate, &CountedRelease, &FailTest});
    m_world = std::make_unique<b2World>(b2Vec2(0.0f, 0.0f));
    m_system = std::make_unique<b2ParticleSystem>(m_world.get());
    m_system->SetDestructionListener(&m_goodbyes);
    m_system->SetRadius(0.5f);
}

void ParticleSolverTest::TearDown()
{
    // The system goes before the world it was built on, and the counting hooks stay until both are
    // gone.
    m_system.reset();
    m_world.reset();
    EXPECT_EQ(s_liveBlocks, 0) << "every block the solver took went back";
    PhysicsParticles_SetHooks(m_savedHooks);
}

int32_t ParticleSolverTest::Particle(float x, float y, float vx, float vy, uint32_t flags, uintptr_t userData)
{
    b2ParticleDef definition;
    definition.flags = flags;
    definition.position.Set(x, y);
    definition.velocity.Set(vx, vy);
    definition.userData = userData;
    return m_system->CreateParticle(definition);
}

b2ParticleGroup* ParticleSolverTest::Group(const b2Shape& shape, b2Vec2 position, uint32_t groupFlags)
{
    b2ParticleGroupDef definition;
    definition.shape = &shape;
    definition.position = position;
    definition.groupFlags = groupFlags;
    return m_system->CreateParticleGroup(definition);
}

b2Body* ParticleSolverTest::Box(float x, float y, float halfWidth, float halfHeight, float density)
{
    b2BodyDef definition;
    definition.type = density > 0.0f ? b2_dynamicBody : b2_staticBody;
    definition.position.Set(x, y);
    b2Body* body = m_world->CreateBody(&definition);
    const b2PolygonShape box = BoxShape(halfWidth, halfHeight);
    body->CreateFixture(&box, density);
    return body;
}

std::vector<b2Vec2> ParticleSolverTest::Positions() const
{
    const b2Vec2* positions = m_system->GetPositionBuffer();
    return std::vector<b2Vec2>(positions, positions + m_system->GetParticleCount());
}

b2PolygonShape ParticleSolverTest::BoxShape(float halfWidth, float halfHeight)
{
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    // With this skin, a particle of radius 0.5 rests with its centre 0.51 from a face.
    box.m_radius = 0.01f;
    return box;
}

b2CircleShape ParticleSolverTest::CircleShape(float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    return circle;
}
