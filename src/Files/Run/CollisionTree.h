// The collision index: three R-trees of instance boxes, the moved and check lists, and the collision pass.
#pragma once

#include <cstdint>

#include "Files/Run/RTree.h"

class CInstance;
struct InstanceNodeList;

// Instance flags that keep an instance out of the index: destroyed, deactivated, in the index
// already, excluded.
constexpr uint32_t COLLISION_KEEP_OUT_MASK = 0x00108003;
// Collision spaces: tree 2 for flag bit 26, tree 1 for bit 25, else tree 0.
constexpr int32_t COLLISION_TREE_COUNT = 3;
// CollisionTree_InTree's index for "any tree".
constexpr int32_t COLLISION_TREE_ANY = 3;
// Nodes per pool block of every tree: one block holds a room of a few thousand instances.
constexpr int32_t COLLISION_TREE_NODES_PER_BLOCK = 1024;

// Set by a collision query against all instances: every instance then enters the index.
extern bool g_CollisionAllInstancesMode;

// The tree of a collision space (0..2), created when absent.
CInstanceTree* CollisionTree_Get(int32_t treeIndex);
// The space of the instance by its flags; without an instance, that of the running script's self
// (0 when none).
int32_t CollisionTree_IndexOf(const CInstance* instance);
// Index COLLISION_TREE_ANY matches every instance.
bool CollisionTree_InTree(const CInstance* instance, int32_t treeIndex);

// The instance's position, image or shape changed: it goes to the head of the moved list (when its
// definition takes part in collisions or it is solid) and is queued for checking.
void CollisionTree_MarkMoved(CInstance* instance);
// Queues the instance for the next collision pass when its definition has collision events.
void CollisionTree_QueueCheck(CInstance* instance);
// Recomputes the box (which updates the index entry) and queues the instance; for new instances.
void CollisionTree_RefreshAndQueue(CInstance* instance);
// The instance's box is about to become newBox {left, top, right, bottom}: its index entry follows.
void CollisionTree_UpdateInstance(CInstance* instance, const float* newBox);
// The instance leaves the index and both lists.
void CollisionTree_RemoveInstance(CInstance* instance);
// Recomputes the box of every listed instance that is not destroyed or inactive, then empties the list.
void CollisionTree_FlushMoved();
// Enters the instance under the rectangle at leaf level.
void CollisionTree_InsertInstance(CInstanceTree* tree, const float* min, const float* max, CInstance* instance);
// New empty trees, optionally clearing the collision-tracked bit of every definition, then every
// active instance of the current room re-enters the index.
void CollisionTree_Rebuild(bool clearTrackedFlags);
// New empty trees and empty lists (room end, game end).
void CollisionTree_Reset();
// Deletes the trees.
void CollisionTree_FreeAll();
// The collision queries' stop predicate: searches always run to their end.
bool CollisionTree_IsQueryAborted();

// Rollback games keep managed instances out of the index while this is set (the keep-out mask then
// also holds the managed bit).
void CollisionTree_SetManagedKeptOut(bool keptOut);
bool CollisionTree_GetManagedKeptOut();
uint32_t CollisionTree_GetKeepOutMask();

// The collision pass of a frame: moved instances update their entries, checked ones query their
// tree, and each pair found touching gets both collision events.
void Collision_ProcessEvents();
// Candidate pairs the last pass recorded (statistics).
int32_t Collision_GetLastPairCount();

InstanceNodeList* CollisionTree_GetMovedList();
InstanceNodeList* CollisionTree_GetCheckList();

// The stamp of the current collision pass (incremented at the end of every pass).
uint32_t CollisionTree_GetPassStamp();
// Tests: empty trees and lists, stamp 0, every mode off.
void CollisionTree_ResetState();
