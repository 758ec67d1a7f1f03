// CSkeletonInstance collisions: the posed bounding polygons as the instance's box and hit shape against points, lines, boxes, ellipses, skeletons and masks.
#include "Files/Animation/CSkeletonInstance.h"

#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/Code/Script.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Below this many degrees the ellipse test treats the skeleton as unturned.
constexpr float kUnturnedDegrees = 0.0001f;

// Whole points from lo to hi (both truncated, inclusive); empty when either is not a number in range.
struct GridRange {
    // Both ends are included, so a range with first greater than last holds no points and loops
    // over it do not run.
    int64_t first;
    int64_t last;
};
// Truncation goes towards zero: 2.7 to 5.2 gives 2, 3, 4 and 5, and -1.5 starts at -1. The invalid
// marker must not reach the loops as a bound, hence the empty range {1, 0}.
GridRange Grid(double lo, double hi)
{
    const int64_t first = Real_ToInt64Truncated(lo);
    const int64_t last = Real_ToInt64Truncated(hi);
    if (first == INT64_TRUNCATION_INVALID || last == INT64_TRUNCATION_INVALID)
        return {1, 0};
    return {first, last};
}

// False when the bounds were never created and when the current pose shows no bounding box
// attachment. Such a skeleton has no box and hits nothing.
bool HasPolygons(const spSkeletonBounds* bounds)
{
    return bounds != nullptr && bounds->count > 0;
}

}  // namespace

// Fills box as left, top, right, bottom in room coordinates. On false the box is not written, so
// the caller's values stay.
bool CSkeletonInstance::ComputeBoundingBox(float* box, float f, float x, float y, float xscale, float yscale,
                                           float angleDegrees)
{
    const BusyScope busy(this);  // an event handler of the update may let the state go
    // The current instance's sprite supplies the playback speed that turns frames into seconds.
    // Without one, Update gets a null sprite and falls back to the game speed.
    CInstance* current = g_CurrentSkeletonInstance;
    CSprite* sprite = current != nullptr ? Sprite_Get(current->spriteIndex) : nullptr;
    // The instance argument is null, so this pose does not raise the animation update event.
    Update(f, xscale, yscale, angleDegrees, nullptr, sprite);
    if (!HasPolygons(rotatedBounds))
        return false;
    // Scale and turn are already in rotatedBounds, so only the position is added: a minX of -8 at
    // x 100 gives 92.
    box[0] = x + rotatedBounds->minX;
    box[1] = y + rotatedBounds->minY;
    box[2] = x + rotatedBounds->maxX;
    box[3] = y + rotatedBounds->maxY;
    return true;
}

// The box is relative to the instance's origin. The outputs are written only when the result is
// true.
bool CSkeletonInstance::GetBounds(float* minX, float* minY, float* maxX, float* maxY)
{
    if (skeleton == nullptr)
        return false;
    // Rebuilds the polygons from the bones as they stand, without advancing the animation, so bone
    // values set since the last update are included.
    UpdateWorldAndBounds();
    if (!HasPolygons(rotatedBounds))
        return false;
    *minX = rotatedBounds->minX;
    *minY = rotatedBounds->minY;
    *maxX = rotatedBounds->maxX;
    *maxY = rotatedBounds->maxY;
    return true;
}

int32_t CSkeletonInstance::GetBoundsCount()
{
    if (skeleton == nullptr)
        return 0;
    UpdateWorldAndBounds();
    return rotatedBounds != nullptr ? rotatedBounds->count : 0;
}

// Hands out pointers into the bounds and the attachment, not copies. The points are overwritten by
// the next UpdateWorldAndBounds, so a caller that needs them longer must copy them. They are
// turned by the instance's angle but relative to its origin.
bool CSkeletonInstance::GetBoundsPolygon(int32_t index, const char** name, int32_t* pointCount, const float** points)
{
    if (skeleton == nullptr)
        return false;
    UpdateWorldAndBounds();
    // The index is checked after the rebuild, because the number of polygons can change with the
    // pose.
    if (rotatedBounds == nullptr || index < 0 || index >= rotatedBounds->count)
        return false;
    // The polygon's count is of floats, two for each point: 8 floats are 4 points.
    const spPolygon* polygon = rotatedBounds->polygons[index];
    *name = rotatedBounds->boundingBoxes[index]->super.super.name;
    *pointCount = polygon->count / 2;
    *points = polygon->vertices;
    return true;
}

// Update's own result is ignored on purpose: it is false when nothing changed, yet the polygons of
// the earlier pose still hold. What matters to the collision tests is whether there are polygons
// at all.
bool CSkeletonInstance::Pose(float f, float xscale, float yscale, float angleDegrees)
{
    Update(f, xscale, yscale, angleDegrees, nullptr, nullptr);
    return HasPolygons(rotatedBounds);
}

