// The particle solver's bookkeeping: groups sampled from shapes, their motion read back, joins, removal marks and their compaction, the maximum count, the parameters' refusals and the hooks' memory.
#include "PhysicsParticles/ParticleTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kMass = 0.5625f;  // density 1 times (0.75 x diameter 1)^2

std::vector<b2Vec2> Grid(std::initializer_list<b2Vec2> points)
{
    return std::vector<b2Vec2>(points);
}

// A shape sampled at radius 0.5 (grid step 0.75 from the step multiple at or below the box's corner):
// the points inside, row by row.
TEST_F(ParticleSolverTest, GroupsFillTheirShapesOnTheGridFromTheStepBelowTheCorner)
{
    // At radius 0.5 the box's corner -1 lies between the multiples -1.5 and -0.75, so sampling
    // starts at -1.5. That point is outside, -0.75, 0 and 0.75 are inside and 1.5 is outside
    // again: three per axis. The circle loses the four corners, whose distance 0.75 x 1.414 = 1.06
    // is more than 1. The narrow box keeps x = 0 alone.
    const b2PolygonShape box = BoxShape(1.0f, 1.0f);
    const b2CircleShape circle = CircleShape(1.0f);
    const b2PolygonShape narrow = BoxShape(0.2f, 1.0f);
    struct Case {
        const char* name;
        const b2Shape* shape;
        std::vector<b2Vec2> expected;
    };
    const Case cases[] = {
        {"a box of half size 1", &box,
         Grid({{-0.75f, -0.75f}, {0, -0.75f}, {0.75f, -0.75f}, {-0.75f, 0}, {0, 0}, {0.75f, 0}, {-0.75f, 0.75f},
               {0, 0.75f}, {0.75f, 0.75f}})},
        {"a circle of radius 1", &circle, Grid({{0, -0.75f}, {-0.75f, 0}, {0, 0}, {0.75f, 0}, {0, 0.75f}})},
        {"a box narrower than the step", &narrow, Grid({{0, -0.75f}, {0, 0}, {0, 0.75f}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The groups pile up in one system, so each case's particles start at the count before it.
        // No step runs in between, so the overlapping groups do not push each other.
        const int32_t before = m_system->GetParticleCount();
        const b2ParticleGroup* group = Group(*c.shape);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetBufferIndex(), before);
        ASSERT_EQ(group->GetParticleCount(), static_cast<int32_t>(c.expected.size()));
        for (size_t k = 0; k < c.expected.size(); ++k) {
            const b2Vec2 at = m_system->GetPositionBuffer()[before + static_cast<int32_t>(k)];
            // Compared exactly: multiples of 0.75 have no rounding error in a float.
            EXPECT_EQ(at, c.expected[k]) << k << ": " << at.x << ", " << at.y;
            EXPECT_EQ(m_system->GetGroupBuffer()[before + static_cast<int32_t>(k)], group);
        }
    }
}

TEST_F(ParticleSolverTest, AGroupIsPlacedByItsTransformAndMovesWithItsVelocities)
{
    const b2PolygonShape box = BoxShape(1.0f, 1.0f);
    b2ParticleGroupDef definition;
    definition.shape = &box;
    definition.position.Set(10.0f, 20.0f);
    definition.angle = 0.5f * b2_pi;
    definition.linearVelocity.Set(1.0f, -2.0f);
    definition.angularVelocity = 3.0f;
    // The two kinds of flags differ on purpose: flags must reach each particle, groupFlags only
    // the group.
    definition.flags = 0x100;
    definition.groupFlags = 0x10;
    definition.color = b2ParticleColor{1, 2, 3, 4};
    definition.userData = 77;
    const b2ParticleGroup* group = m_system->CreateParticleGroup(definition);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetParticleCount(), 9);
    EXPECT_EQ(group->GetPosition(), definition.position);
    EXPECT_EQ(group->GetAngle(), definition.angle);
    EXPECT_EQ(group->GetGroupFlags(), 0x10u);
    EXPECT_EQ(group->GetUserData(), 77u);
    // The first sample (-0.75, -0.75) turned a quarter: (0.75, -0.75) from the position.
    const b2Vec2 first = m_system->GetPositionBuffer()[0];
    EXPECT_NEAR(first.x, 10.75f, 1e-5f);
    EXPECT_NEAR(first.y, 19.25f, 1e-5f);
    for (int32_t i = 0; i < 9; ++i) {
        const b2Vec2 arm = m_system->GetPositionBuffer()[i] - definition.position;
        // Each particle gets the linear velocity plus the spin's share at its arm. For the first
        // sample the arm is (0.75, -0.75), the spin gives (2.25, 2.25) and the sum is (3.25,
        // 0.25).
        const b2Vec2 expected = definition.linearVelocity + b2Cross(3.0f, arm);
        EXPECT_NEAR(m_system->GetVelocityBuffer()[i].x, expected.x, 1e-5f) << i;
        EXPECT_NEAR(m_system->GetVelocityBuffer()[i].y, expected.y, 1e-5f) << i;
        EXPECT_EQ(m_system->GetFlagsBuffer()[i], 0x100u);
        EXPECT_EQ(m_system->GetColorBuffer()[i].b, 3);
        EXPECT_EQ(m_system->GetUserDataBuffer()[i], 77u);
    }
}

// The 3 x 3 grid of spacing 0.75: mass 9 m, centre at its position, inertia m x 6 x 2 x 0.5625.
TEST_F(ParticleSolverTest, AGroupsMotionIsReadFromItsParticles)
{
    const b2PolygonShape box = BoxShape(1.0f, 1.0f);
    b2ParticleGroupDef definition;
    definition.shape = &box;
    definition.position.Set(4.0f, -2.0f);
    definition.linearVelocity.Set(0.5f, 0.25f);
    definition.angularVelocity = 1.5f;
    const b2ParticleGroup* group = m_system->CreateParticleGroup(definition);
    ASSERT_NE(group, nullptr);
    EXPECT_FLOAT_EQ(m_system->GetParticleMass(), kMass);
    EXPECT_FLOAT_EQ(group->GetMass(), 9 * kMass);
    EXPECT_FLOAT_EQ(group->GetCenter().x, 4.0f);
    EXPECT_FLOAT_EQ(group->GetCenter().y, -2.0f);
    // Six of the nine points lie 0.75 off the centre in x and six in y, so the squared distances
    // add up to 12 x 0.5625 = 6.75.
    EXPECT_NEAR(group->GetInertia(), 6.75f * kMass, 1e-5f);
    // The spin's shares cancel out over the symmetric grid, which leaves the linear velocity the
    // group was made with.
    EXPECT_NEAR(group->GetLinearVelocity().x, 0.5f, 1e-6f);
    EXPECT_NEAR(group->GetLinearVelocity().y, 0.25f, 1e-6f);
    EXPECT_NEAR(group->GetAngularVelocity(), 1.5f, 1e-5f);

    // No mass (density 0), or one particle (no inertia): 0, not a division by 0.
    m_system->SetDensity(0.0f);
    // The group was made at density 1 and still has its nine particles, so its mass has to follow
    // the system's present density.
    EXPECT_EQ(group->GetMass(), 0.0f);
    EXPECT_EQ(group->GetInertia(), 0.0f);
    EXPECT_EQ(group->GetAngularVelocity(), 0.0f);
    m_system->SetDensity(1.0f);
    // Too small to hold more than the grid point at its centre, so the group has one particle with
    // no arm to turn on.
    const b2CircleShape dot = CircleShape(0.1f);
    const b2ParticleGroup* single = Group(dot);
    ASSERT_EQ(single->GetParticleCount(), 1);
    EXPECT_EQ(single->GetInertia(), 0.0f);
    EXPECT_EQ(single->GetAngularVelocity(), 0.0f);
}

TEST_F(ParticleSolverTest, RemovalMarksAreCompactedByTheNextStepKeepingTheOrder)
{
    // Ten apart at radius 0.5, the particles never touch, so the steps leave their positions
    // exact. The user data keeps the index each one was made with, which shows who is left after
    // the compaction.
    for (int i = 0; i < 5; ++i) {
        Particle(10.0f * static_cast<float>(i), 0.0f, 0.0f, 0.0f, b2_waterParticle, static_cast<uintptr_t>(i));
    }
    m_system->DestroyParticle(1);
    m_system->DestroyParticle(3);
    m_system->DestroyParticle(-1);  // out of range: nothing
    m_system->DestroyParticle(5);
    EXPECT_EQ(m_system->GetParticleCount(), 5) << "marked, not removed yet";
    // An exact match, since b2_waterParticle sets no bit: the mark is the only flag there.
    EXPECT_EQ(m_system->GetFlagsBuffer()[1], static_cast<uint32_t>(b2_zombieParticle));
    m_system->Step(kStep);
    ASSERT_EQ(m_system->GetParticleCount(), 3);
    const uintptr_t kept[] = {0, 2, 4};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_system->GetUserDataBuffer()[i], kept[i]);
        EXPECT_EQ(m_system->GetPositionBuffer()[i], b2Vec2(10.0f * static_cast<float>(kept[i]), 0.0f));
    }
    // The flag itself marks as well.
    m_system->SetParticleFlags(0, b2_zombieParticle | b2_wallParticle);
    m_system->SetParticleFlags(7, b2_zombieParticle);  // out of range: nothing
    m_system->Step(kStep);
    ASSERT_EQ(m_system->GetParticleCount(), 2);
    // The particle at index 0 has gone, so the one made with user data 2 moves to the front.
    EXPECT_EQ(m_system->GetUserDataBuffer()[0], 2u);
}

