// Geometric predicates and distances: triangle edges, degenerate triangles, touching shapes, and the caller's box distances.
#include "Files/Builtins/GeometryBuiltins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// Checks the geometry builtins by calling them directly with plain numbers and comparing the
// answers they return. Call turns the numbers into real arguments and hands back the result, and
// RunCases walks a table of such calls for the predicates, which run with no calling instance. The
// distance tests need a caller, so their fixture builds three instances of known box and passes
// one as self. The result starts as -99, which no test expects, so a builtin that left it
// unwritten would fail.
RValue Call(BuiltinFunction function, std::vector<double> numbers, CInstance* self = nullptr, CInstance* other = nullptr)
{
    std::vector<RValue> args;
    for (double n : numbers) {
        args.push_back(RValue_MakeReal(n));
    }
    RValue result = RValue_MakeReal(-99);
    function(result, self, other, static_cast<int>(args.size()), args.data());
    return result;
}

// The text in what is printed on failure, since every row of a table shares one assertion line.
struct Case {
    const char* what;
    std::vector<double> args;
    double expected;
};

// Results are compared exactly, which suits predicates whose answers are the whole numbers 0, 1
// and 2.
void RunCases(BuiltinFunction function, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        EXPECT_EQ(Call(function, c.args).real, c.expected) << c.what;
    }
}