bool CSkeletonInstance::CollisionPoint(float f, float x, float y, float xscale, float yscale, float angleDegrees,
                                       float px, float py)
{
    const BusyScope busy(this);  // an event handler of the update may let the state go
    // Pose must come first, since it refreshes the polygons and rules out null bounds. The point
    // is moved into the skeleton's space, which is cheaper than moving each polygon.
    return Pose(f, xscale, yscale, angleDegrees) && spSkeletonBounds_containsPoint(rotatedBounds, px - x, py - y);
}

bool CSkeletonInstance::CollisionLine(float f, float x, float y, float xscale, float yscale, float angleDegrees,
                                      float x1, float y1, float x2, float y2)
{
    const BusyScope busy(this);  // an event handler of the update may let the state go
    return Pose(f, xscale, yscale, angleDegrees) &&
           spSkeletonBounds_intersectsSegment(rotatedBounds, x1 - x, y1 - y, x2 - x, y2 - y);
}

bool CSkeletonInstance::CollisionRectangle(float f, float x, float y, float xscale, float yscale, float angleDegrees,
                                           float x1, float y1, float x2, float y2)
{
    const BusyScope busy(this);  // an event handler of the update may let the state go
    if (!Pose(f, xscale, yscale, angleDegrees))
        return false;
    // The box is moved relative to the instance's origin, where the polygons lie: x1 110 with the
    // instance at 100 gives l 10.
    const float l = x1 - x, t = y1 - y, r = x2 - x, b = y2 - y;
    // The diagonal first, then the four sides: only crossings count.
    const float segments[5][4] = {{l, t, r, b}, {l, t, r, t}, {r, t, r, b}, {r, b, l, b}, {l, b, l, t}};
    for (const auto& s : segments)
        if (spSkeletonBounds_intersectsSegment(rotatedBounds, s[0], s[1], s[2], s[3]))
            return true;
    return false;
}

// Tests the whole points in the overlap of the ellipse's box and the polygons' box. A hit is a
// point that satisfies the ellipse equation and also lies in a polygon.
bool CSkeletonInstance::CollisionEllipse(float f, float x, float y, float xscale, float yscale, float angleDegrees,
                                         float x1, float y1, float x2, float y2)
{
    const BusyScope busy(this);  // an event handler of the update may let the state go
    if (!Pose(f, xscale, yscale, angleDegrees))
        return false;
    const double l = x1 - x, t = y1 - y, r = x2 - x, b = y2 - y;
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    const double rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    // Clipping to both boxes keeps the walk short: polygons from -8 to 20 against an ellipse from
    // 5.5 to 30 leave the columns 5 to 20. Boxes that lie well apart leave an empty range.
    const GridRange columns = Grid(std::max<double>(rotatedBounds->minX, l), std::min<double>(rotatedBounds->maxX, r));
    const GridRange rows = Grid(std::max<double>(rotatedBounds->minY, t), std::min<double>(rotatedBounds->maxY, b));
    // Written as a negated comparison so that an angle that is not a number counts as turned.
    const bool turned = !(std::fabs(angleDegrees) < kUnturnedDegrees);
    const double radians = static_cast<double>(angleDegrees) * std::numbers::pi / 180.0;
    // The angle is positive here, opposite to UpdateWorldAndBounds, so that applying it undoes the
    // turn of a point.
    const double c = std::cos(radians), s = std::sin(radians);
    for (int64_t i = columns.first; i <= columns.last; ++i) {
        for (int64_t j = rows.first; j <= rows.last; ++j) {
            const double di = (static_cast<double>(i) - cx) / rx;
            const double dj = (static_cast<double>(j) - cy) / ry;
            // With centre 10 and radius 5, column 13 gives di 0.6; a dj of 0.5 makes 0.61, which
            // is inside. A radius of 0 makes the quotient infinite or not a number, and the
            // negated test rejects both.
            if (!(di * di + dj * dj <= 1.0))
                continue;
            const auto pi = static_cast<float>(i), pj = static_cast<float>(j);
            if (turned) {
                // Early rejection by the box of the unturned polygons.
                const double ux = c * pi - s * pj;
                const double uy = s * pi + c * pj;
                // UpdateWorldAndBounds refreshes bounds and rotatedBounds from the same pose, so
                // the unturned box can be used to discard points of the turned polygons.
                if (ux < bounds->minX || ux > bounds->maxX || uy < bounds->minY || uy > bounds->maxY)
                    continue;
            }
            if (spSkeletonBounds_containsPoint(rotatedBounds, pi, pj))
                return true;
        }
    }
    return false;
}

