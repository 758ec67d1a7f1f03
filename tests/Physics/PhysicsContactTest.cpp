// Contacts and collision events: boxes landing on chains of either winding, manifolds per pair and frame, sensors, the reported points and normals, and bodies destroyed during dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "Files/Object/CObject.h"
#include "Files/Run/RunPhysics.h"
#include "Harness/ConsoleCapture.h"
#include "Physics/PhysicsTestSupport.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kBox = 0;
constexpr int32_t kGround = 1;

// What the box's collision events read.
struct Reading {
    double points;
    double normalY;
    double pointY;
};
std::vector<Reading> g_readings;

class PhysicsContactTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        g_readings.clear();
        MakeWorld();
        m_box = AddPhysicsObject(kBox, "obj_box");
        m_ground = AddPhysicsObject(kGround, "obj_ground");
    }

    // Collision events both ways; the box's reads the contact, the ground's runs the action.
    void CollideBoxAndGround(int32_t groundAction = -1)
    {
        const int32_t read = AddAction([](CInstance* self, CInstance*) {
            g_readings.push_back(Reading{Read("phy_collision_points", self), Read("phy_col_normal_y", self, 0),
                                         Read("phy_collision_y", self, 0)});
        });
        AddCollision(m_box, m_ground, read);
        AddCollision(m_ground, m_box, groundAction);
    }

    // A static floor box whose top is at y = 200 pixels, and a 10 x 10 pixel box resting on it.
    CInstance* RestingBox()
    {
        BindBox(MakeInstance(200, 210, kGround), 200, 10, 0.0f);
        CInstance* box = MakeInstance(200, 195, kBox);
        BindBox(box, 5, 5);
        return box;
    }

    // A 10 x 10 pixel box bridging two static floors: two contact records wait in its first frame.
    CInstance* BridgingBox()
    {
        BindBox(MakeInstance(190, 210, kGround), 10, 10, 0.0f);
        BindBox(MakeInstance(210, 210, kGround), 10, 10, 0.0f);
        CInstance* box = MakeInstance(200, 195, kBox);
        BindBox(box, 5, 5);
        return box;
    }

    CObject* m_box = nullptr;
    CObject* m_ground = nullptr;
};