// The three edges are not treated alike: points on the two edges that meet at the first vertex
// count as inside, while a point on the edge opposite it does not. Triangles without area hold
// nothing, not even their own vertices.
TEST(GeometryBuiltinsTest, PointsInShapes)
{
    // Triangle (0, 0), (10, 0), (0, 10).
    RunCases(&F_PointInTriangle, {
                                     {"inside", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
                                     {"edge from the first to the second vertex", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
                                     {"edge from the first to the third vertex", {0, 5, 0, 0, 10, 0, 0, 10}, 1},
                                     {"edge from the second to the third vertex", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
                                     {"first vertex", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
                                     {"outside", {8, 8, 0, 0, 10, 0, 0, 10}, 0},
                                     {"degenerate line", {5, 5, 0, 0, 5, 5, 10, 10}, 0},
                                     {"degenerate point", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
                                     {"not a number", {NAN, 1, 0, 0, 10, 0, 0, 10}, 0},
                                 });
    // All four bounds are inclusive, but the corners must come in rising order: with 10, 10, 0, 0
    // no x is both at least 10 and at most 0.
    RunCases(&F_PointInRectangle, {
                                      {"inside", {5, 5, 0, 0, 10, 10}, 1},
                                      {"on the far corner", {10, 10, 0, 0, 10, 10}, 1},
                                      {"outside", {10.5, 5, 0, 0, 10, 10}, 0},
                                      {"corners given backwards hold nothing", {5, 5, 10, 10, 0, 0}, 0},
                                  });
    // The rim belongs to the circle: 3, 4 gives 9 + 16 = 25, equal to the radius squared, while 3,
    // 4.01 gives 25.0801 and falls outside.
    RunCases(&F_PointInCircle, {
                                   {"on the rim", {3, 4, 0, 0, 5}, 1},
                                   {"just outside", {3, 4.01, 0, 0, 5}, 0},
                                   {"centre of a zero circle", {1, 1, 1, 1, 0}, 1},
                               });
}

// These answer in three values: 0 for apart, 1 when the rectangle lies wholly in the second shape,
// 2 for a partial overlap. The order of the shapes matters, so a rectangle that contains the other
// shape gives 2, not 1.
TEST(GeometryBuiltinsTest, RectanglesInShapes)
{
    // Unlike the point test, corners may be given backwards here. Touching counts as overlap, and
    // the crossing row has no corner of either rectangle inside the other, so testing corners
    // alone would miss it.
    RunCases(&F_RectangleInRectangle, {
                                          {"itself", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
                                          {"inside", {2, 2, 3, 3, 0, 0, 10, 10}, 1},
                                          {"corners given backwards", {3, 3, 2, 2, 10, 10, 0, 0}, 1},
                                          {"sharing an edge", {0, 0, 10, 10, 10, 0, 20, 10}, 2},
                                          {"sharing a corner", {0, 0, 10, 10, 10, 10, 20, 20}, 2},
                                          {"crossing without a corner inside", {4, -5, 6, 15, 0, 0, 10, 10}, 2},
                                          {"containing the second", {0, 0, 10, 10, 2, 2, 3, 3}, 2},
                                          {"apart", {0, 0, 10, 10, 10.5, 0, 20, 10}, 0},
                                      });
    // Triangle (0, 0), (10, 0), (0, 10).
    RunCases(&F_RectangleInTriangle, {
                                         {"inside", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
                                         {"some corners inside", {-1, -1, 2, 2, 0, 0, 10, 0, 0, 10}, 2},
                                         {"containing the triangle", {-1, -1, 20, 20, 0, 0, 10, 0, 0, 10}, 2},
                                         {"touching the far edge only", {5, 5, 8, 8, 0, 0, 10, 0, 0, 10}, 0},
                                         {"beside it", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0},
                                         {"crossing an edge, no corner inside", {4, -1, 5, 20, 0, 0, 10, 0, 0, 10}, 2},
                                     });
    // Overlap goes by the nearest point of the rectangle: for 5, -1 to 10, 1 that is 5, 0, exactly
    // one radius away, so it gives 2. For 6, 6 it is about 8.49 away, beyond the radius of 5.
    RunCases(&F_RectangleInCircle, {
                                       {"inside", {-1, -1, 1, 1, 0, 0, 5}, 1},
                                       {"containing the circle", {-10, -10, 10, 10, 0, 0, 2}, 2},
                                       {"crossing the rim", {0, 0, 10, 10, 0, 0, 5}, 2},
                                       {"apart", {6, 6, 10, 10, 0, 0, 5}, 0},
                                       {"touching at one point", {5, -1, 10, 1, 0, 0, 5}, 2},
                                   });
}

// Boxes reach 16 to each side of an instance's position. The far instance of object 1 is made
// before the near one, so taking the first instance found would give the wrong distance. Object 2
// exists but has no instances.
class DistanceTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        const int32_t sprite = AddSquareSprite();
        AddObject(0, "a", OBJECT_FLAGS_INITIAL, sprite);
        AddObject(1, "b", OBJECT_FLAGS_INITIAL, sprite);
        AddObject(2, "none", OBJECT_FLAGS_INITIAL, sprite);
        Object_LinkAll();
        m_self = MakeInstance(16, 16, 0);    // box 0..32
        m_far = MakeInstance(100, 100, 1);   // box 84..116
        m_near = MakeInstance(60, 16, 1);    // box 44..76, 12 to the right
    }

    CInstance* m_self = nullptr;
    CInstance* m_far = nullptr;
    CInstance* m_near = nullptr;
};

// Distance runs from the nearest point of the box, so inside or on its border it is 0. From 35, 36
// the gaps to the corner 32, 32 are 3 and 4, giving 5.
TEST_F(DistanceTest, ToPointsFromTheCallersBox)
{
    struct PointCase {
        double x, y, expected;
    };
    for (const PointCase& c : std::vector<PointCase>{{16, 16, 0}, {32, 32, 0}, {40, 16, 8}, {35, 36, 5}, {-3, -4, 5}}) {
        EXPECT_DOUBLE_EQ(Call(&F_DistanceToPoint, {c.x, c.y}, m_self).real, c.expected) << c.x << "," << c.y;
    }
    // A struct stands in as a caller that is not an instance. The point version raises an error,
    // while the object version answers 1000000, the same value as for a target that is not found.
    // The holder keeps the struct, so it is freed only after the last call.
    ScriptErrorCapture errors;
    RValue holder = RValue_MakeUndefined();
    CInstance* script = Object_AsInstance(RValue_SetNewStruct(&holder));
    Call(&F_DistanceToPoint, {1, 1}, script);
    EXPECT_EQ(errors.LastError(), "distance_to_point() can only be called from an instance\n");
    EXPECT_EQ(Call(&F_DistanceToObject, {1}, script).real, 1000000.0);
    RValue_Free(&holder);
}

TEST_F(DistanceTest, ToTheNearestInstanceOfATarget)
{
    // Both boxes span 0..32 vertically, so only the horizontal gap of 44 - 32 = 12 counts.
    EXPECT_EQ(Call(&F_DistanceToObject, {1}, m_self).real, 12.0);
    // An instance id picks that one instance even though a nearer one of the same object exists.
    // The gap is 84 - 32 = 52 on both axes, and the expected root is taken in float because the
    // comparison is exact.
    EXPECT_EQ(Call(&F_DistanceToObject, {static_cast<double>(m_far->id)}, m_self).real,
              static_cast<double>(std::sqrt(52.0f * 52.0f + 52.0f * 52.0f)));
    EXPECT_EQ(Call(&F_DistanceToObject, {-4}, m_self).real, 1000000.0);
    EXPECT_EQ(Call(&F_DistanceToObject, {-1}, m_self).real, 1000000.0);
    EXPECT_EQ(Call(&F_DistanceToObject, {0}, m_self).real, 1000000.0);  // only itself
    EXPECT_EQ(Call(&F_DistanceToObject, {2}, m_self).real, 1000000.0);  // no instances
    // Target -2 is measured to the instance passed as other.
    EXPECT_EQ(Call(&F_DistanceToObject, {-2}, m_self, m_near).real, 12.0);
    // Overlapping and touching boxes are 0 apart; a deactivated instance is not met.
    m_near->SetPosition(40, 16);
    EXPECT_EQ(Call(&F_DistanceToObject, {-3}, m_self).real, 0.0);
    // At 48 the box spans 32..64 and shares only the edge at 32 with the caller; at 40 it spanned
    // 24..56 and overlapped.
    m_near->SetPosition(48, 16);
    EXPECT_EQ(Call(&F_DistanceToObject, {-3}, m_self).real, 0.0);
    // The near instance still touches the caller and would give 0, so the answer of 52 on both
    // axes shows that it is skipped.
    m_near->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_EQ(Call(&F_DistanceToObject, {1}, m_self).real, static_cast<double>(std::sqrt(52.0f * 52.0f * 2.0f)));
}

}  // namespace
