// Path following: path_start, the per-step motion, the end actions and the path setters.
#include <gtest/gtest.h>

#include "Harness/InstanceTestSupport.h"
#include "Files/AssetModel/Path/CPath.h"

namespace {

class PathTest : public InstanceTest {
protected:
    // An open straight path from (0, 0) to (100, 0).
    int32_t AddLine(float pointSpeed = 100.0f)
    {
        int32_t index = Path_Add();
        CPath* path = Path_Get(index);
        // A path from Path_Add starts closed. Left that way, the return to the start would double
        // the length to 200, and the fractions used by these tests would no longer fit.
        path->SetClosed(false);
        path->AddPoint(0, 0, pointSpeed);
        path->AddPoint(100, 0, pointSpeed);
        return index;
    }
};

TEST_F(PathTest, PathComputesLengthAndPositions)
{
    int32_t index = Path_Add();
    CPath* path = Path_Get(index);
    float x, y, speed;
    // With no points yet, the position is (0, 0) and the speed 100.
    path->GetPosition(0.5f, &x, &y, &speed);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(speed, 100.0f);
    path->AddPoint(0, 0, 100);
    path->AddPoint(100, 0, 100);
    path->AddPoint(100, 100, 100);
    EXPECT_NEAR(path->GetLength(), 341.42136f, 1e-3);  // closed: back to the start
    EXPECT_FLOAT_EQ(path->GetX(0.5f), 100.0f);
    EXPECT_NEAR(path->GetY(0.5f), 70.71068f, 1e-3);
    path->SetClosed(false);
    // Opening the path drops the 141.42 back to the start, and the length read next already
    // reflects it. A quarter of 200 is 50, halfway along the first side.
    EXPECT_FLOAT_EQ(path->GetLength(), 200.0f);
    EXPECT_FLOAT_EQ(path->GetX(0.25f), 50.0f);
    EXPECT_FLOAT_EQ(path->GetY(0.25f), 0.0f);
}

TEST_F(PathTest, StepsMoveAlongTheRelativePathWithZeroSpeeds)
{
    CInstance* instance = MakeInstance(10, 10, 0);
    // A relative start maps the path's first point onto the instance, so (0, 0) on the path is
    // (10, 10) in the room. One step of 25 on a length of 100 moves the position to 0.25 and x to
    // 10 + 25 = 35.
    instance->StartPath(AddLine(), 25.0f, 1.0f, 0.0f, true, PATH_END_STOP);
    EXPECT_EQ(instance->GetPathScale(), 1.0f);
    EXPECT_FALSE(instance->AdvancePath());
    EXPECT_EQ(instance->GetPathPosition(), 0.25f);
    EXPECT_EQ(instance->x, 35.0f);
    EXPECT_EQ(instance->y, 10.0f);
    EXPECT_EQ(instance->hspeed, 0.0f);  // the direction of travel stays, the speeds are zero
    EXPECT_EQ(instance->speed, 0.0f);
    EXPECT_EQ(instance->direction, 0.0f);
}

TEST_F(PathTest, EndActionsAtTheEnd)
{
    struct Case {
        int32_t endAction;
        float position;     // after the step that reaches the end
        float x;            // position of the instance then
        int32_t pathIndex;  // -1 when the path ended
        float speed;
        float nextX;  // after one more step (when the path goes on)
    };
    // Restart jumps back to x 10, while continue begins the path again from where it ended, so its
    // next step reaches 110 + 25 = 135. Reverse negates the speed and steps back to 85. The
    // unlisted action 7 behaves like stop.
    const Case cases[] = {
        {PATH_END_STOP, 1.0f, 110.0f, -1, 25.0f, 110.0f},
        {PATH_END_RESTART, 0.0f, 10.0f, 0, 25.0f, 35.0f},
        {PATH_END_CONTINUE, 0.0f, 110.0f, 0, 25.0f, 135.0f},
        {PATH_END_REVERSE, 1.0f, 110.0f, 0, -25.0f, 85.0f},
        {7, 1.0f, 110.0f, -1, 25.0f, 110.0f},
    };
    for (const Case& c : cases) {
        // The table is emptied for each row so that AddLine hands out index 0 again, which is the
        // index the rows expect while a path goes on.
        Path_Init();
        CInstance* instance = MakeInstance(10, 10, 0);
        instance->StartPath(AddLine(), 25.0f, 1.0f, 0.0f, true, c.endAction);
        // Three steps of 0.25 reach 0.75 and report false; the fourth arrives at the end and
        // reports true.
        for (int step = 0; step < 3; ++step) {
            EXPECT_FALSE(instance->AdvancePath());
        }
        EXPECT_TRUE(instance->AdvancePath()) << c.endAction;
        EXPECT_EQ(instance->GetPathPosition(), c.position) << c.endAction;
        EXPECT_EQ(instance->x, c.x) << c.endAction;
        EXPECT_EQ(instance->GetPathIndex(), c.pathIndex) << c.endAction;
        EXPECT_EQ(instance->GetPathSpeed(), c.speed) << c.endAction;
        // For the rows whose path has ended, this extra step must leave the instance where it is.
        instance->AdvancePath();
        EXPECT_EQ(instance->x, c.nextX) << c.endAction;
    }
}

TEST_F(PathTest, AbsoluteStartBackwardsBeginsAtTheEnd)
{
    CInstance* instance = MakeInstance(500, 500, 0);
    // An absolute start moves the instance onto the path itself, away from (500, 500). A negative
    // speed begins at position 1 and walks back, so the first step goes from 100 to 75, facing
    // 180.
    instance->StartPath(AddLine(), -25.0f, 1.0f, 0.0f, false, PATH_END_STOP);
    EXPECT_EQ(instance->GetPathPosition(), 1.0f);
    EXPECT_EQ(instance->GetPathPositionPrevious(), 1.0f);
    EXPECT_EQ(instance->x, 100.0f);  // moved to the path's end
    EXPECT_EQ(instance->y, 0.0f);
    instance->AdvancePath();
    EXPECT_EQ(instance->x, 75.0f);
    EXPECT_EQ(instance->direction, 180.0f);
}

TEST_F(PathTest, OrientationAndScaleTurnAndStretchThePath)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    // Scale 2 stretches the line to 200, so a speed of 50 covers 50 / 200 = 0.25 of it. A quarter
    // of 200 is 50 pixels, turned from rightwards to upwards.
    instance->StartPath(AddLine(), 50.0f, 2.0f, 90.0f, true, PATH_END_STOP);
    instance->AdvancePath();  // a quarter of the path (speed over scale)
    EXPECT_NEAR(instance->x, 0.0f, 1e-4);
    EXPECT_NEAR(instance->y, -50.0f, 1e-4);  // turned counter-clockwise on screen: upwards
}

