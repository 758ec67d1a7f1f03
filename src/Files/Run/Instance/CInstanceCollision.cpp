// CInstance shape tests: point, rectangle, ellipse, line and instance, with box rejection, rotated boxes and precise stages.
#include "Files/Code/Instance/CInstance.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/CurrentSkeletonScope.h"
#include "Files/Code/Instance/CollisionMode.h"
#include "Files/Run/Instance/RotatedBox.h"
#include "Files/Code/ScriptHost.h"

namespace {

// Float mode shrinks some box edges by this much so that a shape ending exactly on an edge misses.
constexpr float kEdgeShrink = -0.00001f;
// The instance test's pixel-centre check rounds the low edge a hair below one half, so that an
// overlap starting exactly on a pixel centre still contains that centre.
constexpr float kLowCentreOffset = 0.49999f;

// The shapes given by two corner or end points, passed to CollisionPreciseShape. Its sprite branch
// treats a value that is neither rectangle nor ellipse as a line.
enum ShapeKind {
    kShapeRectangle,
    kShapeEllipse,
    kShapeLine,
};

// Integer boxes include their last pixel, so with a right edge of 9 a shape starting at 9 still
// touches. In float mode the edge is exclusive, and the tiny negative amount also rejects a start
// just short of it.
float EdgeAllowance()
{
    return g_bIntegerCollision ? 1.0f : kEdgeShrink;
}

float Whole(float value)
{
    return g_bIntegerCollision ? std::nearbyint(value) : value;
}

// A sprite without frames has nothing to hit, so such an instance fails each shape test.
bool HasFrames(const CSprite* sprite)
{
    return sprite != nullptr && sprite->frameCount > 0;
}

}  // namespace

// Shared start of the shape tests: the box made current, the instance present, a sprite with frames.
bool CInstance::CollisionCommonChecks(CSprite** sprite)
{
    // On this path the sprite pointer is not written, so callers start it at null and must not use
    // it after false.
    if (IsGone()) {
        return false;
    }
    // Runs before the callers read bbox, and lets the tree know of a changed box.
    UpdateBoundingBox(true);
    *sprite = GetCollisionSprite();
    return HasFrames(*sprite);
}

// The precise stage of the rectangle, ellipse and line tests: the collision skeleton, else the
// sprite's mask test.
bool CInstance::CollisionPreciseShape(int kind, float x1, float y1, float x2, float y2)
{
    // Rounds only in integer mode; float mode passes the coordinates on unchanged.
    x1 = Whole(x1);
    y1 = Whole(y1);
    x2 = Whole(x2);
    y2 = Whole(y2);
    if (CSkeletonInstance* pose = GetCollisionSkeleton()) {
        CurrentSkeletonScope current(pose == collisionSkeleton ? nullptr : this);
        // Consumes the pending advance, so a second precise test in the same frame poses the
        // skeleton at the plain image index.
        float frame = GetCollisionFrame(true);
        int32_t shape = kind == kShapeRectangle ? SKELETON_SHAPE_RECTANGLE
                        : kind == kShapeEllipse ? SKELETON_SHAPE_ELLIPSE
                                                : SKELETON_SHAPE_LINE;
        return SkeletonInstance_CollideShape(pose, shape, frame, x, y, imageXScale, imageYScale, imageAngle, x1, y1,
                                             x2, y2);
    }
    CSprite* sprite = GetCollisionSprite();
    // The image index is cut, not rounded: 2.9 tests frame 2.
    int32_t frame = static_cast<int32_t>(imageIndex);
    float shape[4] = {x1, y1, x2, y2};
    // The ellipse test uses the rounded position in both modes, the rectangle and line tests only
    // in integer mode.
    const float wholeX = std::nearbyint(x);
    const float wholeY = std::nearbyint(y);
    switch (kind) {
    case kShapeRectangle:
        return g_bIntegerCollision
                   ? sprite->PreciseRectInt(frame, bbox, wholeX, wholeY, imageXScale, imageYScale, imageAngle, shape)
                   : sprite->PreciseRect(frame, bbox, x, y, imageXScale, imageYScale, imageAngle, shape);
    case kShapeEllipse:
        return sprite->PreciseEllipse(frame, bbox, wholeX, wholeY, imageXScale, imageYScale, imageAngle, shape);
    default:
        return g_bIntegerCollision ? sprite->PreciseLineInt(frame, bbox, wholeX, wholeY, imageXScale, imageYScale,
                                                            imageAngle, x1, y1, x2, y2)
                                   : sprite->PreciseLine(frame, bbox, x, y, imageXScale, imageYScale, imageAngle, x1,
                                                         y1, x2, y2);
    }
}

