// SkeletonInstanceService: the routes to the animation code's skeleton instances, answering "nothing" until it is there.
#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"

// Forwards each skeleton operation through one installed table of function pointers, so callers
// need no knowledge of the animation code. Apart from the setter, the functions share one pattern:
// test the main pointer and the table, then call the matching entry, or give a neutral answer
// (null, false, 0.0f or no action). Callers can therefore run before a table is installed, but
// cannot tell a skipped call from an entry that gave the same answer. The current-instance pointer
// is separate state that no function here reads or writes.
CInstance* g_CurrentSkeletonInstance = nullptr;

namespace {

// Holds the address only, not a copy, so the table must stay alive for as long as it is installed.
const SkeletonInstanceService* g_Service = nullptr;

}  // namespace

// Passing null uninstalls the table and brings back the neutral answers. Keeping the returned
// pointer lets a caller reinstall the earlier table later.
const SkeletonInstanceService* SkeletonInstance_SetService(const SkeletonInstanceService* service)
{
    const SkeletonInstanceService* previous = g_Service;
    g_Service = service;
    return previous;
}

CSkeletonInstance* SkeletonInstance_Create(CSkeletonSprite* data)
{
    return g_Service != nullptr && data != nullptr ? g_Service->create(data) : nullptr;
}

CSkeletonInstance* SkeletonInstance_Copy(const CSkeletonInstance* source)
{
    return g_Service != nullptr && source != nullptr ? g_Service->copy(source) : nullptr;
}

void SkeletonInstance_Destroy(CSkeletonInstance* skeleton)
{
    // Without a table this does nothing, so a skeleton must be let go while the service that
    // handles it is installed.
    if (skeleton != nullptr && g_Service != nullptr) {
        g_Service->destroy(skeleton);
    }
}

bool SkeletonInstance_IsMadeFrom(const CSkeletonInstance* skeleton, const CSkeletonSprite* data)
{
    // Compares addresses, so a second record with equal contents does not match. A null skeleton
    // gives false even when data is null too.
    return skeleton != nullptr && g_Service != nullptr && g_Service->getData(skeleton) == data;
}

float SkeletonInstance_GetFrameCount(CSkeletonInstance* skeleton, CSprite* sprite, int32_t track)
{
    // Since 0.0f is a possible result, check it before dividing by the length.
    return skeleton != nullptr && g_Service != nullptr ? g_Service->getFrameCount(skeleton, sprite, track) : 0.0f;
}

float SkeletonSprite_GetFrameCount(const CSkeletonSprite* data, CSprite* sprite)
{
    return data != nullptr && g_Service != nullptr ? g_Service->getDataFrameCount(data, sprite) : 0.0f;
}

void SkeletonInstance_ScaleTime(CSkeletonInstance* skeleton, float factor)
{
    if (skeleton != nullptr && g_Service != nullptr) {
        g_Service->scaleTime(skeleton, factor);
    }
}

bool SkeletonInstance_Update(CSkeletonInstance* skeleton, float frame, float xscale, float yscale, float angle,
                             CInstance* instance, CSprite* sprite)
{
    return skeleton != nullptr && g_Service != nullptr &&
           g_Service->update(skeleton, frame, xscale, yscale, angle, instance, sprite);
}

bool SkeletonInstance_ComputeBoundingBox(CSkeletonInstance* skeleton, float* box, float frame, float x, float y,
                                         float xscale, float yscale, float angle)
{
    // If the guard fails, box is left unwritten, so read it only after a true result.
    return skeleton != nullptr && g_Service != nullptr &&
           g_Service->computeBoundingBox(skeleton, box, frame, x, y, xscale, yscale, angle);
}

bool SkeletonInstance_CollideShape(CSkeletonInstance* skeleton, int32_t shape, float frame, float x, float y,
                                   float xscale, float yscale, float angle, float x1, float y1, float x2, float y2)
{
    return skeleton != nullptr && g_Service != nullptr &&
           g_Service->collideShape(skeleton, shape, frame, x, y, xscale, yscale, angle, x1, y1, x2, y2);
}

bool SkeletonInstance_CollideSkeleton(CSkeletonInstance* skeleton, float frame, float x, float y, float xscale,
                                      float yscale, float angle, CSkeletonInstance* other, float otherFrame,
                                      float otherX, float otherY, float otherXScale, float otherYScale,
                                      float otherAngle)
{
    // The guard tests skeleton alone; other is handed to the service as given.
    return skeleton != nullptr && g_Service != nullptr &&
           g_Service->collideSkeleton(skeleton, frame, x, y, xscale, yscale, angle, other, otherFrame, otherX, otherY,
                                      otherXScale, otherYScale, otherAngle);
}

bool SkeletonInstance_CollideSprite(CSkeletonInstance* skeleton, float frame, float x, float y, float xscale,
                                    float yscale, float angle, CSprite* sprite, const float* spriteBox,
                                    int32_t spriteFrame, float spriteX, float spriteY, float spriteXScale,
                                    float spriteYScale, float spriteAngle)
{
    return skeleton != nullptr && g_Service != nullptr &&
           g_Service->collideSprite(skeleton, frame, x, y, xscale, yscale, angle, sprite, spriteBox, spriteFrame,
                                    spriteX, spriteY, spriteXScale, spriteYScale, spriteAngle);
}
