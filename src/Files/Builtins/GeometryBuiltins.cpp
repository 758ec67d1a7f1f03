// Geometric predicates and the distance built-ins: pure tests on their arguments and the caller's bounding box.
#include "Files/Builtins/GeometryBuiltins.h"

#include <algorithm>
#include <cmath>

#include "Files/Run/Run_Command.h"
#include "Files/Support/Support_Assert.h"

namespace {

// What distance_to_object answers when it meets no instance (and for the caller itself).
constexpr float kNoDistance = 1000000.0f;
// Overlap codes of the rectangle tests.
constexpr double kOutside = 0.0;
// In TriangleCorners this needs all four rectangle corners inside the triangle; one to three of
// them give kOverlapping instead.
constexpr double kInside = 1.0;
constexpr double kOverlapping = 2.0;

// The gap between two ranges along one axis, 0 when they overlap or touch.
template <class T>
T Gap(T lowA, T highA, T lowB, T highB)
{
    // Strict comparison lets touching ranges fall through to 0. Ranges 0..10 and 15..20 give 15 -
    // 10 = 5, in either order of the two; 0..10 and 10..20 give 0.
    if (lowB > highA) {
        return lowB - highA;
    }
    return lowA > highB ? lowA - highB : T{0};
}

// All four edges count as inside, and a corner pair with left > right can never match.
bool InClosed(float x, float y, float left, float top, float right, float bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Reads the rectangle from the first four arguments and the triangle from t as three x, y pairs.
// Corner tests settle the cases where some corner is inside; only with none inside are the
// separating axes needed, since the triangle may still poke through a side or lie wholly within
// the rectangle.
double TriangleCorners(RValue* args, const double* t)
{
    const double sx1 = KVGetReal(args, 0), sy1 = KVGetReal(args, 1), sx2 = KVGetReal(args, 2), sy2 = KVGetReal(args, 3);
    const double corners[8] = {sx1, sy1, sx2, sy1, sx2, sy2, sx1, sy2};
    int inside = 0;
    for (int i = 0; i < 4; ++i) {
        inside += Point_InTriangle(corners[2 * i], corners[2 * i + 1], t[0], t[1], t[2], t[3], t[4], t[5]) ? 1 : 0;
    }
    // Point_InTriangle leaves out the edge between the second and third vertex, so a contained
    // rectangle with a corner on that edge counts fewer than 4 and comes out as overlapping.
    if (inside == 4) {
        return kInside;
    }
    if (inside > 0) {
        return kOverlapping;
    }
    // Separating axes: the two of the rectangle and the normals of the triangle's edges; shapes that
    // only touch count as separate.
    float triangle[6];
    float rectangle[8];
    for (int i = 0; i < 6; ++i) {
        triangle[i] = static_cast<float>(t[i]);
    }
    for (int i = 0; i < 8; ++i) {
        rectangle[i] = static_cast<float>(corners[i]);
    }
    // Each x, y pair is one axis; an edge (dx, dy) has the normal (-dy, dx). They are not scaled
    // to length 1, because both shapes are projected on the same axis and only the order of the
    // results matters.
    const float axes[10] = {0.0f,
                            1.0f,
                            1.0f,
                            0.0f,
                            -(triangle[3] - triangle[1]),
                            triangle[2] - triangle[0],
                            -(triangle[5] - triangle[3]),
                            triangle[4] - triangle[2],
                            -(triangle[1] - triangle[5]),
                            triangle[0] - triangle[4]};
    for (int a = 0; a < 5; ++a) {
        float triMin, triMax, rectMin, rectMax;
        Polygon_ProjectOnAxis(triangle, 3, &axes[2 * a], &triMin, &triMax);
        Polygon_ProjectOnAxis(rectangle, 4, &axes[2 * a], &rectMin, &rectMax);
        // One axis with a gap is enough to prove the shapes apart. The >= is what makes mere
        // contact count as separate.
        if (triMin >= rectMax || rectMin >= triMax) {
            return kOutside;
        }
    }
    return kOverlapping;
}

}  // namespace

bool Point_InTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3)
{
    // Writes the point as first vertex + u * e1 + v * e2, solved from dot products. For (0,0),
    // (4,0), (0,4) and the point (1,1): d00 = d11 = 16, d01 = 0, d02 = d12 = 4, so u = v = 64 /
    // 256 = 0.25 and the point is inside. The point (2,2) gives u + v = 1 and is not.
    const double e1x = x3 - x1, e1y = y3 - y1;
    const double e2x = x2 - x1, e2y = y2 - y1;
    const double qx = px - x1, qy = py - y1;
    const double d00 = e1x * e1x + e1y * e1y;
    const double d01 = e1x * e2x + e1y * e2y;
    const double d02 = e1x * qx + e1y * qy;
    const double d11 = e2x * e2x + e2y * e2y;
    const double d12 = e2x * qx + e2y * qy;
    // A triangle without area holds nothing (its barycentric coordinates do not exist).
    const double denominator = d11 * d00 - d01 * d01;
    // A NaN denominator passes this test, but u is then NaN too and fails its comparison in the
    // return, so the answer is still false.
    if (!(denominator != 0.0)) {
        return false;
    }
    const double inverse = 1.0 / denominator;
    const double u = (d11 * d02 - d12 * d01) * inverse;
    const double v = (d12 * d00 - d02 * d01) * inverse;
    return u >= 0.0 && v >= 0.0 && u + v < 1.0;
}

