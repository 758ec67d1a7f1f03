// A room's world's physics particles: units and colours on the way in, the group definition and its shapes, the group table and its slots, deletions, joins, flags by category, the step after each library step, and debug drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Physics/PhysicsTestSupport.h"

namespace {

constexpr float kScale = 0.1f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class PhysicsParticleWorldTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        MakeWorld(kScale)->SetGravity(0.0f, 0.0f);
        // Radius 5 pixels: 0.5 metres, a grid step of 0.75 metres (7.5 pixels).
        ASSERT_TRUE(m_world->SetParticleRadius(5.0f));
    }
    b2ParticleSystem& System() const { return *m_world->GetParticleSystem(); }
    // A box group of the half sizes in pixels at (x, y).
    int32_t BoxGroup(float x, float y, float half = 10.0f, uint32_t groupFlags = 0, int32_t category = 0)
    {
        m_world->BeginParticleGroup(0, groupFlags, x, y, 0, 0, 0, 0, 0xFFFFFF, 1, 1, category);
        m_world->SetParticleGroupBox(half, half);
        return m_world->EndParticleGroup();
    }
};

TEST_F(PhysicsParticleWorldTest, ParticlesComeInScaledWithTheirColourBytesAndCategory)
{
    struct Case {
        float alpha;
        uint8_t byte;
    };
    // Alpha times 255 truncated, kept to a byte (out of range the conversion would be undefined).
    const Case cases[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {2.0f, 255}, {-1.0f, 0}, {kNaN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        const int32_t index = m_world->CreateParticle(0x104, 20, -30, 40, 50, 0x332211, c.alpha, -7);
        ASSERT_EQ(index, System().GetParticleCount() - 1);
        const b2ParticleColor colour = System().GetColorBuffer()[index];
        EXPECT_EQ(colour.r, 0x11);
        EXPECT_EQ(colour.g, 0x22);
        EXPECT_EQ(colour.b, 0x33);
        EXPECT_EQ(colour.a, c.byte);
        EXPECT_EQ(System().GetFlagsBuffer()[index], 0x104u);
        EXPECT_NEAR(System().GetPositionBuffer()[index].x, 2.0f, 1e-6f);
        EXPECT_NEAR(System().GetPositionBuffer()[index].y, -3.0f, 1e-6f);
        EXPECT_NEAR(System().GetVelocityBuffer()[index].x, 4.0f, 1e-6f);
        EXPECT_NEAR(System().GetVelocityBuffer()[index].y, 5.0f, 1e-6f);
        EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(System().GetUserDataBuffer()[index])), -7);
    }
    EXPECT_TRUE(System().SetMaxParticleCount(System().GetParticleCount()));
    EXPECT_EQ(m_world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), -1) << "full";
}

