// The motion built-ins and back ends in a real room with solid walls: contact and outside steps, bounces, snapping, wrapping, random places, move_and_collide, the linear and potential planners and path start and end.
#include "Files/Run/MotionCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Builtins/MotionBuiltins.h"
#include "Files/Code/Instance/PathState.h"
#include "Files/Builtins/PlannerBuiltins.h"
#include "Files/Run/MotionPlanning.h"
#include "Files/Run/PlaceQuery.h"
#include "Files/Run/RunInstances.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

constexpr int32_t kWall = 0;   // solid
constexpr int32_t kBlock = 1;  // not solid
constexpr int32_t kMover = 2;
constexpr double kNoone = -4;

RValue Num(double value)
{
    return RValue_MakeReal(value);
}

// Square 32 x 32 sprites with the origin at their centre: an instance at x covers x - 16 .. x + 16.
class MotionTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        const int32_t sprite = AddSquareSprite();
        AddObject(kWall, "wall", OBJECT_FLAGS_INITIAL | OBJECT_FLAG_SOLID, sprite);
        AddObject(kBlock, "block", OBJECT_FLAGS_INITIAL, sprite);
        AddObject(kMover, "mover", OBJECT_FLAGS_INITIAL, sprite);
        Object_SetCount(3);
        Object_LinkAll();
        Run_CurrentRoom->width = 640;
        Run_CurrentRoom->height = 480;
        m_mover = Made(16, 100, kMover);
    }

    CInstance* Made(float x, float y, int32_t objectIndex)
    {
        CInstance* instance = MakeInstance(x, y, objectIndex);
        instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
        instance->ComputeBoundingBox(true);
        return instance;
    }

    RValue Call(BuiltinFunction function, std::vector<RValue> args, CInstance* self)
    {
        RValue result = RValue_MakeUndefined();
        function(result, self, nullptr, static_cast<int>(args.size()), args.data());
        return result;
    }

    void Place(float x, float y)
    {
        m_mover->SetPosition(x, y);
        m_mover->xprevious = x;
        m_mover->yprevious = y;
    }

    // The ids a move_and_collide result lists, in order.
    static std::vector<int32_t> HitIds(RValue& hits)
    {
        std::vector<int32_t> ids;
        EXPECT_EQ(hits.Kind(), KIND_ARRAY);
        for (int32_t i = 0; hits.arr != nullptr && i < RefArray_Length(hits.arr); ++i) {
            ids.push_back(static_cast<int32_t>(static_cast<uint32_t>(RefArray_ElementAt(hits.arr, i)->i64)));
        }
        RValue_Free(&hits);
        return ids;
    }

    CInstance* m_mover = nullptr;
};

TEST_F(MotionTest, ContactAndOutsideStepCounts)
{
    Made(100, 100, kWall);
    Made(100, 300, kBlock);
    struct Case {
        const char* name;
        BuiltinFunction function;
        float x, y;
        double direction, distance;
        float endX, endY;
    };
    const Case cases[] = {
        // Towards the wall: stops at the last free position (touching edges do not meet), whatever the limit above it.
        {"contact solid, unlimited", &F_MoveContactSolid, 16, 100, 0, 0, 68, 100},
        {"contact solid, limit 5", &F_MoveContactSolid, 16, 100, 0, 5, 21, 100},
        {"contact solid, limit 2.5 rounds to even", &F_MoveContactSolid, 16, 100, 0, 2.5, 18, 100},
        {"contact solid, already inside", &F_MoveContactSolid, 90, 100, 0, 0, 90, 100},
        {"contact solid, 1000 steps in the open", &F_MoveContactSolid, 16, 450, 90, -3, 16, -550},
        {"contact solid passes a block that is not solid", &F_MoveContactSolid, 16, 300, 0, 200, 216, 300},
        {"contact all stops at the block", &F_MoveContactAll, 16, 300, 0, 200, 68, 300},
        // Out of the wall to the left: at most the limit, at least one step.
        {"outside all, limit 5", &F_MoveOutsideAll, 100, 100, 180, 5, 95, 100},
        {"outside all, free at once", &F_MoveOutsideAll, 16, 200, 180, 5, 16, 200},
        {"outside solid, unlimited", &F_MoveOutsideSolid, 100, 100, 180, 0, 68, 100},
        {"outside solid ignores the block", &F_MoveOutsideSolid, 100, 300, 180, 0, 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.x, c.y);
        Call(c.function, {Num(c.direction), Num(c.distance)}, m_mover);
        EXPECT_NEAR(m_mover->x, c.endX, 1e-3f);
        EXPECT_NEAR(m_mover->y, c.endY, 1e-3f);
    }
    // The contact position is the last free one: a step further meets the wall.
    Place(16, 100);
    Call(&F_MoveContactSolid, {Num(0), Num(0)}, m_mover);
    EXPECT_TRUE(Command_PlaceFree(m_mover, m_mover->x, 100));
    EXPECT_FALSE(Command_PlaceFree(m_mover, m_mover->x + 1, 100));
}