// Narrows down in stages: the box, the turned box for rotated-rectangle sprites, then skeleton or
// pixels if precise is set.
bool CInstance::CollisionPoint(float px, float py, bool precise)
{
    CSprite* sprite = nullptr;
    if (!CollisionCommonChecks(&sprite)) {
        return false;
    }
    // With a right edge of 9, integer mode accepts px up to but not including 10, while float mode
    // stops before 9.
    float reach = g_bIntegerCollision ? 1.0f : 0.0f;
    if (!(bbox[BOX_LEFT] <= px && px < bbox[BOX_RIGHT] + reach && bbox[BOX_TOP] <= py &&
          py < bbox[BOX_BOTTOM] + reach)) {
        return false;
    }
    // The upright box of a turned sprite has empty corners, so a point there has to be ruled out
    // separately.
    if (sprite->collisionKind == SPRITE_COLLISION_ROTATED_RECTANGLE) {
        RotatedBox box;
        GetRotatedBox(&box);
        if (!RotatedBox_ContainsPoint(box, px, py)) {
            return false;
        }
    }
    if (!precise) {
        return true;
    }
    if (CSkeletonInstance* pose = GetCollisionSkeleton()) {
        CurrentSkeletonScope current(pose == collisionSkeleton ? nullptr : this);
        // The point is passed as both ends of the shape.
        return SkeletonInstance_CollideShape(pose, SKELETON_SHAPE_POINT, GetCollisionFrame(true), x, y, imageXScale,
                                             imageYScale, imageAngle, px, py, px, py);
    }
    // For the other collision kinds the box tests above are already the full answer.
    if (sprite->collisionKind != SPRITE_COLLISION_PRECISE) {
        return true;
    }
    // The two modes place the sprite differently: x of 10.7 becomes 11 in integer mode and 10 in
    // float mode, and -10.7 becomes -11 and -10.
    float placedX = g_bIntegerCollision ? std::nearbyint(x) : std::trunc(x);
    float placedY = g_bIntegerCollision ? std::nearbyint(y) : std::trunc(y);
    const auto frame = static_cast<int32_t>(imageIndex);
    return g_bIntegerCollision ? sprite->PrecisePointInt(frame, placedX, placedY, imageXScale, imageYScale, imageAngle,
                                                         Whole(px), Whole(py))
                               : sprite->PrecisePoint(frame, placedX, placedY, imageXScale, imageYScale, imageAngle, px, py);
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise)
{
    CSprite* sprite = nullptr;
    if (!CollisionCommonChecks(&sprite)) {
        return false;
    }
    // Callers may give the corners in either order; the tests below need them sorted.
    float left = std::min(x1, x2);
    float right = std::max(x1, x2);
    float top = std::min(y1, y2);
    float bottom = std::max(y1, y2);
    float e = g_bIntegerCollision ? 1.0f : 0.0f;
    // The given rectangle's right and bottom are inclusive in both modes, while the box's far
    // edges are inclusive only in integer mode.
    if (!(left < bbox[BOX_RIGHT] + e && bbox[BOX_LEFT] <= right && top < bbox[BOX_BOTTOM] + e &&
          bbox[BOX_TOP] <= bottom)) {
        return false;
    }
    if (sprite->collisionKind == SPRITE_COLLISION_ROTATED_RECTANGLE) {
        RotatedBox box;
        GetRotatedBox(&box);
        if (!RotatedBox_Overlaps(box, RotatedBox_FromRectangle(left, top, right, bottom))) {
            return false;
        }
    }
    // The flag was settled by the box update in CollisionCommonChecks, so sprites without a
    // precise shape skip this stage.
    if (precise && HasFlag(INSTANCE_FLAG_PRECISE_SHAPE)) {
        return CollisionPreciseShape(kShapeRectangle, left, top, right, bottom);
    }
    // Whole pixels already overlap here, but a float overlap may be thinner than a pixel. From
    // 10.6 to 11.4 both edges give 11 and it misses; up to 11.6 they give 11 and 12, and it hits
    // because 11.5 lies inside.
    if (g_bIntegerCollision) {
        return true;
    }
    // The overlap must hold a pixel centre.
    return std::floor(std::max(left, bbox[BOX_LEFT]) + 0.5f) != std::floor(std::min(right, bbox[BOX_RIGHT]) + 0.5f) &&
           std::floor(std::max(top, bbox[BOX_TOP]) + 0.5f) != std::floor(std::min(bottom, bbox[BOX_BOTTOM]) + 0.5f);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise)
{
    CSprite* sprite = nullptr;
    if (!CollisionCommonChecks(&sprite)) {
        return false;
    }
    float e = EdgeAllowance();
    if (!(std::min(x1, x2) < bbox[BOX_RIGHT] + e && bbox[BOX_LEFT] <= std::max(x1, x2) &&
          std::min(y1, y2) < bbox[BOX_BOTTOM] + e && bbox[BOX_TOP] <= std::max(y1, y2))) {
        return false;
    }
    // An ellipse that rounds to no width or height would have a radius of zero and divide by it
    // below, so it is tested as a rectangle.
    if (std::nearbyint(x1) == std::nearbyint(x2) || std::nearbyint(y1) == std::nearbyint(y2)) {
        return CollisionRectangle(x1, y1, x2, y2, precise);
    }
    double left = std::nearbyint(std::min(x1, x2));
    double right = std::nearbyint(std::max(x1, x2));
    double top = std::nearbyint(std::min(y1, y2));
    double bottom = std::nearbyint(std::max(y1, y2));
    // Centre and radii come from the rounded corners, whereas the centre compared with the box
    // below is not rounded.
    double cx = (left + right) / 2.0;
    double cy = (top + bottom) / 2.0;
    double rx = (right - left) / 2.0;
    double ry = (bottom - top) / 2.0;
    float centreX = (x1 + x2) / 2.0f;
    float centreY = (y1 + y2) / 2.0f;
    bool outsideX = centreX < bbox[BOX_LEFT] || centreX > bbox[BOX_RIGHT];
    bool outsideY = centreY < bbox[BOX_TOP] || centreY > bbox[BOX_BOTTOM];
    if (outsideX && outsideY) {
        // The ellipse's centre is beside a corner of the box: it meets the box only around a corner.
        bool anyInside = false;
        // Bit 0 of the counter picks right over left and bit 1 bottom over top, so 0 is the top
        // left corner and 3 the bottom right.
        for (int corner = 0; corner < 4 && !anyInside; ++corner) {
            double px = (corner & 1) != 0 ? bbox[BOX_RIGHT] : bbox[BOX_LEFT];
            double py = (corner & 2) != 0 ? bbox[BOX_BOTTOM] : bbox[BOX_TOP];
            double dx = px - cx;
            double dy = py - cy;
            // With radii 10 and 5, a corner at distance (6, 4) gives 0.36 + 0.64 = 1 and counts as
            // inside, while (8, 4) gives 1.28 and does not.
            anyInside = dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0;
        }
        if (!anyInside) {
            return false;
        }
    }
    if (sprite->collisionKind == SPRITE_COLLISION_ROTATED_RECTANGLE) {
        RotatedBox box;
        GetRotatedBox(&box);
        if (!RotatedBox_IntersectsEllipse(box, static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(rx),
                                          static_cast<float>(ry))) {
            return false;
        }
    }
    // The rounded corners are handed on, not the ones passed in.
    if (precise && HasFlag(INSTANCE_FLAG_PRECISE_SHAPE)) {
        return CollisionPreciseShape(kShapeEllipse, static_cast<float>(left), static_cast<float>(top),
                                     static_cast<float>(right), static_cast<float>(bottom));
    }
    return true;
}