void Polygon_ProjectOnAxis(const float* points, int count, const float* axis, float* minOut, float* maxOut)
{
    SUPPORT_ASSERT(count > 0);
    // Seeded from the first point, not from 0, so a range that does not contain 0 comes out right;
    // this is why count must be at least 1.
    float low = points[0] * axis[0] + points[1] * axis[1];
    float high = low;
    for (int i = 1; i < count; ++i) {
        const float dot = points[2 * i] * axis[0] + points[2 * i + 1] * axis[1];
        low = std::min(low, dot);
        high = std::max(high, dot);
    }
    *minOut = low;
    *maxOut = high;
}

float Instance_BBoxDistance(CInstance* a, CInstance* b)
{
    a->UpdateBoundingBox(true);
    b->UpdateBoundingBox(true);
    // Gaps of 3 and 4 give a distance of 5. An axis on which the boxes overlap adds 0, leaving the
    // straight gap along the other one.
    const float dx = Gap(a->bbox[BOX_LEFT], a->bbox[BOX_RIGHT], b->bbox[BOX_LEFT], b->bbox[BOX_RIGHT]);
    const float dy = Gap(a->bbox[BOX_TOP], a->bbox[BOX_BOTTOM], b->bbox[BOX_TOP], b->bbox[BOX_BOTTOM]);
    return std::sqrt(dx * dx + dy * dy);
}

BUILTIN_FUNCTION(F_DistanceToPoint)
{
    CInstance* caller = Instance_IfInstance(self);
    // This path raises an error and leaves result unwritten, unlike F_DistanceToObject, which
    // answers kNoDistance for such a caller.
    if (caller == nullptr) {
        VM_Error("distance_to_point() can only be called from an instance\n");
        return;
    }
    caller->UpdateBoundingBox(true);
    const double x = KVGetReal(args, 0);
    const double y = KVGetReal(args, 1);
    // The point is passed as a range of no width: x = 25 against a box from 0 to 20 gives 5.
    // Naming the type converts the box edges to double along with x.
    const double dx = Gap<double>(x, x, caller->bbox[BOX_LEFT], caller->bbox[BOX_RIGHT]);
    const double dy = Gap<double>(y, y, caller->bbox[BOX_TOP], caller->bbox[BOX_BOTTOM]);
    result = RValue_MakeReal(std::sqrt(dx * dx + dy * dy));
}

BUILTIN_FUNCTION(F_DistanceToObject)
{
    // The start value is also a ceiling: an instance farther away than this still reports
    // kNoDistance.
    float best = kNoDistance;
    CInstance* caller = Instance_IfInstance(self);
    const int32_t target = KVGetInt32(args, 0);
    if (caller != nullptr) {
        CInstanceIterator walk;
        walk.Init(target, Instance_AsObject(self), Instance_AsObject(other), false);
        // The step sits in the loop header so that the continue below still advances the walk.
        for (KVObjectBase* object = walk.Current(); object != nullptr; walk.Next(), object = walk.Current()) {
            CInstance* instance = Instance_IfInstance(Object_AsInstance(object));
            if (instance == nullptr || (instance->instanceFlags & INSTANCE_FLAGS_INACTIVE) != 0) {
                continue;
            }
            // The caller adds kNoDistance rather than 0; otherwise asking for its own object would
            // always answer 0.
            best = std::min(best, instance == caller ? kNoDistance : Instance_BBoxDistance(caller, instance));
        }
    }
    result = RValue_MakeReal(best);
}

