// The particle solver's step: free fall, walls, pressure between neighbours, resting on and pushing the world's bodies, and rigid groups.
#include "PhysicsParticles/ParticleTestSupport.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kGravity = 10.0f;

TEST_F(ParticleSolverTest, OneFreeFallStepGainsGravityTimesTheStepThenMovesByIt)
{
    Gravity(kGravity);
    m_system->SetGravityScale(0.5f);
    Particle(1.0f, 2.0f);
    m_system->Step(kStep);
    const float v = 0.5f * kGravity * kStep;
    EXPECT_FLOAT_EQ(m_system->GetVelocityBuffer()[0].y, v);
    EXPECT_EQ(m_system->GetVelocityBuffer()[0].x, 0.0f);
    EXPECT_FLOAT_EQ(m_system->GetPositionBuffer()[0].y, 2.0f + v * kStep);
    EXPECT_EQ(m_system->GetPositionBuffer()[0].x, 1.0f);
    // A step of no time (or not a number) removes marks only.
    m_system->Step(0.0f);
    m_system->Step(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(m_system->GetPositionBuffer()[0].y, 2.0f + v * kStep);
}

// A wall particle never moves; the water particle touching it takes the whole push.
TEST_F(ParticleSolverTest, WallParticlesNeverMove)
{
    Gravity(kGravity);
    Particle(0.0f, 0.0f, 3.0f, 0.0f, b2_wallParticle);
    Particle(0.5f, 0.0f);
    for (int i = 0; i < 10; ++i) {
        m_system->Step(kStep);
    }
    EXPECT_EQ(m_system->GetPositionBuffer()[0], b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(m_system->GetVelocityBuffer()[0], b2Vec2(3.0f, 0.0f)) << "its velocity is only stored";
    EXPECT_GT(m_system->GetPositionBuffer()[1].x, 0.5f) << "pushed away from the wall";
    EXPECT_GT(m_system->GetPositionBuffer()[1].y, 0.0f) << "and falling";
}

TEST_F(ParticleSolverTest, TwoOverlappingParticlesSeparateWithOppositeVelocities)
{
    Particle(0.0f, 0.0f);
    Particle(0.4f, 0.3f);  // 0.5 apart, half a diameter
    m_system->Step(kStep);
    const b2Vec2 a = m_system->GetVelocityBuffer()[0];
    const b2Vec2 b = m_system->GetVelocityBuffer()[1];
    EXPECT_FLOAT_EQ(a.x, -b.x);
    EXPECT_FLOAT_EQ(a.y, -b.y);
    EXPECT_LT(a.x, 0.0f);
    EXPECT_NEAR(a.y / a.x, 0.75f, 1e-5f) << "along the line between them";
    for (int i = 0; i < 300; ++i) {
        m_system->Step(kStep);
    }
    const b2Vec2 gap = m_system->GetPositionBuffer()[1] - m_system->GetPositionBuffer()[0];
    EXPECT_GE(gap.Length(), 1.0f) << "no longer touching";
    // Particles farther apart than a diameter do not meet.
    Particle(10.0f, 0.0f);
    Particle(11.01f, 0.0f);
    m_system->Step(kStep);
    EXPECT_EQ(m_system->GetVelocityBuffer()[2], b2Vec2(0.0f, 0.0f));
}

TEST_F(ParticleSolverTest, ClosingNeighboursAreDamped)
{
    // Touching barely (no pressure worth the name), closing at 2 m/s each.
    Particle(0.0f, 0.0f, 2.0f, 0.0f);
    Particle(0.999f, 0.0f, -2.0f, 0.0f);
    m_system->SetDamping(0.0f);
    m_system->Step(kStep);
    EXPECT_NEAR(m_system->GetVelocityBuffer()[0].x, 2.0f, 1e-3f) << "no damping";
    m_system->SetDamping(1.0f);
    m_system->GetPositionBuffer()[0].Set(0.0f, 0.0f);
    m_system->GetPositionBuffer()[1].Set(0.5f, 0.0f);
    m_system->GetVelocityBuffer()[0].Set(2.0f, 0.0f);
    m_system->GetVelocityBuffer()[1].Set(-2.0f, 0.0f);
    m_system->Step(kStep);
    // Half the closing speed taken (weight 0.5), and the pressure pushing apart besides.
    EXPECT_LT(m_system->GetVelocityBuffer()[0].x, 1.0f + 1e-4f);
    EXPECT_FLOAT_EQ(m_system->GetVelocityBuffer()[0].x, -m_system->GetVelocityBuffer()[1].x);
}

// A particle at its radius above a static box stays there, step after step; one dropped on the box
// comes to rest at its radius.
TEST_F(ParticleSolverTest, AParticleRestsOnAStaticBox)
{
    Gravity(kGravity);
    Box(0.0f, 0.0f, 5.0f, 1.0f);  // its top at y = -1, the skin 0.01 beyond
    const float surface = -1.0f - b2_polygonRadius;
    Particle(0.0f, surface - 0.5f);
    Particle(3.0f, surface - 3.0f);
    for (int i = 0; i < 240; ++i) {
        m_system->Step(kStep);
        ASSERT_NEAR(m_system->GetPositionBuffer()[0].y, surface - 0.5f, 1e-5f) << "step " << i;
    }
    EXPECT_NEAR(m_system->GetVelocityBuffer()[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(m_system->GetPositionBuffer()[1].y, surface - 0.5f, 1e-4f);
    EXPECT_NEAR(m_system->GetPositionBuffer()[1].x, 3.0f, 1e-5f);
    EXPECT_NEAR(m_system->GetVelocityBuffer()[1].y, 0.0f, 1e-4f);
}

// Inside a box, a particle leaves through the face it is least deep behind; inside a circle,
// straight out from the centre.
TEST_F(ParticleSolverTest, ParticlesInsideShapesArePushedOutToTheirRadius)
{
    Box(0.0f, 0.0f, 2.0f, 1.0f);
    b2BodyDef definition;
    definition.position.Set(10.0f, 0.0f);
    b2Body* round = m_world->CreateBody(&definition);
    const b2CircleShape circle = CircleShape(1.0f);
    round->CreateFixture(&circle, 0.0f);
    Particle(1.5f, 0.2f);   // 0.5 from the right face, 0.8 from the bottom
    Particle(10.3f, 0.4f);  // inside the circle
    m_system->Step(kStep);
    EXPECT_NEAR(m_system->GetPositionBuffer()[0].x, 2.0f + b2_polygonRadius + 0.5f, 1e-5f);
    EXPECT_NEAR(m_system->GetPositionBuffer()[0].y, 0.2f, 1e-5f);
    const b2Vec2 out = m_system->GetPositionBuffer()[1] - b2Vec2(10.0f, 0.0f);
    EXPECT_NEAR(out.Length(), 1.5f, 1e-5f);
    EXPECT_NEAR(out.y / out.x, 0.4f / 0.3f, 1e-4f);
}

// Meeting a dynamic body, the particle loses its speed into it and the body takes the opposite
// impulse: momentum is kept. Sensors are passed through.
TEST_F(ParticleSolverTest, DynamicBodiesTakeTheOppositeImpulse)
{
    b2Body* body = Box(0.0f, 0.0f, 1.0f, 1.0f, 2.0f);  // 8 kg
    b2BodyDef sensorDefinition;
    sensorDefinition.position.Set(0.0f, 10.0f);
    b2Body* sensorBody = m_world->CreateBody(&sensorDefinition);
    b2PolygonShape sensorBox = BoxShape(1.0f, 1.0f);
    b2FixtureDef sensor;
    sensor.shape = &sensorBox;
    sensor.isSensor = true;
    sensorBody->CreateFixture(&sensor);
    const float surface = 1.0f + b2_polygonRadius + 0.5f;
    Particle(-surface, 0.0f, 6.0f, 0.0f);        // touching the left face, moving in
    Particle(0.0f, 10.0f - surface, 0.0f, 6.0f);  // touching the sensor
    m_system->Step(kStep);
    const float m = m_system->GetParticleMass();
    EXPECT_NEAR(m_system->GetVelocityBuffer()[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(body->GetLinearVelocity().x * body->GetMass(), 6.0f * m, 1e-4f);
    EXPECT_NEAR(body->GetLinearVelocity().y, 0.0f, 1e-5f);
    EXPECT_EQ(m_system->GetVelocityBuffer()[1].y, 6.0f) << "the sensor does not stop it";
}

// A rigid group keeps its shape: it turns and moves as one, and its transform goes with it.
TEST_F(ParticleSolverTest, RigidGroupsMoveAsOne)
{
    const b2PolygonShape box = BoxShape(1.0f, 1.0f);
    b2ParticleGroupDef definition;
    definition.shape = &box;
    definition.groupFlags = b2_rigidParticleGroup;
    definition.linearVelocity.Set(1.0f, 0.0f);
    definition.angularVelocity = 2.0f;
    b2ParticleGroup* group = m_system->CreateParticleGroup(definition);
    ASSERT_NE(group, nullptr);
    const std::vector<b2Vec2> start = Positions();
    const int steps = 30;
    for (int i = 0; i < steps; ++i) {
        m_system->Step(kStep);
    }
    const float time = steps * kStep;
    const b2Rot turn(2.0f * time);
    const b2Vec2 centre(time, 0.0f);
    const std::vector<b2Vec2> now = Positions();
    for (size_t k = 0; k < now.size(); ++k) {
        const b2Vec2 expected = centre + b2Mul(turn, start[k]);
        EXPECT_NEAR(now[k].x, expected.x, 1e-4f) << k;
        EXPECT_NEAR(now[k].y, expected.y, 1e-4f) << k;
    }
    EXPECT_NEAR(group->GetAngularVelocity(), 2.0f, 1e-4f);
    EXPECT_NEAR(group->GetAngle(), 2.0f * time, 1e-4f);
    EXPECT_NEAR(group->GetPosition().x, time, 1e-4f);
    // Without the rigid flag the same group spreads under its own pressure.
    group->SetGroupFlags(0);
    for (int i = 0; i < steps; ++i) {
        m_system->Step(kStep);
    }
    EXPECT_NEAR(group->GetAngle(), 2.0f * time, 1e-6f) << "only rigid groups move their transform";
}

// Water poured into a static box settles inside it: nothing leaks through the walls or the floor.
TEST_F(ParticleSolverTest, WaterSettlesInAStaticBox)
{
    Gravity(kGravity);
    m_system->SetRadius(0.1f);
    Box(0.0f, 0.25f, 2.0f, 0.25f);    // floor, its top at 0
    Box(-2.25f, -2.0f, 0.25f, 2.5f);  // left wall
    Box(2.25f, -2.0f, 0.25f, 2.5f);   // right wall
    const b2PolygonShape block = BoxShape(1.0f, 1.0f);
    b2ParticleGroupDef definition;
    definition.shape = &block;
    definition.position.Set(-0.5f, -2.0f);
    ASSERT_NE(m_system->CreateParticleGroup(definition), nullptr);
    const int32_t count = m_system->GetParticleCount();
    ASSERT_GT(count, 100);
    for (int i = 0; i < 600; ++i) {
        m_system->Step(kStep);
    }
    float fastest = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 p = m_system->GetPositionBuffer()[i];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << i;
        EXPECT_LE(p.y, 0.0f - 0.09f) << i << " above the floor";
        EXPECT_GT(p.x, -2.0f) << i;
        EXPECT_LT(p.x, 2.0f) << i;
        fastest = std::max(fastest, m_system->GetVelocityBuffer()[i].Length());
    }
    EXPECT_LT(fastest, 1.0f) << "settled";
}

}  // namespace