// The definition turns its angle for the library and scales what it places; the shapes are read in
// pixels; the definition and its shape stay for the next group.
TEST_F(PhysicsParticleWorldTest, TheGroupDefinitionAndItsShapes)
{
    m_world->BeginParticleGroup(0x8, 0x2, 100, 200, 90, 10, 20, 180, 0x0000FF, 0.5f, 3, 9);
    const b2ParticleGroupDef& definition = m_world->GetParticleGroupDef();
    EXPECT_NEAR(definition.angle, -0.5f * 3.1415927f, 1e-6f) << "negated";
    EXPECT_NEAR(definition.angularVelocity, 3.1415927f, 1e-6f) << "not negated";
    EXPECT_NEAR(definition.position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(definition.linearVelocity.y, 2.0f, 1e-6f);
    EXPECT_EQ(definition.color.r, 255);
    EXPECT_EQ(definition.color.a, 127);
    EXPECT_EQ(definition.strength, 3.0f);
    EXPECT_EQ(definition.userData, 9u);
    EXPECT_TRUE(definition.destroyAutomatically);
    EXPECT_EQ(m_world->EndParticleGroup(), -1) << "no shape yet";

    m_world->SetParticleGroupCircle(-8);
    ASSERT_EQ(definition.shape->GetType(), b2Shape::e_circle);
    EXPECT_NEAR(definition.shape->m_radius, 0.8f, 1e-6f);
    // A half size of exactly 0 counts as one pixel.
    m_world->SetParticleGroupBox(0, 10);
    ASSERT_EQ(definition.shape->GetType(), b2Shape::e_polygon);
    const auto* box = static_cast<const b2PolygonShape*>(definition.shape);
    EXPECT_NEAR(box->m_vertices[2].x, 0.1f, 1e-6f);
    EXPECT_NEAR(box->m_vertices[2].y, 1.0f, 1e-6f);
    EXPECT_EQ(box->m_radius, 0.01f);

    // A polygon keeps its first 32 points: 40 on a circle, the last 8 of them far out.
    m_world->SetParticleGroupPolygon();
    for (int i = 0; i < 40; ++i) {
        const float angle = 2.0f * 3.1415927f * static_cast<float>(i % 32) / 32.0f;
        const float r = i < 32 ? 100.0f : 1000.0f;
        m_world->AddParticleGroupPoint(r * std::cos(angle), r * std::sin(angle));
    }
    const int32_t slot = m_world->EndParticleGroup();
    ASSERT_GE(slot, 0);
    const auto* polygon = static_cast<const b2PolygonShape*>(definition.shape);
    EXPECT_EQ(polygon->m_count, 32);
    for (int32_t i = 0; i < polygon->m_count; ++i) {
        EXPECT_NEAR(polygon->m_vertices[i].Length(), 10.0f, 1e-3f) << i;
    }
    const b2ParticleGroup* group = m_world->GetParticleGroup(slot);
    EXPECT_EQ(group->GetGroupFlags(), 0x2u);
    EXPECT_EQ(System().GetFlagsBuffer()[group->GetBufferIndex()], 0x8u);
    // Ended again, the same definition makes the same group once more.
    const int32_t again = m_world->EndParticleGroup();
    ASSERT_GE(again, 0);
    EXPECT_EQ(m_world->GetParticleGroup(again)->GetParticleCount(), group->GetParticleCount());
}

// The library's Set would make a 2-metre box of these: no group is made.
TEST_F(PhysicsParticleWorldTest, GroupPolygonsWithoutThreePointsOrAreaMakeNothing)
{
    const std::vector<std::vector<b2Vec2>> outlines = {
        {},
        {{0, 0}, {50, 0}},
        {{0, 0}, {50, 0}, {50.0001f, 0}},  // the third welds onto the second
        {{0, 0}, {50, 0}, {100, 0}},       // in a line
        {{0, 0}, {50, 0}, {kNaN, 50}},
    };
    for (const std::vector<b2Vec2>& outline : outlines) {
        SCOPED_TRACE(outline.size());
        m_world->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
        m_world->SetParticleGroupPolygon();
        for (const b2Vec2& point : outline) {
            m_world->AddParticleGroupPoint(point.x, point.y);
        }
        EXPECT_EQ(m_world->EndParticleGroup(), -1);
    }
    EXPECT_EQ(System().GetParticleCount(), 0);
    EXPECT_EQ(m_world->GetParticleGroupSlotCount(), 0);
    // Points are only taken by a polygon.
    m_world->SetParticleGroupCircle(20);
    m_world->AddParticleGroupPoint(1000, 1000);
    EXPECT_GE(m_world->EndParticleGroup(), 0);
}

// Slots: the first null slot, else growth to (slots + 1) x 3 / 2: 1, 3, 6.
TEST_F(PhysicsParticleWorldTest, GroupsTakeTheFirstFreeSlot)
{
    EXPECT_EQ(BoxGroup(0, 0), 0);
    EXPECT_EQ(m_world->GetParticleGroupSlotCount(), 1);
    EXPECT_EQ(BoxGroup(100, 0), 1);
    EXPECT_EQ(m_world->GetParticleGroupSlotCount(), 3);
    m_world->DeleteParticleGroup(0);
    EXPECT_EQ(m_world->GetParticleGroup(0), nullptr);
    EXPECT_EQ(BoxGroup(200, 0), 0) << "the deleted group's slot again";
    EXPECT_EQ(BoxGroup(300, 0), 2);
    EXPECT_EQ(BoxGroup(400, 0), 3);
    EXPECT_EQ(m_world->GetParticleGroupSlotCount(), 6);
    for (const int32_t bad : {-1, 6, 5}) {
        EXPECT_EQ(m_world->GetParticleGroup(bad), nullptr) << bad;
        m_world->DeleteParticleGroup(bad);
        m_world->JoinParticleGroups(0, bad);
    }
    EXPECT_EQ(m_world->GetParticleGroup(0)->GetParticleCount(), 9);
}

// A group freed by the system (emptied, then a step) is gone from its slot before it goes, so the
// slot reads as empty and takes the next group; the world's end finds nothing freed in its table.
TEST_F(PhysicsParticleWorldTest, AGroupTheSystemFreesLeavesItsSlotEmpty)
{
    const int32_t first = BoxGroup(0, 0);
    const int32_t second = BoxGroup(200, 0);
    EXPECT_EQ(m_world->DeleteParticlesInBox(0, 0, 20, 20), 9);
    Frames(1);
    EXPECT_EQ(m_world->GetParticleGroup(first), nullptr);
    EXPECT_EQ(System().GetParticleGroupCount(), 1);
    m_world->DeleteParticleGroup(first);
    m_world->JoinParticleGroups(second, first);
    EXPECT_EQ(m_world->GetParticleGroup(second)->GetParticleCount(), 9);
    EXPECT_EQ(BoxGroup(400, 0), first);
}

TEST_F(PhysicsParticleWorldTest, JoiningMovesTheSecondGroupIntoTheFirstAndFreesItsSlot)
{
    const int32_t a = BoxGroup(0, 0, 10, 0x1);
    const int32_t b = BoxGroup(200, 0, 10, 0x10);
    m_world->JoinParticleGroups(a, b);
    EXPECT_EQ(m_world->GetParticleGroup(b), nullptr);
    EXPECT_EQ(m_world->GetParticleGroup(a)->GetParticleCount(), 18);
    EXPECT_EQ(m_world->GetParticleGroup(a)->GetGroupFlags(), 0x11u);
    m_world->JoinParticleGroups(a, a);
    EXPECT_EQ(m_world->GetParticleGroup(a)->GetParticleCount(), 18);
}

TEST_F(PhysicsParticleWorldTest, RegionsMarkTheParticlesInsideThem)
{
    BoxGroup(0, 0);  // particles at -7.5, 0, 7.5 pixels on each axis
    EXPECT_EQ(m_world->DeleteParticlesInCircle(7.5f, 0, 1), 1);
    EXPECT_EQ(m_world->DeleteParticlesInBox(0, -7.5f, 8, 1), 3);
    // A triangle over the lower left corner; the first 32 points only (the rest would cover all).
    std::vector<float> triangle = {-10, 2, -2, 10, -10, 10};
    for (int i = 3; i < 40; ++i) {
        triangle.insert(triangle.end(), {-10, 10});
    }
    triangle.insert(triangle.end(), {100, -100, 100, 100});
    EXPECT_EQ(m_world->DeleteParticlesInPolygon(triangle.data(), 42), 1);
    // Outlines the library cannot hold delete nothing (its Set would make a 2-metre box).
    const float line[] = {-100, 0, 0, 0, 100, 0};
    EXPECT_EQ(m_world->DeleteParticlesInPolygon(line, 3), 0);
    EXPECT_EQ(m_world->DeleteParticlesInPolygon(line, 2), 0);
    EXPECT_EQ(m_world->DeleteParticlesInPolygon(nullptr, 0), 0);
    const float square[] = {-100, -100, 100, -100, 100, 100, -100, 100};
    EXPECT_EQ(m_world->DeleteParticlesInPolygon(square, 4), 4);
    m_world->DeleteParticle(0);
    Frames(1);
    EXPECT_EQ(System().GetParticleCount(), 0);
}

TEST_F(PhysicsParticleWorldTest, FlagsBySingleParticleAndByCategory)
{
    for (const int32_t category : {1, 2, 1, -3}) {
        m_world->CreateParticle(0, 50.0f * static_cast<float>(System().GetParticleCount()), 0, 0, 0, 0, 1, category);
    }
    m_world->SetParticleFlagsByCategory(1, 0x40);
    m_world->SetParticleFlagsByCategory(-3, 0x80);
    const uint32_t* flags = System().GetFlagsBuffer();
    EXPECT_EQ((std::vector<uint32_t>{flags[0], flags[1], flags[2], flags[3]}),
              (std::vector<uint32_t>{0x40, 0, 0x40, 0x80}));
    m_world->SetParticleFlags(1, 0x7);
    m_world->SetParticleFlags(4, 0x7);
    EXPECT_EQ(flags[1], 0x7u);
    m_world->SetParticleFlagsByCategory(0, 0x100);
    EXPECT_EQ((std::vector<uint32_t>{flags[0], flags[1], flags[2], flags[3]}), (std::vector<uint32_t>(4, 0x100)));
}

// The particles step after each library step with its time: at 120 steps per second two steps of
// 1/120 s in a 60 fps frame, not one of 1/60 s.
TEST_F(PhysicsParticleWorldTest, TheWorldStepsItsParticlesAfterEachLibraryStep)
{
    m_world->SetGravity(0.0f, 10.0f);
    m_world->updateSpeed = 120;
    m_world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0);
    Frames(1, 60);
    const float dt = 1.0f / 120.0f;
    EXPECT_FLOAT_EQ(System().GetVelocityBuffer()[0].y, 2 * 10.0f * dt);
    EXPECT_NEAR(System().GetPositionBuffer()[0].y, 3 * 10.0f * dt * dt, 1e-7f);
    m_world->paused = true;
    Frames(1, 60);
    EXPECT_FLOAT_EQ(System().GetVelocityBuffer()[0].y, 2 * 10.0f * dt) << "paused: no step";
}