TEST_F(MotionTest, BouncesReverseBlockedAxesOrReflectOffTheProbes)
{
    Made(100, 100, kWall);
    struct Case {
        const char* name;
        BuiltinFunction function;
        bool advanced;
        float x, y, hspeed, vspeed;
        float endH, endV;
    };
    const Case cases[] = {
        {"wall to the right only", &F_MoveBounceSolid, false, 60, 100, 10, 2, -10, 2},
        {"outer corner: both free, the diagonal blocked", &F_MoveBounceSolid, false, 60, 60, 10, 10, -10, -10},
        {"nothing near", &F_MoveBounceSolid, false, 300, 300, 10, 10, 10, 10},
        {"wall below only", &F_MoveBounceAll, false, 100, 60, 2, 10, 2, -10},
        {"advanced, all probes free", &F_MoveBounceSolid, true, 300, 300, 10, 0, 10, 0},
        {"advanced, head-on", &F_MoveBounceSolid, true, 60, 100, 10, 0, -10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.x, c.y);
        m_mover->SetHSpeed(c.hspeed);
        m_mover->SetVSpeed(c.vspeed);
        Call(c.function, {Num(c.advanced ? 1 : 0)}, m_mover);
        EXPECT_NEAR(m_mover->hspeed, c.endH, 1e-3f);
        EXPECT_NEAR(m_mover->vspeed, c.endV, 1e-3f);
    }
    // A blocked start moves back to the previous position first.
    m_mover->xprevious = 40;
    m_mover->yprevious = 100;
    m_mover->SetPosition(90, 100);
    Call(&F_MoveBounceSolid, {Num(0)}, m_mover);
    EXPECT_EQ(m_mover->x, 40.0f);
}

TEST_F(MotionTest, SnapRoundsHalvesToEvenAndWrapUsesThePosition)
{
    struct SnapCase {
        float x, y, hsnap, vsnap, endX, endY;
    };
    const SnapCase snaps[] = {{8, 7, 16, 0, 0, 7}, {24, 7, 16, 0, 32, 7}, {8, 24, 0, 16, 8, 32}, {5, 5, -4, 0.0f, 5, 5}};
    for (const SnapCase& c : snaps) {
        Place(c.x, c.y);
        Call(&F_MoveSnap, {Num(c.hsnap), Num(c.vsnap)}, m_mover);
        EXPECT_EQ(m_mover->x, c.endX) << c.x << " by " << c.hsnap;
        EXPECT_EQ(m_mover->y, c.endY) << c.y << " by " << c.vsnap;
    }
    struct WrapCase {
        float x, y;
        bool horizontal, vertical;
        float margin, endX, endY;
    };
    const WrapCase wraps[] = {
        {-1, 5, true, false, 0, 639, 5},   {641, 5, true, false, 0, 1, 5},  {-1, -1, false, true, 0, -1, 479},
        {-5, 5, true, true, 10, -5, 5},    {-11, 5, true, false, 10, 649, 5},
    };
    for (const WrapCase& c : wraps) {
        Place(c.x, c.y);
        Call(&F_MoveWrap, {Num(c.horizontal), Num(c.vertical), Num(c.margin)}, m_mover);
        EXPECT_EQ(m_mover->x, c.endX) << c.x;
        EXPECT_EQ(m_mover->y, c.endY) << c.y;
    }
}

