// SkeletonInstanceService: how instances and sprites below the animation code make, pose and test skeleton instances.
#pragma once

#include <cstdint>

class CInstance;
class CSkeletonInstance;
class CSkeletonSprite;
class CSprite;

// The animation code's operations on skeleton instances, which the code below it holds as opaque
// pointers. Installed by the animation code with its first skeleton record (no skeleton instance can
// exist before one); until then every answer is "nothing".
struct SkeletonInstanceService {
    CSkeletonInstance* (*create)(CSkeletonSprite* data);
    CSkeletonInstance* (*copy)(const CSkeletonInstance* source);
    void (*destroy)(CSkeletonInstance* skeleton);
    const CSkeletonSprite* (*getData)(const CSkeletonInstance* skeleton);
    float (*getFrameCount)(CSkeletonInstance* skeleton, CSprite* sprite, int32_t track);
    float (*getDataFrameCount)(const CSkeletonSprite* data, CSprite* sprite);
    void (*scaleTime)(CSkeletonInstance* skeleton, float factor);
    bool (*update)(CSkeletonInstance* skeleton, float frame, float xscale, float yscale, float angle,
                   CInstance* instance, CSprite* sprite);
    bool (*computeBoundingBox)(CSkeletonInstance* skeleton, float* box, float frame, float x, float y, float xscale,
                               float yscale, float angle);
    // shape: 0 point (x1, y1), 1 rectangle, 2 ellipse, 3 line (x1, y1, x2, y2).
    bool (*collideShape)(CSkeletonInstance* skeleton, int32_t shape, float frame, float x, float y, float xscale,
                         float yscale, float angle, float x1, float y1, float x2, float y2);
    bool (*collideSkeleton)(CSkeletonInstance* skeleton, float frame, float x, float y, float xscale, float yscale,
                            float angle, CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                            float otherXScale, float otherYScale, float otherAngle);
    bool (*collideSprite)(CSkeletonInstance* skeleton, float frame, float x, float y, float xscale, float yscale,
                          float angle, CSprite* sprite, const float* spriteBox, int32_t spriteFrame, float spriteX,
                          float spriteY, float spriteXScale, float spriteYScale, float spriteAngle);
};

// The shapes of SkeletonInstance_CollideShape.
constexpr int32_t SKELETON_SHAPE_POINT = 0;
constexpr int32_t SKELETON_SHAPE_RECTANGLE = 1;
constexpr int32_t SKELETON_SHAPE_ELLIPSE = 2;
constexpr int32_t SKELETON_SHAPE_LINE = 3;

// Returns the service it replaces.
const SkeletonInstanceService* SkeletonInstance_SetService(const SkeletonInstanceService* service);

// A new skeleton instance of the record, on its first animation; null without a service or record.
CSkeletonInstance* SkeletonInstance_Create(CSkeletonSprite* data);
CSkeletonInstance* SkeletonInstance_Copy(const CSkeletonInstance* source);
// Lets it go: freed at once, or when the update or draw it is inside of returns.
void SkeletonInstance_Destroy(CSkeletonInstance* skeleton);
// True when the skeleton instance was made from exactly this record.
bool SkeletonInstance_IsMadeFrom(const CSkeletonInstance* skeleton, const CSkeletonSprite* data);
// Length in frames of the track's animation (0 without one).
float SkeletonInstance_GetFrameCount(CSkeletonInstance* skeleton, CSprite* sprite, int32_t track);
// Length in frames of the record's first animation, read from the data (0 without one).
float SkeletonSprite_GetFrameCount(const CSkeletonSprite* data, CSprite* sprite);
void SkeletonInstance_ScaleTime(CSkeletonInstance* skeleton, float factor);
// Poses the skeleton at the frame; true when the animation ran. With an instance, its event other 58
// is performed.
bool SkeletonInstance_Update(CSkeletonInstance* skeleton, float frame, float xscale, float yscale, float angle,
                             CInstance* instance, CSprite* sprite);
bool SkeletonInstance_ComputeBoundingBox(CSkeletonInstance* skeleton, float* box, float frame, float x, float y,
                                         float xscale, float yscale, float angle);
bool SkeletonInstance_CollideShape(CSkeletonInstance* skeleton, int32_t shape, float frame, float x, float y,
                                   float xscale, float yscale, float angle, float x1, float y1, float x2, float y2);
bool SkeletonInstance_CollideSkeleton(CSkeletonInstance* skeleton, float frame, float x, float y, float xscale,
                                      float yscale, float angle, CSkeletonInstance* other, float otherFrame,
                                      float otherX, float otherY, float otherXScale, float otherYScale,
                                      float otherAngle);
bool SkeletonInstance_CollideSprite(CSkeletonInstance* skeleton, float frame, float x, float y, float xscale,
                                    float yscale, float angle, CSprite* sprite, const float* spriteBox,
                                    int32_t spriteFrame, float spriteX, float spriteY, float spriteXScale,
                                    float spriteYScale, float spriteAngle);

// The instance on whose behalf skeletons are being updated or drawn; null when none.
extern CInstance* g_CurrentSkeletonInstance;