TEST_F(ParticleSolverTest, RemovalsInsideGroupsMoveTheLaterGroupsDown)
{
    const b2PolygonShape box = BoxShape(1.0f, 1.0f);
    b2ParticleGroup* first = Group(box);
    const int32_t loose = Particle(50.0f, 0.0f);
    b2ParticleGroup* second = Group(box, b2Vec2(20.0f, 0.0f));
    ASSERT_EQ(loose, 9);
    ASSERT_EQ(second->GetBufferIndex(), 10);
    // The layout is first at 0 to 8, the loose particle at 9 and second at 10 to 18. Marking moves
    // nothing, so all four indices refer to this layout. The step takes two from first, the loose
    // one and one from second: second starts at 10 - 3 = 7, and 19 - 4 = 15 particles stay.
    m_system->DestroyParticle(0);
    m_system->DestroyParticle(4);
    m_system->DestroyParticle(9);
    m_system->DestroyParticle(12);
    m_system->Step(kStep);
    EXPECT_EQ(first->GetBufferIndex(), 0);
    EXPECT_EQ(first->GetParticleCount(), 7);
    EXPECT_EQ(second->GetBufferIndex(), 7);
    EXPECT_EQ(second->GetParticleCount(), 8);
    EXPECT_EQ(m_system->GetParticleCount(), 15);
    // With the loose particle gone, the two groups meet at index 7 without a gap.
    for (int32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(m_system->GetGroupBuffer()[i], i < 7 ? first : second) << i;
    }
    // Both groups lost particles but neither was emptied, so no goodbye is due.
    EXPECT_TRUE(m_goodbyes.groups.empty());
}

