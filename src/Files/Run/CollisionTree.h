// The collision index's instance bookkeeping: the moved and check lists, index membership and the all-instances mode.
#pragma once

#include <cstdint>

class CInstance;
struct InstanceNodeList;

// Instance flags that keep an instance out of the index: destroyed, deactivated, in the index
// already, excluded.
constexpr uint32_t COLLISION_KEEP_OUT_MASK = 0x00108003;

// Set by a collision query against all instances: every instance then enters the index.
extern bool g_CollisionAllInstancesMode;

// The instance's position, image or shape changed: it goes to the head of the moved list (when its
// definition takes part in collisions or it is solid) and is queued for checking.
void CollisionTree_MarkMoved(CInstance* instance);
// Queues the instance for the next collision pass when its definition has collision events.
void CollisionTree_QueueCheck(CInstance* instance);
// The instance leaves the index and both lists.
void CollisionTree_RemoveInstance(CInstance* instance);
// The instance's box is about to become newBox {left, top, right, bottom}: its index entry follows.
void CollisionTree_UpdateInstance(CInstance* instance, const float* newBox);
// Recomputes the box of every listed instance that is not destroyed or inactive, then empties the list.
void CollisionTree_FlushMoved();

InstanceNodeList* CollisionTree_GetMovedList();
InstanceNodeList* CollisionTree_GetCheckList();