TEST_F(MotionTest, RandomPlacesKeepTheBoxInsideOnTheGridAndAZeroRangeKeepsItsEdge)
{
    for (int i = 0; i < 20; ++i) {
        Call(&F_MoveRandom, {Num(32), Num(0)}, m_mover);
        EXPECT_EQ(std::fmod(m_mover->x, 32.0f), 0.0f);
        EXPECT_GE(m_mover->x, 0.0f);
        EXPECT_LE(m_mover->x, 624.0f);
        EXPECT_GE(m_mover->y, 16.0f);
        EXPECT_LE(m_mover->y, 464.0f);
    }
    // A room exactly as wide as the box: the range is empty and x stays at its edge.
    Run_CurrentRoom->width = 32;
    Call(&F_MoveRandom, {Num(0), Num(0)}, m_mover);
    EXPECT_EQ(m_mover->x, 16.0f);
    // From something that is not an instance: a report and nothing else.
    ScriptErrorCapture errors;
    Call(&F_MoveRandom, {Num(0), Num(0)}, nullptr);
    Call(&F_MotionSet, {Num(0), Num(1)}, nullptr);
    EXPECT_EQ(errors.Errors(), (std::vector<std::string>{"move_random() can only be called from an instance\n",
                                                        "motion_set() can only be called from an instance\n"}));
}

TEST_F(MotionTest, MotionVectorsGoThroughTheSetters)
{
    Call(&F_MotionSet, {Num(90), Num(3)}, m_mover);
    EXPECT_NEAR(m_mover->vspeed, -3.0f, 1e-5f);
    Call(&F_MotionAdd, {Num(0), Num(4)}, m_mover);
    EXPECT_NEAR(m_mover->speed, 5.0f, 1e-5f);
    Place(10, 10);
    Call(&F_MoveTowardsPoint, {Num(13), Num(14), Num(10)}, m_mover);
    EXPECT_NEAR(m_mover->hspeed, 6.0f, 1e-5f);
    EXPECT_NEAR(m_mover->vspeed, 8.0f, 1e-5f);
}

TEST_F(MotionTest, MoveAndCollideSlidesAlongWallsAndListsEachHitOnce)
{
    CInstance* wall = Made(100, 100, kWall);
    // Starting inside: that hit alone, no move.
    Place(90, 100);
    RValue inside = Call(&F_MoveAndCollide, {Num(10), Num(0), Num(kWall)}, m_mover);
    EXPECT_EQ(HitIds(inside), std::vector<int32_t>{wall->id});
    EXPECT_EQ(m_mover->x, 90.0f);
    // Nothing met and no move: an empty array; noone ends at once.
    Place(16, 300);
    RValue still = Call(&F_MoveAndCollide, {Num(0), Num(0), Num(kWall)}, m_mover);
    EXPECT_TRUE(HitIds(still).empty());
    RValue noone = Call(&F_MoveAndCollide, {Num(10), Num(0), Num(kNoone)}, m_mover);
    EXPECT_TRUE(HitIds(noone).empty());
    EXPECT_EQ(m_mover->x, 16.0f);
    // At 45 degrees into the wall's side: it slides down along it, the wall listed once.
    Place(60, 100);
    RValue slide = Call(&F_MoveAndCollide, {Num(20), Num(20), Num(kWall)}, m_mover);
    EXPECT_EQ(HitIds(slide), std::vector<int32_t>{wall->id});
    EXPECT_LE(m_mover->x, 68.0f);
    EXPECT_GT(m_mover->y, 110.0f);
    EXPECT_TRUE(Command_PlaceFree(m_mover, m_mover->x, m_mover->y));
    // With max_x_move 0 the x never changes while each sub-step still moves its share of y; undefined
    // optional arguments take their defaults.
    Place(16, 300);
    RValue limited = Call(&F_MoveAndCollide, {Num(20), Num(20), Num(kWall), RValue_MakeUndefined(), Num(0), Num(0), Num(0), Num(-1)}, m_mover);
    EXPECT_TRUE(HitIds(limited).empty());
    EXPECT_EQ(m_mover->x, 16.0f);
    EXPECT_NEAR(m_mover->y, 320.0f, 1e-3f);
    // In the open the whole vector is moved.
    Place(300, 300);
    RValue open = Call(&F_MoveAndCollide, {Num(12), Num(-5), Num(kWall)}, m_mover);
    EXPECT_TRUE(HitIds(open).empty());
    EXPECT_NEAR(m_mover->x, 312.0f, 1e-3f);
    EXPECT_NEAR(m_mover->y, 295.0f, 1e-3f);
    ScriptErrorCapture errors;
    Call(&F_MoveAndCollide, {Num(1), Num(1), Num(kWall)}, nullptr);
    EXPECT_EQ(errors.LastError(), "Error:: move_and_collide::current self is not an instance");
}

