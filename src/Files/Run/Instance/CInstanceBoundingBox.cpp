// CInstance bounding box: computed lazily from the collision sprite, its scales and angle, or from a skeleton.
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
#include "Files/Object/CObject.h"
#include "Files/Run/CollisionTree.h"

namespace {

// Ties to even, as the current rounding mode does.
float RoundWhole(float value)
{
    // For example, 2.5 becomes 2 and 3.5 becomes 4.
    return std::nearbyint(value);
}

// The sprite's box around its origin, scaled: corner a (x0, y0) and corner b (x1, y1), right and
// bottom exclusive; nine-slice sprites take the sprite's own box (inclusive in the integer mode).
void LocalCorners(const CSprite* sprite, float xscale, float yscale, float* a, float* b)
{
    // The sprite computes this box with the scales already applied, so it must not be scaled
    // again.
    if (sprite->HasEnabledNineSlice()) {
        float box[4];
        sprite->ComputeBoundingBox(box, xscale, yscale);
        a[0] = box[BOX_LEFT];
        a[1] = box[BOX_TOP];
        b[0] = box[BOX_RIGHT];
        b[1] = box[BOX_BOTTOM];
        return;
    }
    float ox = static_cast<float>(sprite->xorigin);
    float oy = static_cast<float>(sprite->yorigin);
    float x0 = std::min(sprite->bbox[BOX_LEFT], sprite->bbox[BOX_RIGHT]) - ox;
    float x1 = std::max(sprite->bbox[BOX_LEFT], sprite->bbox[BOX_RIGHT]) - ox;
    float y0 = std::min(sprite->bbox[BOX_TOP], sprite->bbox[BOX_BOTTOM]) - oy;
    float y1 = std::max(sprite->bbox[BOX_TOP], sprite->bbox[BOX_BOTTOM]) - oy;
    a[0] = xscale * x0;
    a[1] = yscale * y0;
    // The pixel is added before scaling. A box of 0 to 15 with origin 8 and scale 2 gives -16 and
    // 16, so a width of 32. A negative scale leaves corner b below corner a, which callers must
    // expect.
    b[0] = (x1 + 1.0f) * xscale;
    b[1] = (y1 + 1.0f) * yscale;
}

// Unrotated box: the sprite's box edges placed at (x, y) and scaled.
void AxisAlignedBox(const CSprite* sprite, float x, float y, float xscale, float yscale, float* box)
{
    float left = (sprite->bbox[BOX_LEFT] - static_cast<float>(sprite->xorigin)) * xscale + x;
    // With box 0 to 15, origin 8, scale 2 and x 100, left is 84 and right is 116.
    float right = xscale * (sprite->bbox[BOX_RIGHT] - sprite->bbox[BOX_LEFT] + 1.0f) + left;
    float top = (sprite->bbox[BOX_TOP] - static_cast<float>(sprite->yorigin)) * yscale + y;
    float bottom = yscale * (sprite->bbox[BOX_BOTTOM] - sprite->bbox[BOX_TOP] + 1.0f) + top;
    if (g_bIntegerCollision) {
        left = RoundWhole(left);
        right = RoundWhole(right);
        top = RoundWhole(top);
        bottom = RoundWhole(bottom);
    }
    // A negative scale crosses the edges: at scale -1 the same box at x 100 gives left 108 and
    // right 92, which are exchanged here.
    if (right < left) {
        std::swap(left, right);
    }
    if (bottom < top) {
        std::swap(top, bottom);
    }
    // Integer mode stores inclusive edges. The pixel comes off after the exchange, so that it is
    // taken from the real right and bottom edges of a mirrored box as well.
    if (g_bIntegerCollision) {
        right -= 1.0f;
        bottom -= 1.0f;
    }
    box[BOX_LEFT] = left;
    box[BOX_TOP] = top;
    box[BOX_RIGHT] = right;
    box[BOX_BOTTOM] = bottom;
}

// Rotated box: the extents of the turned corners of the local box.
void RotatedExtents(const CSprite* sprite, float x, float y, float xscale, float yscale, float angle, float* box)
{
    float a[2];
    float b[2];
    LocalCorners(sprite, xscale, yscale, a, b);
    // The sprite's integer-mode box is inclusive: its corners turn as exclusive ones.
    if (sprite->HasEnabledNineSlice() && g_bIntegerCollision) {
        b[0] += 1.0f;
        b[1] += 1.0f;
    }
    double radians = angle * ENGINE_PI / 180.0;
    auto c = static_cast<float>(std::cos(radians));
    auto s = static_cast<float>(std::sin(radians));
    // Each product depends on one corner coordinate, so the smallest sum is the sum of the
    // smallest products and the four corners need not be built. At 90 degrees, corners (-8, -2)
    // and (8, 2) reach from x - 2 to x + 2 and from y - 8 to y + 8.
    float left = x + std::min(c * a[0], c * b[0]) + std::min(s * a[1], s * b[1]);
    float right = x + std::max(c * a[0], c * b[0]) + std::max(s * a[1], s * b[1]);
    float top = y + std::min(c * a[1], c * b[1]) - std::max(s * a[0], s * b[0]);
    float bottom = y + std::max(c * a[1], c * b[1]) - std::min(s * a[0], s * b[0]);
    // The edges are exclusive up to here; taking one off after rounding makes right and bottom
    // inclusive, as in AxisAlignedBox.
    if (g_bIntegerCollision) {
        left = RoundWhole(left);
        top = RoundWhole(top);
        right = RoundWhole(right) - 1.0f;
        bottom = RoundWhole(bottom) - 1.0f;
    }
    box[BOX_LEFT] = left;
    box[BOX_TOP] = top;
    box[BOX_RIGHT] = right;
    box[BOX_BOTTOM] = bottom;
}

}  // namespace