// An emptied group that destroys itself automatically is freed by the next step, its owner told
// while it can still be read; one that does not stays, empty.
TEST_F(ParticleSolverTest, EmptiedGroupsAreFreedByTheNextStepWhenTheyDestroyThemselves)
{
    const b2PolygonShape box = BoxShape(1.0f, 1.0f);
    b2ParticleGroup* automatic = Group(box);
    b2ParticleGroupDef kept;
    kept.shape = &box;
    kept.position.Set(10.0f, 0.0f);
    kept.destroyAutomatically = false;
    b2ParticleGroup* lasting = m_system->CreateParticleGroup(kept);
    ASSERT_EQ(m_system->GetParticleGroupCount(), 2);
    automatic->DestroyParticles();
    lasting->DestroyParticles();
    EXPECT_TRUE(m_goodbyes.groups.empty()) << "marking frees nothing";
    m_system->Step(kStep);
    // The group is freed by now, so its address is compared and nothing is read through it.
    EXPECT_EQ(m_goodbyes.groups, std::vector<b2ParticleGroup*>{automatic});
    // The listener noted a count of 0, so the particles were already compacted away when the owner
    // was told.
    EXPECT_EQ(m_goodbyes.counts, std::vector<int32_t>{0});
    EXPECT_EQ(m_system->GetParticleGroupCount(), 1);
    EXPECT_EQ(m_system->GetParticleGroupList(), lasting);
    // The lasting group is still valid to read after the step, and the test may go on using its
    // pointer.
    EXPECT_EQ(lasting->GetParticleCount(), 0);
    EXPECT_EQ(m_system->GetParticleCount(), 0);
}