// Hostile vectors and counts end at once with what the sub-steps would have left: a vector of no
// finite length moves nothing (its direction is not a number), and sub-steps too small to change a
// coordinate leave the instance where it is however many are asked for.
TEST_F(MotionTest, MoveAndCollideEndsWhenItsStepsCannotMove)
{
    Made(100, 100, kWall);
    const double kHuge = 1e300;
    struct Case {
        const char* name;
        double dx, dy, iterations;
        float endX, endY;
    };
    const Case cases[] = {
        {"an infinite vector", INFINITY, 0, 4, 300, 300},
        {"a vector past the float range", kHuge, kHuge, kHuge, 300, 300},
        {"2^31 - 1 sub-steps of a short vector", 10, 0, 2147483647.0, 300, 300},
        {"a few sub-steps still move the whole vector", 10, 0, 8, 310, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(300, 300);
        RValue hits = Call(&F_MoveAndCollide, {Num(c.dx), Num(c.dy), Num(kWall), Num(c.iterations)}, m_mover);
        EXPECT_TRUE(HitIds(hits).empty());
        EXPECT_NEAR(m_mover->x, c.endX, 1e-3f);
        EXPECT_NEAR(m_mover->y, c.endY, 1e-3f);
    }
}

class PlannerTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        Path_Init();
        m_path = Path_Add();
        m_wall = Made(100, 100, kWall);
    }
    void TearDown() override
    {
        MPPotential_Settings(30, 10, 3, true);
        Path_Free();
        MotionTest::TearDown();
    }
    int32_t m_path = -1;
    CInstance* m_wall = nullptr;
};

TEST_F(PlannerTest, PointDirectionsLieInAFullTurn)
{
    struct Case {
        float x2, y2, direction;
    };
    const Case cases[] = {{0, 10, 270}, {10, 0, 0}, {0, -10, 90}, {0, 0, 0}, {-10, 0, 180}, {10, -10, 45}, {10, 10, 315}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Point_Direction(0, 0, c.x2, c.y2), c.direction, 1e-4f) << c.x2 << "," << c.y2;
    }
}