// Walks the edges of the other skeleton's polygons and tests each against this one's, stopping at
// the first crossing.
bool CSkeletonInstance::CollisionSkeleton(float f, float x, float y, float xscale, float yscale, float angleDegrees,
                                          CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                                          float otherXScale, float otherYScale, float otherAngle)
{
    const BusyScope busy(this);  // an event handler of the update may let either state go
    const BusyScope busyOther(other);
    const bool mine = Pose(f, xscale, yscale, angleDegrees);
    // The other skeleton is posed before mine is looked at, so both are brought to their frames
    // even when this one has no polygons.
    if (!other->Pose(otherFrame, otherXScale, otherYScale, otherAngle) || !mine)
        return false;
    // Each polygon set is relative to its own origin. The offset carries the other's edges into
    // this one's space: origins at 150 and 100 give dx 50.
    const float dx = otherX - x, dy = otherY - y;
    const spSkeletonBounds* theirs = other->rotatedBounds;
    for (int p = 0; p < theirs->count; ++p) {
        const spPolygon* polygon = theirs->polygons[p];
        const int points = polygon->count / 2;
        for (int k = 0; k < points; ++k) {
            // The last point joins the first to close the polygon: of 4 points, k 3 pairs with 0.
            const int next = k + 1 < points ? k + 1 : 0;
            const float* a = polygon->vertices + k * 2;
            const float* b = polygon->vertices + next * 2;
            if (spSkeletonBounds_intersectsSegment(rotatedBounds, a[0] + dx, a[1] + dy, b[0] + dx, b[1] + dy))
                return true;
        }
    }
    return false;
}

// Walks the room's whole points where the polygons' box and the sprite's box overlap, and maps
// each back to a mask position by undoing the sprite's turn, scale and origin. A hit needs a solid
// mask point that also lies in a polygon. The box is in room coordinates, as left, top, right,
// bottom.
bool CSkeletonInstance::CollisionSpriteMask(float f, float x, float y, float xscale, float yscale, float angleDegrees,
                                            CSprite* sprite, const float* box, int32_t spriteFrame, float spriteX,
                                            float spriteY, float spriteXScale, float spriteYScale, float spriteAngle)
{
    const BusyScope busy(this);  // an event handler of the update may let the state go
    // Runs before the checks, so the skeleton reaches the requested frame even when the sprite
    // turns out to have no frames.
    Update(f, xscale, yscale, angleDegrees, nullptr, nullptr);
    if (sprite == nullptr || sprite->frameCount <= 0 || rotatedBounds == nullptr)
        return false;
    const uint8_t* mask = sprite->GetCollisionMask(spriteFrame);
    const GridRange columns = Grid(std::max<double>(x + rotatedBounds->minX, box[0]),
                                   std::min<double>(x + rotatedBounds->maxX, box[2]));
    const GridRange rows = Grid(std::max<double>(y + rotatedBounds->minY, box[1]),
                                std::min<double>(y + rotatedBounds->maxY, box[3]));
    // With spriteAngle 90 the sine is -1 and the cosine 0, so a point 10 above the sprite's
    // position (dx 0, dy -10) maps to 10 right of the origin in the mask, or 5 right with a
    // horizontal scale of 2.
    const double radians = -static_cast<double>(spriteAngle) * std::numbers::pi / 180.0;
    const double s = std::sin(radians), co = std::cos(radians);
    for (int64_t i = columns.first; i <= columns.last; ++i) {
        for (int64_t j = rows.first; j <= rows.last; ++j) {
            const double dx = static_cast<double>(i) - spriteX;
            const double dy = static_cast<double>(j) - spriteY;
            const auto mx = static_cast<float>((dy * s + dx * co) / spriteXScale + sprite->xorigin);
            const auto my = static_cast<float>((dy * co - dx * s) / spriteYScale + sprite->yorigin);
            // A sprite scale of 0 puts the point nowhere: never solid.
            if (!std::isfinite(mx) || !std::isfinite(my))
                continue;
            if (sprite->PointInMask(mx, my, mask, spriteXScale, spriteYScale, false) &&
                spSkeletonBounds_containsPoint(rotatedBounds, static_cast<float>(i) - x, static_cast<float>(j) - y))
                return true;
        }
    }
    return false;
}

// One entry for all simple shapes, so the service table needs a single function. A point uses only
// x1 and y1, and an unknown shape hits nothing without posing the skeleton.
bool CSkeletonInstance::CollideShape(int32_t shape, float f, float x, float y, float xscale, float yscale,
                                     float angleDegrees, float x1, float y1, float x2, float y2)
{
    switch (shape) {
    case SKELETON_SHAPE_POINT:
        return CollisionPoint(f, x, y, xscale, yscale, angleDegrees, x1, y1);
    case SKELETON_SHAPE_RECTANGLE:
        return CollisionRectangle(f, x, y, xscale, yscale, angleDegrees, x1, y1, x2, y2);
    case SKELETON_SHAPE_ELLIPSE:
        return CollisionEllipse(f, x, y, xscale, yscale, angleDegrees, x1, y1, x2, y2);
    case SKELETON_SHAPE_LINE:
        return CollisionLine(f, x, y, xscale, yscale, angleDegrees, x1, y1, x2, y2);
    default:
        return false;
    }
}
