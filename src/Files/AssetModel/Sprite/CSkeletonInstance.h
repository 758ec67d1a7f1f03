// CSkeletonInstance: the skeletal-animation state of one instance: pose, tracks and collision shapes.
#pragma once

#include <cstdint>

class CInstance;
class CSkeletonSprite;
class CSprite;

class CSkeletonInstance {
public:
    // Made from a skeleton sprite's data, or copied from another state.
    explicit CSkeletonInstance(CSkeletonSprite* data);
    CSkeletonInstance(const CSkeletonInstance& other);
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
    virtual ~CSkeletonInstance();

    // The skeleton data the state was made from.
    CSkeletonSprite* GetData() const { return m_data; }

    // Sets the default animation on track 0, looping.
    void SetAnimation();
    // Length in frames of the current animation of the track (0 without an animation).
    float GetAnimationFrameCount(CSprite* sprite, int32_t track) const;
    // Scales the current animation time (used when a frame count changes under image_index).
    void ScaleAnimationTime(float factor);

    // Poses the skeleton for collision; true when the pose changed.
    bool UpdatePose(float frame, float xscale, float yscale, float angle, bool flag, CSprite* sprite);
    // Box {left, top, right, bottom} of the posed collision attachments in room space; false when
    // the skeleton has none.
    bool ComputeBoundingBox(float* box, float frame, float x, float y, float xscale, float yscale, float angle);

    // Tests of the posed skeleton's collision attachments against a shape.
    bool CollisionPoint(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollisionRectangle(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                            float x2, float y2);
    bool CollisionEllipse(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                          float x2, float y2);
    bool CollisionLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                       float x2, float y2);
    bool CollisionSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                           CSkeletonInstance* other, float otherFrame, float otherX, float otherY, float otherXScale,
                           float otherYScale, float otherAngle);
    bool CollisionSprite(float frame, float x, float y, float xscale, float yscale, float angle, CSprite* sprite,
                         const float* spriteBox, int32_t spriteFrame, float spriteX, float spriteY,
                         float spriteXScale, float spriteYScale, float spriteAngle);

private:
    CSkeletonSprite* m_data;
};

// The instance on whose behalf skeletons are being updated or drawn; null when none.
extern CInstance* g_CurrentSkeletonInstance;
