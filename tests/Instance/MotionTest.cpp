// Motion: speed and direction kept in step with hspeed and vspeed, friction and gravity.
#include <gtest/gtest.h>

#include <cmath>

#include "Harness/InstanceTestSupport.h"
#include "Files/Run/CollisionTree.h"

namespace {

class MotionTest : public InstanceTest {};

struct SpeedCase {
    float hspeed;
    float vspeed;
    float startDirection;
    float direction;
    float speed;
};

// Screen y grows downwards while angles run counter-clockwise, so a negative vspeed points up: (0,
// -2) gives 90, and (1, 1) gives 315 rather than 45.
TEST_F(MotionTest, HorizontalAndVerticalSpeedGiveDirectionAndSpeed)
{
    const SpeedCase cases[] = {
        {3.0f, -4.0f, 0.0f, 53.13010f, 5.0f},   // snapped to exactly 5
        {0.0f, 0.0f, 123.0f, 123.0f, 0.0f},     // no motion keeps the previous direction
        {-1.0f, 0.0f, 0.0f, 180.0f, 1.0f},
        {0.0f, 2.0f, 0.0f, 270.0f, 2.0f},
        {0.0f, -2.0f, 0.0f, 90.0f, 2.0f},
        {1.0f, 1.0f, 0.0f, 315.0f, std::sqrt(2.0f)},
        {2.0f, 0.0f, 90.0f, 0.0f, 2.0f},
    };
    for (const SpeedCase& c : cases) {
        CInstance* instance = MakeInstance(0, 0, 0);
        // The old direction matters in two rows: without motion 123 must survive, while (2, 0)
        // must replace the stale 90 with 0.
        instance->direction = c.startDirection;
        // The fields are written directly, so speed and direction follow only when
        // UpdateDirectionAndSpeed is called.
        instance->hspeed = c.hspeed;
        instance->vspeed = c.vspeed;
        instance->UpdateDirectionAndSpeed();
        EXPECT_NEAR(instance->direction, c.direction, 1e-4) << c.hspeed << "," << c.vspeed;
        EXPECT_NEAR(instance->speed, c.speed, 1e-6) << c.hspeed << "," << c.vspeed;
        EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    }
    CInstance* exact = MakeInstance(0, 0, 0);
    // Through the setters no explicit update is needed. The comparison is exact here, where the
    // loop allows a tolerance.
    exact->SetHSpeed(3.0f);
    exact->SetVSpeed(-4.0f);
    EXPECT_EQ(exact->speed, 5.0f);
}

TEST_F(MotionTest, DirectionAndSpeedGiveSnappedComponents)
{
    struct Case {
        float direction;
        float speed;
        float hspeed;
        float vspeed;
        float stored;
    };
    // The direction is stored wrapped into one turn: -90 becomes 270, 450 becomes 90 and -720
    // becomes 0.
    const Case cases[] = {
        {90.0f, 5.0f, 0.0f, -5.0f, 90.0f},
        {180.0f, 2.0f, -2.0f, 0.0f, 180.0f},
        {-90.0f, 3.0f, 0.0f, 3.0f, 270.0f},
        {450.0f, 1.0f, 0.0f, -1.0f, 90.0f},
        {-720.0f, 4.0f, 4.0f, 0.0f, 0.0f},
        {45.0f, std::sqrt(2.0f), 1.0f, -1.0f, 45.0f},
    };
    for (const Case& c : cases) {
        CInstance* instance = MakeInstance(0, 0, 0);
        // At this point the speed lies along the old direction; SetDirection must then recompute
        // both components from the speed already set.
        instance->SetSpeed(c.speed);
        instance->SetDirection(c.direction);
        EXPECT_EQ(instance->direction, c.stored) << c.direction;
        EXPECT_EQ(instance->hspeed, c.hspeed) << c.direction;  // exact: snapped when within 0.0001
        EXPECT_EQ(instance->vspeed, c.vspeed) << c.direction;
    }
}

TEST_F(MotionTest, FrictionStopsAtZeroFromEitherSide)
{
    struct Case {
        float speed;
        float friction;
        float after;
    };
    // Friction works on the size of the speed, whatever its sign. 0.2 less 0.3 would turn into
    // -0.1 and reverse the motion, so the result stops at 0.
    const Case cases[] = {
        {0.2f, 0.3f, 0.0f},
        {-0.2f, 0.3f, 0.0f},
        {1.0f, 0.25f, 0.75f},
        {-1.0f, 0.25f, -0.75f},
        {0.0f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        CInstance* instance = MakeInstance(0, 0, 0);
        instance->SetSpeed(c.speed);
        instance->friction = c.friction;
        instance->ApplyFrictionAndGravity();
        EXPECT_FLOAT_EQ(instance->speed, c.after) << c.speed;
        EXPECT_FLOAT_EQ(instance->hspeed, c.after) << c.speed;  // direction 0: all speed is horizontal
    }
}

TEST_F(MotionTest, GravityAddsAlongItsDirection)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    instance->SetHSpeed(2.0f);
    instance->gravity = 1.0f;  // gravity_direction 270 points down the screen
    // Gravity 1 at 270 degrees adds (0, 1) to (2, 0). The sum (2, 1) has length sqrt(5) and points
    // 26.565 degrees below the horizontal, stored as 333.435.
    instance->ApplyFrictionAndGravity();
    EXPECT_EQ(instance->hspeed, 2.0f);
    EXPECT_EQ(instance->vspeed, 1.0f);
    EXPECT_NEAR(instance->direction, 360.0f - 26.56505f, 1e-4);
    EXPECT_NEAR(instance->speed, std::sqrt(5.0f), 1e-6);
}

TEST_F(MotionTest, AddMotionCombinesVectors)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    // 3 at 0 degrees is (3, 0) and 4 at 90 degrees is (0, -4). The components add up to (3, -4),
    // whose length is 5.
    instance->AddMotion(0.0f, 3.0f);
    instance->AddMotion(90.0f, 4.0f);
    EXPECT_FLOAT_EQ(instance->hspeed, 3.0f);
    EXPECT_FLOAT_EQ(instance->vspeed, -4.0f);
    EXPECT_EQ(instance->speed, 5.0f);
    EXPECT_NEAR(instance->direction, 53.13010f, 1e-4);
}

TEST_F(MotionTest, PositionChangesMarkTheBoxAndTheCollisionIndex)
{
    // The object gets its solid and collision-event flags before the instance is made from it.
    CObject* solid = AddObject(0, "wall", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_SOLID | OBJECT_FLAG_COLLISION_EVENTS);
    (void)solid;
    CInstance* instance = MakeInstance(5, 5, 0);
    // Both lists and the dirty flag are reset first, so that nothing left over from making the
    // instance can pass for an effect of SetPosition.
    CollisionTree_GetMovedList()->Clear();
    CollisionTree_GetCheckList()->Clear();
    instance->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    instance->SetPosition(5, 5);
    EXPECT_FALSE(instance->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));  // same place: nothing to do
    EXPECT_FALSE(instance->listNodes[INSTANCE_NODE_MOVED].IsListed());
    // A change in one coordinate is enough: x goes from 5 to 6 while y stays, and the box is
    // marked and the instance listed in both places.
    instance->SetPosition(6, 5);
    EXPECT_TRUE(instance->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
    EXPECT_EQ(CollisionTree_GetMovedList()->Front(), instance);
    EXPECT_EQ(CollisionTree_GetCheckList()->Front(), instance);
}

}  // namespace