TEST_F(PhysicsContactTest, ABoxLandsOnAChainOfEitherWinding)
{
    CollideBoxAndGround();
    struct Case {
        const char* name;
        bool loop;
        std::vector<b2Vec2> points;  // metres
    };
    const Case cases[] = {
        {"left to right", false, {{0, 20}, {40, 20}}},
        {"right to left", false, {{40, 20}, {20, 20}, {0, 20}}},
        {"loop clockwise on screen", true, {{0, 20}, {40, 20}, {40, 30}, {0, 30}}},
        {"loop anti-clockwise on screen", true, {{0, 20}, {0, 30}, {40, 30}, {40, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_eventNotes.clear();
        CInstance* ground = MakeInstance(0, 0, kGround);
        Bind(
            ground,
            [&](CPhysicsFixture* f) {
                f->SetChainShape(c.loop);
                for (const b2Vec2& p : c.points) {
                    f->AddPoint(p.x, p.y);
                }
            },
            0.0f);
        CInstance* box = MakeInstance(200, 150, kBox);
        BindBox(box, 5, 5);
        Frames(120);
        EXPECT_NEAR(box->y, 195.0f, 1.0f);
        EXPECT_GT(CollisionEvents(kBox, kGround), 0);
        EXPECT_GT(CollisionEvents(kGround, kBox), 0);
        DestroyInstance(box);
        DestroyInstance(ground);
    }
}

TEST_F(PhysicsContactTest, APairKeepsOneRecordPerFrameWithAManifoldForEachSubStep)
{
    CollideBoxAndGround();
    m_world->updateSpeed = 120;
    RestingBox();
    constexpr int kFrames = 10;
    Frames(kFrames);
    // One pair of events per frame, each reporting the two points of both sub-steps' manifolds.
    EXPECT_EQ(CollisionEvents(kBox, kGround), kFrames);
    EXPECT_EQ(CollisionEvents(kGround, kBox), kFrames);
    ASSERT_EQ(g_readings.size(), static_cast<size_t>(kFrames));
    for (const Reading& reading : g_readings) {
        EXPECT_EQ(reading.points, 4.0);
    }
}

TEST_F(PhysicsContactTest, APairPastEightManifoldsWarnsAndStillRaisesItsEventsOnce)
{
    CollideBoxAndGround();
    m_world->updateSpeed = 9 * 60;
    RestingBox();
    ConsoleCapture console(&ErrorConsole);
    Frames(1);
    EXPECT_EQ(console.Text(), "WARNING: Too many manifolds in collision\n");
    EXPECT_EQ(CollisionEvents(kBox, kGround), 1);
    ASSERT_EQ(g_readings.size(), 1u);
    EXPECT_EQ(g_readings[0].points, 16.0);
}

TEST_F(PhysicsContactTest, TheReportedContactIsInPixelsWithNormalsFromTheAskingInstance)
{
    static double s_groundNormal = 0.0;
    const int32_t groundRead = AddAction([](CInstance* self, CInstance*) { s_groundNormal = Read("phy_col_normal_y", self, 0); });
    CollideBoxAndGround(groundRead);
    CInstance* box = RestingBox();
    Frames(1);
    ASSERT_EQ(g_readings.size(), 1u);
    EXPECT_EQ(g_readings[0].points, 2.0);
    EXPECT_NEAR(g_readings[0].normalY, 1.0, 1e-6);  // from the box down into the floor
    EXPECT_EQ(s_groundNormal, -g_readings[0].normalY);
    EXPECT_NEAR(g_readings[0].pointY, 200.0, 0.5);
    // Outside an event nothing is reported; an index past the points reads nothing.
    EXPECT_EQ(Read("phy_collision_points", box), 0.0);
    EXPECT_EQ(Read("phy_collision_y", box, 0), 0.0);
    EXPECT_EQ(m_world->GetContacts().GetCount(), 0);
}

TEST_F(PhysicsContactTest, ASensorReportsOnlyTheFrameItsTouchingBegins)
{
    CollideBoxAndGround();
    CInstance* zone = MakeInstance(200, 200, kGround);
    Bind(
        zone,
        [](CPhysicsFixture* f) {
            f->SetBoxShape(20.0f, 5.0f);
            f->definition.isSensor = true;
        },
        0.0f);
    CInstance* box = MakeInstance(200, 100, kBox);
    BindBox(box, 5, 5);
    Frames(120);
    // It fell through the sensor.
    EXPECT_GT(box->y, 300.0f);
    EXPECT_EQ(CollisionEvents(kBox, kGround), 1);
    EXPECT_EQ(CollisionEvents(kGround, kBox), 1);
    EXPECT_EQ(g_readings.at(0).points, 0.0);
}

TEST_F(PhysicsContactTest, AnInstanceDestroyedInItsOwnEventStillLetsTheOthersRun)
{
    const int32_t destroy = AddAction([](CInstance* self, CInstance*) { self->instanceFlags |= INSTANCE_FLAG_DESTROYED; });
    AddCollision(m_box, m_ground, destroy);
    AddCollision(m_ground, m_box);
    CInstance* box = RestingBox();
    Frames(3);
    EXPECT_EQ(CollisionEvents(kBox, kGround), 1);
    EXPECT_EQ(CollisionEvents(kGround, kBox), 1);
    // The next step took its body.
    EXPECT_EQ(box->physicsObject, nullptr);
    box->instanceFlags &= ~INSTANCE_FLAG_DESTROYED;
}

// The runner's listener, counting the pairs whose events it performs.
class CountingListener : public CRunnerPhysicsListener {
public:
    void PerformCollision(CInstance* a, CInstance* b) override
    {
        ++pairs;
        CRunnerPhysicsListener::PerformCollision(a, b);
    }
    int pairs = 0;
};

// A record still waiting names the fixture of a body an event destroyed: it is dropped, not
// dispatched with the freed fixture (whose memory the new body's fixture may already reuse).
TEST_F(PhysicsContactTest, AnObjectChangeInACollisionEventDropsTheRecordsOfTheOldBody)
{
    constexpr int32_t kWheel = 2;
    CObject* wheel = AddPhysicsObject(kWheel, "obj_wheel");
    wheel->shapeKind = 0;
    wheel->pointCount = 2;
    wheel->shapePoints = static_cast<float*>(MEMORY_ALLOC(sizeof(float) * 4));
    const float circle[4] = {0, 0, 5, 0};
    std::copy(circle, circle + 4, wheel->shapePoints);
    wheel->density = 1.0f;
    const int32_t change = AddAction([](CInstance* self, CInstance*) {
        if (self->objectIndex == kBox) {
            self->ChangeObject(kWheel);
        }
    });
    AddCollision(m_box, m_ground, change);
    AddCollision(m_ground, m_box);
    CInstance* box = BridgingBox();
    CountingListener counting;
    m_world->SetListener(&counting);
    Frames(1);
    m_world->SetListener(Run_GetPhysicsListener());
    EXPECT_EQ(counting.pairs, 1);
    ASSERT_EQ(box->objectIndex, kWheel);
    // The wheel's own body replaced the box's.
    ASSERT_NE(box->physicsObject, nullptr);
    EXPECT_EQ(box->physicsObject->body->GetFixtureList()->GetType(), b2Shape::e_circle);
    // The second record named the box's old fixture: neither of its events ran.
    EXPECT_EQ(CollisionEvents(kBox, kGround), 1);
    EXPECT_EQ(CollisionEvents(kGround, kBox), 1);
    EXPECT_EQ(m_world->GetContacts().GetCount(), 0);
}

// A listener whose events throw: the dispatch leaves no record and no current contact behind.
class ThrowingListener : public CRunnerPhysicsListener {
public:
    void PerformCollision(CInstance*, CInstance*) override { throw std::runtime_error("event failed"); }
};

TEST_F(PhysicsContactTest, AThrowingEventLeavesNoContactBehind)
{
    CollideBoxAndGround();
    CInstance* box = BridgingBox();
    ThrowingListener throwing;
    m_world->SetListener(&throwing);
    EXPECT_THROW(m_world->Update(60, false), std::runtime_error);
    EXPECT_EQ(m_world->GetContacts().GetCount(), 0);
    EXPECT_EQ(m_world->GetCollisionPointCount(box), 0);
    m_world->SetListener(Run_GetPhysicsListener());
    Frames(1);
    EXPECT_EQ(CollisionEvents(kBox, kGround), 2);
}

// The stack by itself: the stack compares fixtures by address only.
TEST(PhysicsContactStackTest, PairsInEitherOrderShareARecordAndPopLastFirst)
{
    alignas(16) static unsigned char storage[12][16];
    auto fixture = [](int i) { return reinterpret_cast<b2Fixture*>(storage[i]); };
    CPhysicsContactStack stack;
    b2Manifold manifold;
    manifold.pointCount = 1;
    b2WorldManifold world;
    world.normal.Set(0.0f, 1.0f);
    stack.Add(fixture(0), fixture(1), manifold, world);
    stack.Add(fixture(2), fixture(3), manifold, world);
    stack.Add(fixture(1), fixture(0), manifold, world);
    EXPECT_EQ(stack.GetCount(), 2);
    EXPECT_EQ(stack.GetCapacity(), 10);
    const PhysicsContact* last = stack.Pop();
    EXPECT_EQ(last->fixtureA, fixture(2));
    const PhysicsContact* first = stack.Pop();
    ASSERT_EQ(first->manifoldCount, 2);
    EXPECT_EQ(first->fixtureA, fixture(0));
    // Recorded the other way round: its normal is turned to the record's order.
    EXPECT_EQ(first->worldManifolds[1].normal.y, -1.0f);
    EXPECT_EQ(stack.Pop(), nullptr);

    // Eleven pairs grow the stack by ten records; a forgotten fixture leaves every waiting record.
    for (int i = 0; i < 11; ++i) {
        stack.Add(fixture(0), fixture(i + 1), manifold, world);
    }
    EXPECT_EQ(stack.GetCapacity(), 20);
    stack.Forget(fixture(0));
    for (const PhysicsContact* record = stack.Pop(); record != nullptr; record = stack.Pop()) {
        EXPECT_EQ(record->fixtureA, nullptr);
        EXPECT_NE(record->fixtureB, nullptr);
    }
    // Emptied, the stack finds no pair of the frame before.
    stack.Add(fixture(0), fixture(1), manifold, world);
    EXPECT_EQ(stack.Pop()->manifoldCount, 1);
}

}  // namespace