// An instance's static body holds falling particles up; a dynamic one is pushed down by them.
TEST_F(PhysicsParticleWorldTest, ParticlesMeetTheBodiesOfInstances)
{
    m_world->SetGravity(0.0f, 10.0f);
    AddPhysicsObject(0, "obj_floor");
    CInstance* floor = MakeInstance(100, 200, 0);
    BindBox(floor, 50, 5, 0.0f);  // its top at 195 pixels
    CInstance* raft = MakeInstance(300, 200, 0);
    BindBox(raft, 20, 5, 1.0f);
    raft->physicsObject->body->SetGravityScale(0.0f);
    m_world->CreateParticle(0, 100, 150, 0, 0, 0, 1, 0);
    m_world->CreateParticle(0, 300, 150, 0, 0, 0, 1, 0);
    Frames(120);
    const float top = 195.0f - (b2_polygonRadius + 0.5f) / kScale;  // the skin and the radius
    EXPECT_NEAR(System().GetPositionBuffer()[0].y / kScale, top, 1e-2f);
    EXPECT_NEAR(System().GetVelocityBuffer()[0].y, 0.0f, 1e-4f);
    EXPECT_GT(raft->physicsObject->body->GetLinearVelocity().y, 0.0f) << "the particle's weight pushes it";
}