// Clips the line to the columns of the box and then checks whether what remains passes entirely
// above or below it.
bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise)
{
    CSprite* sprite = nullptr;
    if (!CollisionCommonChecks(&sprite)) {
        return false;
    }
    float whole = g_bIntegerCollision ? 1.0f : 0.0f;
    float right = bbox[BOX_RIGHT] + whole;
    float bottom = bbox[BOX_BOTTOM] + whole;
    if (!(std::min(x1, x2) < right && std::max(x1, x2) >= bbox[BOX_LEFT] && std::min(y1, y2) < bottom &&
          std::max(y1, y2) >= bbox[BOX_TOP])) {
        return false;
    }
    float ax = x1;
    float ay = y1;
    float bx = x2;
    float by = y2;
    // Sorting the ends from left to right lets each clip step deal with one known end. The
    // original ends are kept for the precise test.
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    // Clip to the box's columns, interpolating y.
    float clipRight = bbox[BOX_RIGHT] + EdgeAllowance();
    // A vertical line has no slope to compute, and 0 leaves its y values alone.
    float slope = bx != ax ? (by - ay) / (bx - ax) : 0.0f;
    // For a line from (0, 0) to (10, 20) and a left edge of 4, the slope is 2 and the start moves
    // to (4, 8).
    if (ax < bbox[BOX_LEFT]) {
        ay += (bbox[BOX_LEFT] - ax) * slope;
        ax = bbox[BOX_LEFT];
    }
    if (bx > clipRight) {
        by = ay + (clipRight - ax) * slope;
        // Moved only after the new y was worked out from the already clipped start: with the right
        // edge at 8, the same line ends near (8, 16).
        bx = clipRight;
    }
    // Both clipped ends lie above the box, so the part between them does too.
    if (!(ay >= bbox[BOX_TOP] || by >= bbox[BOX_TOP])) {
        return false;
    }
    // With a bottom edge of 9, integer mode counts y of 10 and more as below, while float mode
    // counts anything greater than 9.
    auto below = [&](float value) {
        return g_bIntegerCollision ? bbox[BOX_BOTTOM] + 1.0f <= value : bbox[BOX_BOTTOM] < value;
    };
    if (below(ay) && below(by)) {
        return false;
    }
    if (sprite->collisionKind == SPRITE_COLLISION_ROTATED_RECTANGLE) {
        RotatedBox box;
        GetRotatedBox(&box);
        // Uses the clipped ends, since the part outside the box's columns cannot meet the turned
        // box.
        if (!RotatedBox_IntersectsLine(box, ax, ay, bx, by)) {
            return false;
        }
    }
    if (precise && HasFlag(INSTANCE_FLAG_PRECISE_SHAPE)) {
        // Passes the ends as the caller gave them, not the clipped ones, so the sprite or skeleton
        // test does its own clipping against the shape.
        return CollisionPreciseShape(kShapeLine, x1, y1, x2, y2);
    }
    return true;
}

