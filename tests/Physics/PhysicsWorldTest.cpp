// The physics world: hand-computed falls over the sub-step rule, frame rates that step nothing, gravity and sleep, destroyed instances, paths, copies and the world's end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Harness/ConsoleCapture.h"
#include "Physics/PhysicsTestSupport.h"
#include "Platform/Console.h"

namespace {

class PhysicsWorldTest : public PhysicsTest {
protected:
    // A 1 x 1 metre dynamic box at (100, 100) pixels.
    CInstance* FallingBox()
    {
        AddPhysicsObject(0, "obj_box");
        CInstance* box = MakeInstance(100, 100, 0);
        BindBox(box, 5, 5);
        return box;
    }
};

// Gravity (0, 10) at 0.1 metres per pixel: each sub-step adds g dt to the velocity, then moves by it.
TEST_F(PhysicsWorldTest, OneFrameFallsAsTheSubStepsAddUp)
{
    struct Case {
        int32_t updateSpeed;
        double velocity;  // metres per second after the frame
        double fall;      // metres
    };
    const Case cases[] = {
        {60, 1.0 / 6.0, 1.0 / 360.0},     // one step of 1/60 s
        {120, 1.0 / 6.0, 3.0 / 1440.0},   // two of 1/120 s
        {30, 1.0 / 6.0, 1.0 / 360.0},     // one step of 0.5 x 1/30 s
        {90, 1.0 / 6.0, 7.0 / 3240.0},    // 1/90 s, then 0.5 x 1/90 s
    };
    AddPhysicsObject(0, "obj_box");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updateSpeed);
        MakeWorld(0.1f, c.updateSpeed);
        CInstance* box = MakeInstance(100, 100, 0);
        BindBox(box, 5, 5);
        const b2Body* body = box->physicsObject->body;
        Frames(1, 60);
        EXPECT_NEAR(body->GetLinearVelocity().y, c.velocity, 1e-6);
        EXPECT_NEAR(body->GetPosition().y - 10.0, c.fall, 1e-6);
        EXPECT_NEAR(box->y - 100.0, c.fall / 0.1, 1e-4);
        EXPECT_EQ(box->x, 100.0f);
        // The step kept the position before it.
        EXPECT_EQ(box->physicsObject->previousY, 10.0f);
        DestroyInstance(box);
    }
}

TEST_F(PhysicsWorldTest, FrameRatesOfZeroOrLessAndAPausedWorldMoveNothing)
{
    MakeWorld();
    CInstance* box = FallingBox();
    const int32_t path = Path_Add();
    Path_Get(path)->SetClosed(false);
    Path_Get(path)->AddPoint(0, 0, 100);
    Path_Get(path)->AddPoint(100, 0, 100);
    CInstance* walker = MakeInstance(0, 0, 0);
    walker->StartPath(path, 10.0f, 1.0f, 0.0f, true, PATH_END_STOP);
    for (const int32_t fps : {0, -30}) {
        m_world->Update(fps, true);
        EXPECT_EQ(box->physicsObject->body->GetPosition().y, 10.0f) << fps;
        EXPECT_EQ(walker->x, 0.0f) << fps;
    }
    // Paused: paths still advance, bodies stay.
    m_world->paused = true;
    m_world->Update(60, true);
    EXPECT_EQ(box->physicsObject->body->GetPosition().y, 10.0f);
    EXPECT_EQ(walker->x, 10.0f);
}

TEST_F(PhysicsWorldTest, PathsCarryStaticAndKinematicBodiesButNotDynamicOnes)
{
    MakeWorld()->SetGravity(0.0f, 0.0f);
    AddPhysicsObject(0, "obj_rider");
    const int32_t path = Path_Add();
    Path_Get(path)->SetClosed(false);
    Path_Get(path)->AddPoint(0, 0, 100);
    Path_Get(path)->AddPoint(100, 0, 100);
    struct Case {
        float density;
        bool kinematic;
        bool carried;
    };
    for (const Case c : {Case{0.0f, false, true}, Case{0.0f, true, true}, Case{1.0f, false, false}}) {
        CInstance* rider = MakeInstance(0, 0, 0);
        Bind(
            rider,
            [&](CPhysicsFixture* f) {
                f->SetCircleShape(0.5f);
                f->kinematic = c.kinematic;
            },
            c.density);
        rider->StartPath(path, 10.0f, 1.0f, 0.0f, true, PATH_END_STOP);
        m_world->Update(60, true);
        EXPECT_FLOAT_EQ(rider->physicsObject->body->GetPosition().x, c.carried ? 1.0f : 0.0f) << c.density;
        DestroyInstance(rider);
    }
}