// Both orders: b's particles go right after a's, each run in its own order, a particle between
// them moves behind; a takes b's flags and b is freed with its owner told.
TEST_F(ParticleSolverTest, JoinedGroupsFollowEachOtherInOrder)
{
    const b2PolygonShape box = BoxShape(1.0f, 1.0f);
    const b2CircleShape circle = CircleShape(1.0f);
    for (const bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "a before b" : "b before a");
        // Each order starts from an empty system, so that the buffer indices below hold. The
        // listener and the radius belong to the system and have to be set again.
        m_system = std::make_unique<b2ParticleSystem>(m_world.get());
        m_system->SetDestructionListener(&m_goodbyes);
        m_system->SetRadius(0.5f);
        // Cleared after the old system is gone, so that goodbyes from the previous pass are not
        // counted in this one.
        m_goodbyes = GroupGoodbyes();
        b2ParticleGroup* a = nullptr;
        b2ParticleGroup* b = nullptr;
        if (aFirst) {
            a = Group(box, b2Vec2(0, 0), 0x1);
            Particle(50.0f, 0.0f);
            b = Group(circle, b2Vec2(20, 0), 0x10);
        } else {
            b = Group(circle, b2Vec2(20, 0), 0x10);
            Particle(50.0f, 0.0f);
            a = Group(box, b2Vec2(0, 0), 0x1);
        }
        // Taken before the join, which moves the particles about. The expected run is a's nine
        // positions followed by b's five, whichever of the two groups was made first.
        const std::vector<b2Vec2> before = Positions();
        std::vector<b2Vec2> expected(before.begin() + a->GetBufferIndex(),
                                     before.begin() + a->GetBufferIndex() + a->GetParticleCount());
        expected.insert(expected.end(), before.begin() + b->GetBufferIndex(),
                        before.begin() + b->GetBufferIndex() + b->GetParticleCount());
        m_system->JoinParticleGroups(a, b);
        // The join frees b at once, without a step. From here on b serves only as an address to
        // compare.
        EXPECT_EQ(m_goodbyes.groups, std::vector<b2ParticleGroup*>{b});
        EXPECT_EQ(m_system->GetParticleGroupCount(), 1);
        EXPECT_EQ(a->GetGroupFlags(), 0x11u);
        ASSERT_EQ(a->GetParticleCount(), 14);
        const std::vector<b2Vec2> after = Positions();
        EXPECT_EQ(std::vector<b2Vec2>(after.begin() + a->GetBufferIndex(), after.begin() + a->GetBufferIndex() + 14),
                  expected);
        // With a first, the buffer is a at 0 to 8, loose at 9 and b at 10 to 14; after the join a
        // fills 0 to 13 and loose is at 14. With b first, it is b at 0 to 4, loose at 5 and a at 6
        // to 14; loose then drops to 0 and a fills 1 to 14.
        const int32_t loose = aFirst ? 14 : 0;
        EXPECT_EQ(after[static_cast<size_t>(loose)], b2Vec2(50.0f, 0.0f));
        EXPECT_EQ(m_system->GetGroupBuffer()[loose], nullptr);
        EXPECT_EQ(a->GetBufferIndex(), aFirst ? 0 : 1);
        for (int32_t i = a->GetBufferIndex(); i < a->GetBufferIndex() + 14; ++i) {
            EXPECT_EQ(m_system->GetGroupBuffer()[i], a);
        }
        // A group joined with itself, or with nothing, is left alone.
        m_system->JoinParticleGroups(a, a);
        m_system->JoinParticleGroups(a, nullptr);
        EXPECT_EQ(m_system->GetParticleGroupCount(), 1);
    }
}