TEST_F(PathTest, PointSpeedScalesTheStep)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    // The point speed is a percentage of the path speed: 20 at 50 percent is 10, a tenth of the
    // length 100.
    instance->StartPath(AddLine(50.0f), 20.0f, 1.0f, 0.0f, true, PATH_END_STOP);
    instance->AdvancePath();
    EXPECT_FLOAT_EQ(instance->GetPathPosition(), 0.1f);
}

TEST_F(PathTest, MissingEmptyNegativeScaleAndEndedPathsStopAtOnce)
{
    CInstance* instance = MakeInstance(7, 8, 0);
    instance->StartPath(42, 10.0f, 1.0f, 0.0f, true, PATH_END_STOP);  // no such path
    EXPECT_EQ(instance->GetPathIndex(), -1);
    EXPECT_FALSE(instance->AdvancePath());
    int32_t single = Path_Add();
    Path_Get(single)->AddPoint(5, 5, 100);  // length 0
    // One point gives no distance to travel, so the start is refused just like one with an unknown
    // index.
    instance->StartPath(single, 10.0f, 1.0f, 0.0f, true, PATH_END_STOP);
    EXPECT_EQ(instance->GetPathIndex(), -1);
    instance->StartPath(AddLine(), 10.0f, -1.0f, 0.0f, true, PATH_END_STOP);
    EXPECT_EQ(instance->GetPathIndex(), -1);
    // The refused start has still stored its scale in the record.
    EXPECT_EQ(instance->GetPathScale(), -1.0f);
    instance->StartPath(AddLine(), 10.0f, 1.0f, 0.0f, true, PATH_END_STOP);
    // Index -1 ends the path that the line above started. The instance is still at (7, 8), because
    // the relative starts did not move it and the steps had no path to follow.
    instance->StartPath(-1, 0.0f, 0.0f, 0.0f, false, 0);  // path_end
    EXPECT_EQ(instance->GetPathIndex(), -1);
    EXPECT_FALSE(instance->AdvancePath());
    EXPECT_EQ(instance->x, 7.0f);
    EXPECT_EQ(instance->y, 8.0f);
}

TEST_F(PathTest, SettersMakeTheRecordAndClampPositions)
{
    CInstance* instance = MakeInstance(0, 0, 0);
    EXPECT_EQ(instance->pathState, nullptr);
    // Without a record the getter still answers, with -1 for no path.
    EXPECT_EQ(instance->GetPathIndex(), -1);
    // The first setter creates the record. Positions are held between 0 and 1, so 1.5 is stored as
    // 1 and -0.5 below as 0.
    instance->SetPathPosition(1.5f);
    ASSERT_NE(instance->pathState, nullptr);
    EXPECT_EQ(instance->GetPathPosition(), 1.0f);
    instance->SetPathPositionPrevious(-0.5f);
    EXPECT_EQ(instance->GetPathPositionPrevious(), 0.0f);
    EXPECT_EQ(instance->pathState->scale, 0.0f);  // made by a setter, not by path_start
    EXPECT_EQ(instance->pathState->timelineSpeed, 1.0f);
    EXPECT_EQ(instance->pathState->timelineIndex, -1);
}

}  // namespace