TEST_F(PhysicsParticleWorldTest, TheRadiusIsReadAndWrittenInPixels)
{
    EXPECT_NEAR(System().GetRadius(), 0.5f, 1e-7f);
    EXPECT_NEAR(m_world->GetParticleRadius(), 5.0f, 1e-5f);
    EXPECT_FALSE(m_world->SetParticleRadius(0));
    EXPECT_FALSE(m_world->SetParticleRadius(-2));
    EXPECT_FALSE(m_world->SetParticleRadius(kNaN));
    EXPECT_NEAR(m_world->GetParticleRadius(), 5.0f, 1e-5f);
}

// A copied world starts with no particles and the default parameters; a world with groups ends
// cleanly (its groups' particles destroyed, their slots cleared).
TEST_F(PhysicsParticleWorldTest, CopiesStartEmptyAndWorldsEndWithTheirGroups)
{
    BoxGroup(0, 0);
    m_world->CreateParticle(0, 100, 0, 0, 0, 0, 1, 0);
    const CPhysicsWorld copy(*m_world);
    EXPECT_EQ(copy.GetParticleSystem()->GetParticleCount(), 0);
    EXPECT_EQ(copy.GetParticleSystem()->GetRadius(), 1.0f);
    EXPECT_EQ(copy.GetParticleGroupSlotCount(), 0);
    auto other = std::make_unique<CPhysicsWorld>(kScale, 60);
    other->SetParticleRadius(5);
    other->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    other->SetParticleGroupCircle(10);
    ASSERT_GE(other->EndParticleGroup(), 0);
    other.reset();
}

// The library flag 0x0020, which no script flag selects, draws the particles through the renderer.
TEST_F(PhysicsParticleWorldTest, DebugDrawingOfParticlesIsTheLibrarysParticleFlag)
{
    struct Recorder : b2Draw, b2ParticleDraw {
        void DrawPolygon(const b2Vec2*, int32, const b2Color&) override {}
        void DrawSolidPolygon(const b2Vec2*, int32, const b2Color&) override {}
        void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
        void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
        void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override {}
        void DrawTransform(const b2Transform&) override {}
        void DrawPoint(const b2Vec2&, float, const b2Color&) override {}
        void DrawParticles(const b2Vec2*, float, const b2ParticleColor*, int32_t count) override { drawn += count; }
        int32_t drawn = 0;
    };
    auto recorder = std::make_unique<Recorder>();
    Recorder* seen = recorder.get();
    m_world->SetDebugRender(std::move(recorder), seen);
    BoxGroup(0, 0);
    for (uint32_t scriptFlags = 0; scriptFlags < 256; ++scriptFlags) {
        m_world->DrawDebug(scriptFlags);
    }
    EXPECT_EQ(seen->drawn, 0);
    m_world->DrawDebugLibrary(PHYSICS_DEBUG_PARTICLE_BIT);
    EXPECT_EQ(seen->drawn, 9);
    EXPECT_EQ(m_world->GetDebugRender()->GetFlags(), 0u);
}

}  // namespace