TEST_F(PhysicsWorldTest, GravityWakesDynamicBodiesUnlessItIsZero)
{
    MakeWorld()->SetGravity(0.0f, 0.0f);
    CInstance* box = FallingBox();
    b2Body* body = box->physicsObject->body;
    body->SetAwake(false);
    m_world->SetGravity(0.0f, 0.0f);
    EXPECT_FALSE(body->IsAwake());
    m_world->SetGravity(0.0f, 1.0f);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(m_world->GetGravityY(), 1.0f);
}

TEST_F(PhysicsWorldTest, AnInstanceDestroyedLastFrameLosesItsBodyBeforeTheStep)
{
    MakeWorld();
    CInstance* box = FallingBox();
    CInstance* other = MakeInstance(300, 100, 0);
    BindBox(other, 5, 5);
    box->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    Frames(1);
    EXPECT_EQ(box->physicsObject, nullptr);
    EXPECT_EQ(m_world->GetWorld()->GetBodyCount(), 1);
    EXPECT_GT(other->physicsObject->body->GetPosition().y, 10.0f);
    box->instanceFlags &= ~INSTANCE_FLAG_DESTROYED;
}

TEST_F(PhysicsWorldTest, ACopiedWorldTakesTheSettingsAndCurrentGravityButNoBodies)
{
    MakeWorld(0.05f, 30);
    FallingBox();
    m_world->SetGravity(2.0f, -3.0f);
    m_world->iterations = 4;
    const CPhysicsWorld copy(*m_world);
    EXPECT_EQ(copy.pixelsToMetres, 0.05f);
    EXPECT_EQ(copy.updateSpeed, 30);
    EXPECT_EQ(copy.iterations, 4);
    EXPECT_EQ(copy.GetGravityX(), 2.0f);
    EXPECT_EQ(copy.GetGravityY(), -3.0f);
    EXPECT_EQ(copy.GetWorld()->GetBodyCount(), 0);
    EXPECT_EQ(copy.GetListener(), m_world->GetListener());
    // A new world falls down the room.
    const CPhysicsWorld fresh(0.1f, 60);
    EXPECT_EQ(fresh.GetGravityX(), 0.0f);
    EXPECT_EQ(fresh.GetGravityY(), 10.0f);
    EXPECT_EQ(fresh.iterations, 10);
}

// The world's instances may live in another room than the current one (carried, or the world's
// room destroyed from elsewhere): none is left holding a freed body.
TEST_F(PhysicsWorldTest, AWorldDestroyedWithAnotherRoomCurrentLetsGoOfItsInstances)
{
    MakeWorld();
    CInstance* box = FallingBox();
    auto* elsewhere = new CRoom();
    elsewhere->physicsPixelsToMetres = 0.1f;
    elsewhere->CreatePhysicsWorld(60);
    Run_SetCurrentRoom(elsewhere);
    delete m_room->physicsWorld;
    m_room->physicsWorld = nullptr;
    EXPECT_EQ(box->physicsObject, nullptr);
    // A body in another world is destroyed in its own world, not the current room's.
    Run_SetCurrentRoom(m_room);
    MakeWorld();
    BindBox(box, 5, 5);
    Run_SetCurrentRoom(elsewhere);
    box->DestroyPhysicsObject();
    EXPECT_EQ(m_world->GetWorld()->GetBodyCount(), 0);
    Run_SetCurrentRoom(m_room);
    delete elsewhere;
    EXPECT_EQ(Run_CurrentRoom, m_room);
}

TEST_F(PhysicsWorldTest, ARoomScaleThatIsNotAPositiveNumberMakesNoWorld)
{
    for (const float scale : {0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(scale);
        ConsoleCapture console(&ErrorConsole);
        m_room->physicsPixelsToMetres = scale;
        m_room->CreatePhysicsWorld(60);
        EXPECT_EQ(m_room->physicsWorld, nullptr);
        EXPECT_TRUE(console.Contains("the room has no physics world"));
    }
}

}  // namespace