TEST_F(PlannerTest, LinearStepsStopAtObstaclesAndPathsLeaveTheCallerInPlace)
{
    // The goal within one step but inside the wall: 1.0, no move.
    Place(60, 100);
    EXPECT_EQ(Call(&F_MPLinearStep, {Num(100), Num(100), Num(50), Num(0)}, m_mover).real, 1.0);
    EXPECT_EQ(m_mover->x, 60.0f);
    // A free step turns towards the goal.
    Place(16, 300);
    EXPECT_EQ(Call(&F_MPLinearStep, {Num(16), Num(400), Num(10), Num(0)}, m_mover).real, 0.0);
    EXPECT_EQ(m_mover->y, 310.0f);
    EXPECT_EQ(m_mover->direction, 270.0f);
    // Behind the wall: 0.0, the instance where it was, the path up to the wall.
    Place(20, 100);
    m_mover->SetDirection(45);
    EXPECT_EQ(Call(&F_MPLinearPath, {Num(m_path), Num(200), Num(100), Num(10), Num(0)}, m_mover).real, 0.0);
    EXPECT_EQ(m_mover->x, 20.0f);
    EXPECT_EQ(m_mover->direction, 45.0f);
    const CPath* path = Path_Get(m_path);
    ASSERT_EQ(path->GetNumberOfPoints(), 5);  // 20, 30, 40, 50, 60
    EXPECT_EQ(path->GetPoint(4).x, 60.0f);
    // Free: the whole way, ending exactly at the goal.
    EXPECT_EQ(Call(&F_MPLinearPath, {Num(m_path), Num(20), Num(135), Num(10), Num(0)}, m_mover).real, 1.0);
    EXPECT_EQ(path->GetNumberOfPoints(), 5);  // 100, 110, 120, 130, then the goal 135
    EXPECT_EQ(path->GetPoint(4).y, 135.0f);
    EXPECT_FALSE(path->GetClosed());
    // The object variant only minds that object: the wall is no obstacle to a block target.
    EXPECT_EQ(Call(&F_MPLinearPathObject, {Num(m_path), Num(200), Num(100), Num(10), Num(kBlock)}, m_mover).real, 1.0);
    ScriptErrorCapture errors;
    const RValue missing = Call(&F_MPLinearPath, {Num(42), Num(200), Num(100), Num(10), Num(0)}, m_mover);
    EXPECT_EQ(missing.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(errors.LastError(), "Trying to assign to a non-existing path.");
}

TEST_F(PlannerTest, PotentialStepsTurnAroundObstaclesAndRotateOnTheSpot)
{
    Place(16, 300);
    m_mover->SetDirection(270);
    EXPECT_EQ(Call(&F_MPPotentialStep, {Num(16), Num(400), Num(10), Num(0)}, m_mover).real, 0.0);
    EXPECT_EQ(m_mover->x, 16.0f);
    EXPECT_NEAR(m_mover->y, 310.0f, 1e-4f) << "straight on first";
    // Boxed in (walls on every side within reach): turns by maxrot on the spot.
    Made(40, 400, kWall);
    Made(-8, 400, kWall);
    Made(16, 424, kWall);
    Made(16, 376, kWall);
    Place(16, 400);
    m_mover->SetDirection(0);
    MPPotential_Settings(25, 10, 1, true);
    EXPECT_EQ(Call(&F_MPPotentialStep, {Num(300), Num(400), Num(5), Num(0)}, m_mover).real, 0.0);
    EXPECT_EQ(m_mover->x, 16.0f);
    EXPECT_EQ(m_mover->direction, 25.0f);
    MPPotential_Settings(25, 10, 1, false);
    Call(&F_MPPotentialStep, {Num(300), Num(400), Num(5), Num(0)}, m_mover);
    EXPECT_EQ(m_mover->direction, 25.0f);
    // Settings are raised to at least 1.
    Call(&F_MPPotentialSettings, {Num(0), Num(0), Num(0), Num(0)}, m_mover);
    const MPPotentialSettings settings = MPPotential_GetSettings();
    EXPECT_EQ(settings.maxrot, 1.0f);
    EXPECT_EQ(settings.rotstep, 1.0f);
    EXPECT_EQ(settings.ahead, 1.0f);
    EXPECT_FALSE(settings.onspot);
}

TEST_F(PlannerTest, PotentialPathsGoAroundWallsOrGiveUp)
{
    Place(20, 100);
    m_mover->SetDirection(0);
    EXPECT_EQ(Call(&F_MPPotentialPath, {Num(m_path), Num(200), Num(100), Num(4), Num(0.5), Num(0)}, m_mover).real, 0.0)
        << "a factor below 1";
    EXPECT_EQ(Call(&F_MPPotentialPath, {Num(m_path), Num(200), Num(100), Num(4), Num(4), Num(0)}, m_mover).real, 1.0);
    EXPECT_EQ(m_mover->x, 20.0f);
    EXPECT_EQ(m_mover->direction, 0.0f);
    const CPath* path = Path_Get(m_path);
    const PathPoint last = path->GetPoint(path->GetNumberOfPoints() - 1);
    EXPECT_EQ(last.x, 200.0f);
    EXPECT_EQ(last.y, 100.0f);
    EXPECT_GT(path->GetLength(), 180.0f);
    EXPECT_LT(path->GetLength(), 720.0f);
    // A goal inside a closed box: the length limit or the stall rule ends it, the caller left in place.
    Made(300, 300, kWall);
    EXPECT_EQ(Call(&F_MPPotentialPath, {Num(m_path), Num(300), Num(300), Num(4), Num(2), Num(0)}, m_mover).real, 0.0);
    EXPECT_EQ(m_mover->x, 20.0f);
    EXPECT_EQ(m_mover->y, 100.0f);
}

TEST_F(PlannerTest, PathStartAndEndNeedAnInstance)
{
    Path_Get(m_path)->AddPoint(0, 0, 100);
    Path_Get(m_path)->AddPoint(100, 0, 100);
    Call(&F_PathStart, {Num(m_path), Num(4), Num(0), Num(1)}, m_mover);
    ASSERT_NE(m_mover->pathState, nullptr);
    Call(&F_PathEnd, {}, m_mover);
    Call(&F_PathEnd, {}, m_mover);
    EXPECT_TRUE(m_mover->pathState == nullptr || m_mover->pathState->pathIndex < 0);
    ScriptErrorCapture errors;
    Call(&F_PathEnd, {}, nullptr);
    Call(&F_PathStart, {Num(m_path), Num(4), Num(0), Num(1)}, nullptr);
    EXPECT_EQ(errors.Errors(), (std::vector<std::string>{"path_end :: function cannot be called from outside the scope of an instance",
                                                        "path_start :: function cannot be called from outside the scope of an instance"}));
}

}  // namespace