TEST_F(ParticleSolverTest, ShapesMarkTheParticlesInsideThemOnce)
{
    const b2PolygonShape box = BoxShape(1.0f, 1.0f);
    Group(box);
    Particle(std::numeric_limits<float>::quiet_NaN(), 0.0f);  // inside nothing
    // 0.8 reaches the neighbours at 0.75 but not the diagonal ones at 1.06, nor the far column at
    // 1.5.
    const b2CircleShape small = CircleShape(0.8f);
    const b2Transform right(b2Vec2(0.75f, 0.0f), b2Rot(0.0f));
    // (0.75, 0) and its neighbours at 0.75: (0, 0), (0.75, +-0.75).
    EXPECT_EQ(m_system->DestroyParticlesInShape(small, right), 4);
    EXPECT_EQ(m_system->DestroyParticlesInShape(small, right), 0) << "already marked";
    const b2PolygonShape all = BoxShape(5.0f, 5.0f);
    b2Transform identity;
    identity.SetIdentity();
    // The large box covers all nine grid points, but the four marked before are not counted again:
    // 9 - 4 = 5.
    EXPECT_EQ(m_system->DestroyParticlesInShape(all, identity), 5);
    m_system->Step(kStep);
    // The one left is the particle at NaN, which no shape marked, not even the large box.
    EXPECT_EQ(m_system->GetParticleCount(), 1);
}

// A maximum count of 2: a third particle and any group past it are refused (nothing made); the
// maximum cannot drop below the count there is, nor below 0.
TEST_F(ParticleSolverTest, AFullSystemRefusesParticlesAndGroups)
{
    ASSERT_TRUE(m_system->SetMaxParticleCount(2));
    EXPECT_EQ(Particle(0, 0), 0);
    EXPECT_EQ(Particle(5, 0), 1);
    EXPECT_EQ(Particle(9, 0), -1);
    const b2CircleShape dot = CircleShape(0.1f);
    // Even a group of a single particle is past the limit. The counts below show that neither a
    // particle nor an empty group was left behind.
    EXPECT_EQ(Group(dot), nullptr);
    EXPECT_EQ(m_system->GetParticleCount(), 2);
    EXPECT_EQ(m_system->GetParticleGroupCount(), 0);
    // Two particles exist, so 1 is below the count and refused, and the old maximum stays.
    EXPECT_FALSE(m_system->SetMaxParticleCount(1));
    EXPECT_FALSE(m_system->SetMaxParticleCount(-5));
    EXPECT_EQ(m_system->GetMaxParticleCount(), 2);
    // 0 is taken although it is below the count of 2, because it lifts the limit instead of
    // setting one.
    EXPECT_TRUE(m_system->SetMaxParticleCount(0)) << "no limit";
    ASSERT_TRUE(m_system->SetMaxParticleCount(10));
    const b2PolygonShape box = BoxShape(1.0f, 1.0f);
    // 2 + 9 = 11 is over the limit by one, and the group is refused whole, not cut down to the
    // eight that would fit.
    EXPECT_EQ(Group(box), nullptr) << "9 more do not fit under 10";
    // The limit itself may be reached: 2 + 9 = 11 fits exactly, and the next single particle is
    // refused.
    ASSERT_TRUE(m_system->SetMaxParticleCount(11));
    EXPECT_NE(Group(box), nullptr);
    EXPECT_EQ(Particle(0, 9), -1);
}