// A mask index of 0 or more wins, even if it finds no sprite; there is no fallback to the drawn
// sprite.
CSprite* CInstance::GetCollisionSprite() const
{
    return Sprite_Get(maskIndex >= 0 ? maskIndex : spriteIndex);
}

// Picks the source of the box in this order: the mask's skeleton, the instance's own skeleton,
// then the collision sprite. With notify the tree is given the new box as well. Also settles
// INSTANCE_FLAG_PRECISE_SHAPE, which the shape tests read.
void CInstance::ComputeBoundingBox(bool notify)
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_COMPUTE_BOUNDING_BOX);
    CSprite* sprite = GetCollisionSprite();
    CSkeletonInstance* maskSkeleton = collisionSkeleton;
    bool spriteSkeleton = maskSkeleton == nullptr && skeleton != nullptr && sprite != nullptr &&
                          sprite->collisionKind == SPRITE_COLLISION_SKELETON;
    float box[4];
    if (maskSkeleton != nullptr || spriteSkeleton) {
        CSkeletonInstance* pose = maskSkeleton != nullptr ? maskSkeleton : skeleton;
        // The pending frame advance is asked for only when the instance's own skeleton supplies
        // the pose.
        float frame = GetCollisionFrame(maskSkeleton == nullptr);
        bool found;
        {
            // The instance is made current only for its own skeleton, and the braces end that as
            // soon as the box is known.
            CurrentSkeletonScope current(maskSkeleton != nullptr ? nullptr : this);
            found = SkeletonInstance_ComputeBoundingBox(pose, box, frame, x, y, imageXScale, imageYScale, imageAngle);
        }
        // A pose without a box shrinks to the instance's position, is no longer dirty and has no
        // precise shape.
        if (!found) {
            bbox[BOX_LEFT] = bbox[BOX_RIGHT] = x;
            bbox[BOX_TOP] = bbox[BOX_BOTTOM] = y;
            instanceFlags &= ~(INSTANCE_FLAG_PRECISE_SHAPE | INSTANCE_FLAG_BBOX_DIRTY);
            return;
        }
        instanceFlags |= INSTANCE_FLAG_PRECISE_SHAPE;
    } else if (sprite == nullptr) {
        // Without a sprite the box is a single point at the position.
        bbox[BOX_LEFT] = bbox[BOX_RIGHT] = x;
        bbox[BOX_TOP] = bbox[BOX_BOTTOM] = y;
        instanceFlags &= ~(INSTANCE_FLAG_PRECISE_SHAPE | INSTANCE_FLAG_BBOX_DIRTY);
        return;
    } else {
        if (imageAngle != 0.0f) {
            RotatedExtents(sprite, x, y, imageXScale, imageYScale, imageAngle, box);
        } else if (sprite->HasEnabledNineSlice()) {
            sprite->ComputeBoundingBox(box, imageXScale, imageYScale);
            box[BOX_LEFT] += x;
            box[BOX_RIGHT] += x;
            box[BOX_TOP] += y;
            box[BOX_BOTTOM] += y;
        } else {
            AxisAlignedBox(sprite, x, y, imageXScale, imageYScale, box);
        }
        // The flag is cleared in the other case, since it may be left over from an earlier sprite.
        if (sprite->collisionKind == SPRITE_COLLISION_PRECISE) {
            instanceFlags |= INSTANCE_FLAG_PRECISE_SHAPE;
        } else {
            instanceFlags &= ~INSTANCE_FLAG_PRECISE_SHAPE;
        }
    }
    // Cleared even if the box proves not finite, so a sprite's bad box reports its error once per
    // change and not on each query.
    instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    bool finite = std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) && std::isfinite(box[3]);
    if (notify) {
        // A non-finite box takes the instance's entry out of the index instead of moving it.
        CollisionTree_UpdateInstance(this, box);
    }
    for (int i = 0; i < 4; ++i) {
        bbox[i] = box[i];
    }
    // The values are stored before this check, so the error message below can print them.
    if (finite) {
        return;
    }
    double top = bbox[BOX_TOP];
    double bottom = bbox[BOX_BOTTOM];
    double left = bbox[BOX_LEFT];
    double right = bbox[BOX_RIGHT];
    if (object != nullptr) {
        VM_Error("Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f bottom %f left "
                 "%f right %f\n",
                 id, objectIndex, object->name != nullptr ? object->name : "", top, bottom, left, right);
    } else {
        VM_Error("Attempting to set Instance id %d with Object Index %d with invalid bound top %f bottom %f left %f "
                 "right %f\n",
                 id, objectIndex, top, bottom, left, right);
    }
}