// Skeletons are handled apart. Otherwise it goes from box overlap to turned boxes and then to
// pixels, each stage rejecting before the costlier one.
bool CInstance::CollisionInstance(CInstance* other, bool precise)
{
    CInstance* a = this;
    CInstance* b = other;
    if (b == nullptr || a == b || a->IsGone() || b->IsGone()) {
        return false;
    }
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_COLLISION_INSTANCE);
    if (a->UsesSkeletonCollision()) {
        return CollisionSkeletonInstance(a, b, true);
    }
    // The arguments are swapped so that the first instance is the one with the skeleton, as
    // CollisionSkeletonInstance expects.
    if (b->UsesSkeletonCollision()) {
        return CollisionSkeletonInstance(b, a, true);
    }
    // A stale box would answer for an old position, so both boxes are made current whether or not
    // the test is precise.
    (void)precise;
    if (b->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
        b->ComputeBoundingBox(true);
    }
    if (a->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
        a->ComputeBoundingBox(true);
    }
    float e = g_bIntegerCollision ? 1.0f : 0.0f;
    // In integer mode boxes ending and starting at 9 share that pixel and overlap; in float mode
    // merely touching edges do not.
    if (!(b->bbox[BOX_LEFT] < a->bbox[BOX_RIGHT] + e && a->bbox[BOX_LEFT] < b->bbox[BOX_RIGHT] + e &&
          b->bbox[BOX_TOP] < a->bbox[BOX_BOTTOM] + e && a->bbox[BOX_TOP] < b->bbox[BOX_BOTTOM] + e)) {
        return false;
    }
    CSprite* spriteA = a->GetCollisionSprite();
    CSprite* spriteB = b->GetCollisionSprite();
    if (!HasFrames(spriteA) || !HasFrames(spriteB)) {
        return false;
    }
    bool rotatedA = spriteA->collisionKind == SPRITE_COLLISION_ROTATED_RECTANGLE;
    bool rotatedB = spriteB->collisionKind == SPRITE_COLLISION_ROTATED_RECTANGLE;
    bool preciseEither = spriteA->collisionKind == SPRITE_COLLISION_PRECISE ||
                         spriteB->collisionKind == SPRITE_COLLISION_PRECISE;
    bool turned = a->imageAngle != 0.0f || b->imageAngle != 0.0f;
    // Precise sprites need the turned boxes only if one of the two is rotated; otherwise the
    // upright boxes have already answered the same question.
    if (rotatedA || rotatedB || (preciseEither && turned)) {
        RotatedBox boxA;
        RotatedBox boxB;
        a->GetRotatedBox(&boxA);
        b->GetRotatedBox(&boxB);
        if (!RotatedBox_Overlaps(boxA, boxB)) {
            return false;
        }
    }
    // One precise sprite is enough to call for the pixel test, which receives both sprites
    // whatever the other's kind.
    if (preciseEither) {
        const auto frameA = static_cast<int32_t>(a->imageIndex);
        const auto frameB = static_cast<int32_t>(b->imageIndex);
        if (g_bIntegerCollision) {
            return spriteA->PreciseSpriteInt(frameA, a->bbox, a->x, a->y, a->imageXScale, a->imageYScale,
                                             a->imageAngle, spriteB, frameB, b->bbox, b->x, b->y, b->imageXScale,
                                             b->imageYScale, b->imageAngle);
        }
        return spriteA->PreciseSprite(frameA, a->bbox, a->x, a->y, a->imageXScale, a->imageYScale, a->imageAngle,
                                      spriteB, frameB, b->bbox, b->x, b->y, b->imageXScale, b->imageYScale,
                                      b->imageAngle);
    }
    if (g_bIntegerCollision) {
        return true;
    }
    // An overlap from 2.5 to 3 gives 2 for the low edge and 3 for the high edge, so it hits. With
    // a plain half both would give 3 and it would miss.
    float lowX = std::max(a->bbox[BOX_LEFT], b->bbox[BOX_LEFT]);
    float highX = std::min(a->bbox[BOX_RIGHT], b->bbox[BOX_RIGHT]);
    float lowY = std::max(a->bbox[BOX_TOP], b->bbox[BOX_TOP]);
    float highY = std::min(a->bbox[BOX_BOTTOM], b->bbox[BOX_BOTTOM]);
    return std::floor(lowX + kLowCentreOffset) != std::floor(highX + 0.5f) &&
           std::floor(lowY + kLowCentreOffset) != std::floor(highY + 0.5f);
}

