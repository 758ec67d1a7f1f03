// CollisionTrialMove: the probe move of place tests and its guaranteed return.
#include "Files/Run/CollisionTrialMove.h"

#include "Files/Code/Script.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Support/Support_Assert.h"

namespace {

// The box flags the probe position changes: whether the box is stale and whether it has a precise shape.
constexpr uint32_t kBoxFlags = INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_PRECISE_SHAPE;

}  // namespace

CollisionTrialMove::CollisionTrialMove(CInstance* instance) : m_instance(instance)
{
    SUPPORT_ASSERT(instance != nullptr);
    instance->UpdateBoundingBox(true);
    m_x = instance->x;
    m_y = instance->y;
    for (int i = 0; i < 4; ++i) {
        m_box[i] = instance->bbox[i];
    }
    m_boxFlags = instance->instanceFlags & kBoxFlags;
}

CollisionTrialMove::~CollisionTrialMove()
{
    Restore();
}

void CollisionTrialMove::MoveTo(float x, float y)
{
    m_moved = true;
    m_instance->SetPosition(x, y);
    m_instance->UpdateBoundingBox(true);
}

void CollisionTrialMove::Restore()
{
    if (!m_moved) {
        return;
    }
    m_moved = false;
    m_instance->SetPosition(m_x, m_y);
    // The index entry follows the box back (it may have left the index for a box that was not finite).
    CollisionTree_UpdateInstance(m_instance, m_box);
    for (int i = 0; i < 4; ++i) {
        m_instance->bbox[i] = m_box[i];
    }
    m_instance->instanceFlags = (m_instance->instanceFlags & ~kBoxFlags) | m_boxFlags;
}