// Recomputes only when needed: when the box is dirty, or when a skeleton's pose has moved on.
void CInstance::UpdateBoundingBox(bool notify)
{
    // Has to come before the flag test, because creating or dropping the mask's skeleton marks the
    // box dirty.
    GetMaskSkeleton();
    if (HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
        ComputeBoundingBox(notify);
        return;
    }
    // A clean box from a plain sprite is final; only a skeleton can change its outline without a
    // setter being called.
    if (!UsesSkeletonCollision()) {
        return;
    }
    CSkeletonInstance* pose = GetCollisionSkeleton();
    if (pose == nullptr) {
        return;
    }
    bool changed;
    {
        CurrentSkeletonScope current(pose == collisionSkeleton ? nullptr : this);
        // The frame is read without consuming the pending advance, which ComputeBoundingBox still
        // needs if the pose has changed.
        changed = SkeletonInstance_Update(pose, GetCollisionFrame(false), imageXScale, imageYScale, imageAngle,
                                          nullptr, GetCollisionSprite());
    }
    if (changed) {
        ComputeBoundingBox(notify);
    }
}

// Brings collisionSkeleton in line with the mask: one is held only while the mask is a skeleton
// collision sprite with data. Both a drop and a creation mark the box dirty.
CSkeletonInstance* CInstance::GetMaskSkeleton()
{
    CSprite* mask = maskIndex >= 0 ? Sprite_Get(maskIndex) : nullptr;
    bool wanted = mask != nullptr && mask->collisionKind == SPRITE_COLLISION_SKELETON && mask->skeleton != nullptr;
    // A skeleton made from other data than the present mask's is replaced, which covers a changed
    // mask index.
    if (collisionSkeleton != nullptr && (!wanted || !SkeletonInstance_IsMadeFrom(collisionSkeleton, mask->skeleton))) {
        SkeletonInstance_Destroy(collisionSkeleton);
        collisionSkeleton = nullptr;
        MarkBoxDirtyAndMoved();
    }
    if (wanted && collisionSkeleton == nullptr) {
        collisionSkeleton = SkeletonInstance_Create(mask->skeleton);
        MarkBoxDirtyAndMoved();
    }
    return collisionSkeleton;
}