// Expects the instance with the skeleton as a. The other may have a skeleton, a precise sprite or
// a simple shape.
bool CInstance::CollisionSkeletonInstance(CInstance* a, CInstance* b, bool precise)
{
    // Both boxes are brought up to date through UpdateBoundingBox, not just when dirty, because a
    // skeleton's pose can change its box without the flag.
    a->UpdateBoundingBox(true);
    b->UpdateBoundingBox(true);
    float e = EdgeAllowance();
    if (!(b->bbox[BOX_LEFT] < a->bbox[BOX_RIGHT] + e && a->bbox[BOX_LEFT] < b->bbox[BOX_RIGHT] + 1.0f &&
          b->bbox[BOX_TOP] < a->bbox[BOX_BOTTOM] + e && a->bbox[BOX_TOP] < b->bbox[BOX_BOTTOM] + 1.0f)) {
        return false;
    }
    CSprite* spriteB = b->GetCollisionSprite();
    if (!HasFrames(spriteB)) {
        return false;
    }
    if (!precise) {
        return true;
    }
    CSkeletonInstance* poseA = a->GetCollisionSkeleton();
    // Possible if the mask is of the skeleton kind but holds no data; the overlap of the boxes
    // then stands as the answer.
    if (poseA == nullptr) {
        return true;
    }
    // Only a's own skeleton makes a current; a mask's skeleton is used with no current instance.
    CurrentSkeletonScope current(poseA == a->collisionSkeleton ? nullptr : a);
    float frameA = a->GetCollisionFrame(true);
    // Both poses consume their pending advance, so each is tested at the frame it has moved on to.
    if (CSkeletonInstance* poseB = b->GetCollisionSkeleton()) {
        return SkeletonInstance_CollideSkeleton(poseA, frameA, a->x, a->y, a->imageXScale, a->imageYScale,
                                                a->imageAngle, poseB, b->GetCollisionFrame(true), b->x, b->y,
                                                b->imageXScale, b->imageYScale, b->imageAngle);
    }
    if (spriteB->collisionKind == SPRITE_COLLISION_PRECISE) {
        return SkeletonInstance_CollideSprite(poseA, frameA, a->x, a->y, a->imageXScale, a->imageYScale,
                                              a->imageAngle, spriteB, b->bbox, static_cast<int32_t>(b->imageIndex),
                                              b->x, b->y, b->imageXScale, b->imageYScale, b->imageAngle);
    }
    // For other kinds of sprite b is taken as its box, which is already known to overlap a's.
    return true;
}