BUILTIN_FUNCTION(F_PointInRectangle)
{
    const float px = KVGetFloat(args, 0), py = KVGetFloat(args, 1);
    // The corners are not reordered: a rectangle given right to left holds nothing.
    const bool inside = InClosed(px, py, KVGetFloat(args, 2), KVGetFloat(args, 3), KVGetFloat(args, 4), KVGetFloat(args, 5));
    result = RValue_MakeReal(inside ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_PointInTriangle)
{
    const bool inside = Point_InTriangle(KVGetReal(args, 0), KVGetReal(args, 1), KVGetReal(args, 2), KVGetReal(args, 3),
                                         KVGetReal(args, 4), KVGetReal(args, 5), KVGetReal(args, 6), KVGetReal(args, 7));
    result = RValue_MakeReal(inside ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_PointInCircle)
{
    // A point exactly on the circle counts as inside. A negative radius holds nothing, as the
    // distance is never below 0.
    const float dx = KVGetFloat(args, 0) - KVGetFloat(args, 2);
    const float dy = KVGetFloat(args, 1) - KVGetFloat(args, 3);
    result = RValue_MakeReal(KVGetFloat(args, 4) >= std::sqrt(dx * dx + dy * dy) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_RectangleInRectangle)
{
    float v[8];
    for (int i = 0; i < 8; ++i) {
        v[i] = KVGetFloat(args, i);
    }
    // Both rectangles are put in order first, so their corners may be given in any direction,
    // unlike in F_PointInRectangle.
    const float l1 = std::min(v[0], v[2]), r1 = std::max(v[0], v[2]), t1 = std::min(v[1], v[3]), b1 = std::max(v[1], v[3]);
    const float l2 = std::min(v[4], v[6]), r2 = std::max(v[4], v[6]), t2 = std::min(v[5], v[7]), b2 = std::max(v[5], v[7]);
    // Two opposite corners suffice for upright rectangles. Only the first inside the second
    // counts: 0,0,10,10 against 2,2,4,4 goes on to the overlap test and gives 2.
    if (InClosed(l1, t1, l2, t2, r2, b2) && InClosed(r1, b1, l2, t2, r2, b2)) {
        result = RValue_MakeReal(kInside);
        return;
    }
    // Closed comparisons, so rectangles that only touch overlap here, whereas
    // F_RectangleInTriangle treats contact as separate.
    const bool share = l1 <= r2 && l2 <= r1 && t1 <= b2 && t2 <= b1;
    result = RValue_MakeReal(share ? kOverlapping : kOutside);
}

BUILTIN_FUNCTION(F_RectangleInTriangle)
{
    double triangle[6];
    for (int i = 0; i < 6; ++i) {
        triangle[i] = KVGetReal(args, 4 + i);
    }
    result = RValue_MakeReal(TriangleCorners(args, triangle));
}

BUILTIN_FUNCTION(F_RectangleInCircle)
{
    const float sx1 = KVGetFloat(args, 0), sy1 = KVGetFloat(args, 1), sx2 = KVGetFloat(args, 2), sy2 = KVGetFloat(args, 3);
    const float cx = KVGetFloat(args, 4), cy = KVGetFloat(args, 5), radius = KVGetFloat(args, 6);
    // The centre clamped into the rectangle (corners as given).
    const float qx = std::min(sx2, std::max(sx1, cx)) - cx;
    // (qx, qy) leads from the centre to the nearest point of the rectangle, and is (0, 0) when the
    // centre lies inside it.
    const float qy = std::min(sy2, std::max(sy1, cy)) - cy;
    const float radiusSquared = radius * radius;
    if (radiusSquared < qx * qx + qy * qy) {
        result = RValue_MakeReal(kOutside);
        return;
    }
    const float corners[8] = {sx1, sy1, sx2, sy1, sx2, sy2, sx1, sy2};
    // A circle is convex, so four corners within it mean the whole rectangle is. For 0,0,10,10
    // around the centre (5,5) each corner is at squared distance 50: radius 5 (25) overlaps,
    // radius 8 (64) contains.
    bool all = true;
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[2 * i] - cx;
        const float dy = corners[2 * i + 1] - cy;
        all = all && dx * dx + dy * dy <= radiusSquared;
    }
    result = RValue_MakeReal(all ? kInside : kOverlapping);
}