CSkeletonInstance* CInstance::GetCollisionSkeleton()
{
    // Once a mask is set it decides alone; the instance's own skeleton is not considered, even if
    // the mask yields none.
    if (maskIndex >= 0) {
        return GetMaskSkeleton();
    }
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite != nullptr && sprite->collisionKind == SPRITE_COLLISION_SKELETON && IsSkeletonValid()) {
        return skeleton;
    }
    return nullptr;
}

// Looks at the mask's collision kind and not at its data, so it can be true while
// GetCollisionSkeleton returns null. Callers have to check for that.
bool CInstance::UsesSkeletonCollision()
{
    if (maskIndex >= 0) {
        CSprite* mask = Sprite_Get(maskIndex);
        return mask != nullptr && mask->collisionKind == SPRITE_COLLISION_SKELETON;
    }
    CSprite* sprite = Sprite_Get(spriteIndex);
    return sprite != nullptr && sprite->collisionKind == SPRITE_COLLISION_SKELETON && IsSkeletonValid();
}

float CInstance::GetCollisionFrame(bool consumeAdvance)
{
    CSprite* mask = maskIndex >= 0 ? Sprite_Get(maskIndex) : nullptr;
    if (mask != nullptr && mask->collisionKind == SPRITE_COLLISION_SKELETON) {
        // A skeleton used as a mask is always posed at frame 0 and leaves the pending advance
        // alone.
        return 0.0f;
    }
    if (!consumeAdvance) {
        return imageIndex;
    }
    // With image index 3 and an advance of 0.5 the first consuming call gives 3.5 and the next
    // gives 3.
    float frame = imageIndex + skeletonFrameAdvance;
    skeletonFrameAdvance = 0.0f;
    return frame;
}

void CInstance::GetRotatedBox(RotatedBox* box)
{
    CSprite* sprite = GetCollisionSprite();
    float a[2] = {0.0f, 0.0f};
    float b[2] = {0.0f, 0.0f};
    // Without a sprite the four corners coincide at the instance's position.
    if (sprite != nullptr) {
        LocalCorners(sprite, imageXScale, imageYScale, a, b);
    }
    // The angle is negated because y grows downwards. At 90 degrees the local corner (8, 2) lands
    // at (x + 2, y - 8), in agreement with RotatedExtents.
    double theta = -imageAngle * ENGINE_PI / 180.0;
    auto c = static_cast<float>(std::cos(theta));
    auto s = static_cast<float>(std::sin(theta));
    // The corners run around the box, so that neighbours in the arrays share an edge.
    const float localX[4] = {a[0], b[0], b[0], a[0]};
    const float localY[4] = {a[1], a[1], b[1], b[1]};
    for (int i = 0; i < 4; ++i) {
        box->x[i] = x + c * localX[i] - s * localY[i];
        box->y[i] = y + s * localX[i] + c * localY[i];
    }
}
