// Skeleton instances: without loaded skeleton data a state has no pose, no animation and no collision shape.
#include "Files/AssetModel/Sprite/CSkeletonInstance.h"

// Gives every skeleton query the answer of a state with nothing posed: the pose never changes, the
// frame count is 0 and each box or collision test is false. Callers can therefore run their usual
// skeleton path and simply find no hit. The only thing a state holds is the pointer to its
// skeleton data, which the tests do not read.
CInstance* g_CurrentSkeletonInstance = nullptr;

CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* data) : m_data(data) {}

// The copy points to the same skeleton data as the original. Neither deletes it, so the data has
// to outlive both.
CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance& other) : m_data(other.m_data) {}

CSkeletonInstance::~CSkeletonInstance() = default;

void CSkeletonInstance::SetAnimation() {}

float CSkeletonInstance::GetAnimationFrameCount(CSprite* /*sprite*/, int32_t /*track*/) const
{
    return 0.0f;
}

void CSkeletonInstance::ScaleAnimationTime(float /*factor*/) {}

bool CSkeletonInstance::UpdatePose(float, float, float, float, bool, CSprite*)
{
    return false;
}

// box is left unwritten, so a caller may read it only after a true result.
bool CSkeletonInstance::ComputeBoundingBox(float*, float, float, float, float, float, float)
{
    return false;
}

bool CSkeletonInstance::CollisionPoint(float, float, float, float, float, float, float, float)
{
    return false;
}

bool CSkeletonInstance::CollisionRectangle(float, float, float, float, float, float, float, float, float, float)
{
    return false;
}

bool CSkeletonInstance::CollisionEllipse(float, float, float, float, float, float, float, float, float, float)
{
    return false;
}

bool CSkeletonInstance::CollisionLine(float, float, float, float, float, float, float, float, float, float)
{
    return false;
}

bool CSkeletonInstance::CollisionSkeleton(float, float, float, float, float, float, CSkeletonInstance*, float, float,
                                          float, float, float, float)
{
    return false;
}

bool CSkeletonInstance::CollisionSprite(float, float, float, float, float, float, CSprite*, const float*, int32_t,
                                        float, float, float, float, float)
{
    return false;
}