TEST_F(ParticleSolverTest, RadiiThatAreNotPositiveAndFiniteAreRefused)
{
    for (const float radius : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(m_system->SetRadius(radius)) << radius;
        // A refused radius leaves the one in use as it was.
        EXPECT_EQ(m_system->GetRadius(), 0.5f);
    }
    EXPECT_TRUE(m_system->SetRadius(0.25f));
    EXPECT_EQ(m_system->GetRadius(), 0.25f);
}

// Shapes whose fill would not end or not fit, and definitions that are not finite, make nothing.
TEST_F(ParticleSolverTest, GroupsPastTheFillLimitOrNotFiniteAreRefused)
{
    // The grid step is 0.75 x 0.002 = 0.0015, so a box 200 wide has about 133,000 points per axis.
    // The limit has to stop this before the fill starts.
    ASSERT_TRUE(m_system->SetRadius(0.001f));
    const b2PolygonShape huge = BoxShape(100.0f, 100.0f);  // 2 x 10^10 grid points
    EXPECT_EQ(Group(huge), nullptr);
    // Back to the usual radius, so that the refusals below come from the values that are not
    // finite and not from a fine grid.
    ASSERT_TRUE(m_system->SetRadius(0.5f));
    const b2CircleShape endless = CircleShape(std::numeric_limits<float>::infinity());
    EXPECT_EQ(Group(endless), nullptr);
    const b2CircleShape circle = CircleShape(1.0f);
    // The shape alone is fine, as other tests fill it; here the group's position is what gets it
    // refused.
    EXPECT_EQ(Group(circle, b2Vec2(std::numeric_limits<float>::quiet_NaN(), 0.0f)), nullptr);
    b2ParticleGroupDef none;
    EXPECT_EQ(m_system->CreateParticleGroup(none), nullptr) << "no shape";
    // Checked after all the refusals: none of them may leave part of a group behind.
    EXPECT_EQ(m_system->GetParticleCount(), 0);
    EXPECT_EQ(m_system->GetParticleGroupCount(), 0);
}

TEST_F(ParticleSolverTest, TheSystemsMemoryComesFromTheHooks)
{
    const b2PolygonShape box = BoxShape(1.0f, 1.0f);
    Group(box);
    Particle(5, 5);
    // The step runs so that memory it takes for its own work is counted as well.
    m_system->Step(kStep);
    // A lower bound only, so the test does not depend on the exact number of arrays.
    EXPECT_GT(s_liveBlocks, 6) << "the arrays and the group";
    // The group is still alive here, so the system's end has to give back its block along with the
    // arrays.
    m_system.reset();
    EXPECT_EQ(s_liveBlocks, 0);
}

TEST_F(ParticleSolverTest, DebugDrawingHandsOverEveryParticle)
{
    // Copies what it is handed during the call, so the checks do not read the system's buffers
    // later. It reads centers[0] without looking at the count and so relies on DrawDebug making no
    // call for an empty system, which is checked first.
    struct Recorder : b2ParticleDraw {
        void DrawParticles(const b2Vec2* centers, float radius, const b2ParticleColor* colors, int32_t count) override
        {
            ++calls;
            // The parameters hide the members of the same name, hence this->.
            this->radius = radius;
            this->count = count;
            first = centers[0];
            colour = colors[0];
        }
        int calls = 0;
        float radius = 0.0f;
        int32_t count = 0;
        b2Vec2 first{0, 0};
        b2ParticleColor colour;
    } recorder;
    m_system->DrawDebug(&recorder);
    EXPECT_EQ(recorder.calls, 0) << "nothing to draw";
    b2ParticleDef definition;
    definition.position.Set(3, 4);
    definition.color = b2ParticleColor{10, 20, 30, 40};
    m_system->CreateParticle(definition);
    Particle(0, 0);
    m_system->DrawDebug(&recorder);
    // One call hands over the whole buffer, not one call per particle.
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.count, 2);
    EXPECT_EQ(recorder.radius, 0.5f);
    // The buffers come in index order, so the first entry is the particle made first, with its own
    // position and colour.
    EXPECT_EQ(recorder.first, b2Vec2(3, 4));
    EXPECT_EQ(recorder.colour.g, 20);
}

}  // namespace
