// The collision index: three R-trees, the moved and check lists and index membership of instances.
#include "Files/Run/CollisionTree.h"

#include <cmath>

#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

bool g_CollisionAllInstancesMode = false;

namespace {

// Flags that skip an instance when the moved list is flushed: destroyed, deactivated, excluded.
constexpr uint32_t kFlushSkipMask = 0x00100003;

struct CollisionTreeState {
    CInstanceTree* trees[COLLISION_TREE_COUNT] = {};
    InstanceNodeList moved;
    InstanceNodeList check;
    uint32_t passStamp = 0;
    bool managedKeptOut = false;
};

CollisionTreeState& State()
{
    static CollisionTreeState state;
    return state;
}

bool DefinitionHas(const CInstance* instance, uint32_t flags)
{
    return instance->object != nullptr && (instance->object->flags & flags) != 0;
}

using Rect = CInstanceTree::Rect;

// The box with min and max taken per axis.
Rect BoxRect(const float* box)
{
    return Rect{{std::fmin(box[BOX_LEFT], box[BOX_RIGHT]), std::fmin(box[BOX_TOP], box[BOX_BOTTOM])},
                {std::fmax(box[BOX_LEFT], box[BOX_RIGHT]), std::fmax(box[BOX_TOP], box[BOX_BOTTOM])}};
}

bool IsFiniteBox(const float* box)
{
    return std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) && std::isfinite(box[3]);
}

// Takes the instance's entry out of its tree: under its stored box, then under the root's cover,
// then by data alone, so that no entry outlives its instance whatever its box became.
void RemoveEntry(CInstanceTree* tree, CInstance* instance)
{
    Rect rect = BoxRect(instance->bbox);
    CInstanceTree::Node** root = tree->GetRootSlot();
    if (!tree->RemoveRect(&rect, instance, root)) {
        return;
    }
    if ((*root)->count > 0) {
        Rect cover = CInstanceTree::NodeCover(*root);
        if (!tree->RemoveRect(&cover, instance, root)) {
            return;
        }
    }
    tree->RemoveData(instance, root);
}

void DeleteTrees()
{
    for (CInstanceTree*& tree : State().trees) {
        delete tree;
        tree = nullptr;
    }
}

void RecreateTrees()
{
    DeleteTrees();
    for (CInstanceTree*& tree : State().trees) {
        tree = new CInstanceTree(COLLISION_TREE_NODES_PER_BLOCK);
    }
}

}  // namespace

CInstanceTree* CollisionTree_Get(int32_t treeIndex)
{
    CInstanceTree*& tree = State().trees[treeIndex];
    if (tree == nullptr) {
        tree = new CInstanceTree(COLLISION_TREE_NODES_PER_BLOCK);
    }
    return tree;
}

int32_t CollisionTree_IndexOf(const CInstance* instance)
{
    if (instance == nullptr) {
        KVObjectBase* self = Script_CurrentSelf();
        if (self == nullptr || self->kind != OBJECT_KIND_INSTANCE) {
            return 0;
        }
        instance = static_cast<const CInstance*>(self);
    }
    if (instance->HasFlag(INSTANCE_FLAG_COLLISION_SPACE_2)) {
        return 2;
    }
    return instance->HasFlag(INSTANCE_FLAG_COLLISION_SPACE_1) ? 1 : 0;
}

bool CollisionTree_InTree(const CInstance* instance, int32_t treeIndex)
{
    return treeIndex == COLLISION_TREE_ANY || CollisionTree_IndexOf(instance) == treeIndex;
}

void CollisionTree_MarkMoved(CInstance* instance)
{
    if (DefinitionHas(instance, OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED) ||
        instance->HasFlag(INSTANCE_FLAG_SOLID)) {
        State().moved.PushFront(&instance->listNodes[INSTANCE_NODE_MOVED]);
        CollisionTree_QueueCheck(instance);
    }
}

void CollisionTree_QueueCheck(CInstance* instance)
{
    if (DefinitionHas(instance, OBJECT_FLAG_COLLISION_EVENTS)) {
        State().check.PushFront(&instance->listNodes[INSTANCE_NODE_CHECK]);
    }
}

void CollisionTree_RefreshAndQueue(CInstance* instance)
{
    instance->ComputeBoundingBox(true);
    CollisionTree_QueueCheck(instance);
}

void CollisionTree_UpdateInstance(CInstance* instance, const float* newBox)
{
    const bool inTree = instance->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE);
    if ((!inTree && instance->HasFlag(INSTANCE_FLAGS_GONE | INSTANCE_FLAG_DEACTIVATED)) || instance->object == nullptr) {
        return;
    }
    CInstanceTree* tree = CollisionTree_Get(CollisionTree_IndexOf(instance));
    if (tree->m_inQuery || !DefinitionHas(instance, OBJECT_FLAG_INDEXABLE)) {
        return;
    }
    if (!g_CollisionAllInstancesMode &&
        !DefinitionHas(instance, OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED) &&
        !instance->HasFlag(INSTANCE_FLAG_SOLID)) {
        return;
    }
    if (State().managedKeptOut && instance->HasFlag(INSTANCE_FLAG_MANAGED)) {
        return;
    }
    if (inTree) {
        RemoveEntry(tree, instance);
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    }
    // A NaN or infinite box could never be found again by the overlap tests: it stays out.
    if (!IsFiniteBox(newBox)) {
        return;
    }
    Rect rect = BoxRect(newBox);
    tree->Insert(rect.min[0], rect.min[1], rect.max[0], rect.max[1], instance);
    instance->instanceFlags |= INSTANCE_FLAG_IN_COLLISION_TREE;
}

void CollisionTree_RemoveInstance(CInstance* instance)
{
    if (instance->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE)) {
        // Discarded trees (a large reap) hold nothing to remove.
        CInstanceTree* tree = State().trees[CollisionTree_IndexOf(instance)];
        if (tree != nullptr) {
            RemoveEntry(tree, instance);
        }
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    }
    instance->listNodes[INSTANCE_NODE_MOVED].Unlink();
    instance->listNodes[INSTANCE_NODE_CHECK].Unlink();
}

void CollisionTree_FlushMoved()
{
    InstanceNodeList& list = State().moved;
    while (!list.IsEmpty()) {
        CInstance* instance = list.Front();
        instance->listNodes[INSTANCE_NODE_MOVED].Unlink();
        if ((instance->instanceFlags & kFlushSkipMask) == 0) {
            instance->ComputeBoundingBox(true);
        }
    }
}

void CollisionTree_InsertInstance(CInstanceTree* tree, const float* min, const float* max, CInstance* instance)
{
    tree->Insert(min[0], min[1], max[0], max[1], instance);
}

void CollisionTree_Rebuild(bool clearTrackedFlags)
{
    RecreateTrees();
    if (clearTrackedFlags) {
        Object_ForEach([](CObject* definition) { definition->flags &= ~OBJECT_FLAG_COLLISION_TRACKED; });
    }
    if (Run_CurrentRoom == nullptr) {
        return;
    }
    const uint32_t keepOut = CollisionTree_GetKeepOutMask();
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
        instance->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        CollisionTree_MarkMoved(instance);
        if ((instance->instanceFlags & keepOut) == 0 && DefinitionHas(instance, OBJECT_FLAG_INDEXABLE)) {
            instance->ComputeBoundingBox(true);
        }
        instance = next;
    }
    for (CInstance* instance = Run_CurrentRoom->inactiveInstances.first; instance != nullptr; instance = instance->next) {
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    }
}

void CollisionTree_Reset()
{
    RecreateTrees();
    State().moved.Clear();
    State().check.Clear();
}

void CollisionTree_FreeAll()
{
    DeleteTrees();
}

bool CollisionTree_IsQueryAborted()
{
    return false;
}

void CollisionTree_SetManagedKeptOut(bool keptOut)
{
    State().managedKeptOut = keptOut;
}

bool CollisionTree_GetManagedKeptOut()
{
    return State().managedKeptOut;
}

uint32_t CollisionTree_GetKeepOutMask()
{
    return COLLISION_KEEP_OUT_MASK | (State().managedKeptOut ? INSTANCE_FLAG_MANAGED : 0u);
}

InstanceNodeList* CollisionTree_GetMovedList()
{
    return &State().moved;
}

InstanceNodeList* CollisionTree_GetCheckList()
{
    return &State().check;
}

uint32_t CollisionTree_GetPassStamp()
{
    return State().passStamp;
}

void CollisionTree_ResetState()
{
    DeleteTrees();
    State().moved.Clear();
    State().check.Clear();
    State().passStamp = 0;
    State().managedKeptOut = false;
    g_CollisionAllInstancesMode = false;
}

// The pass itself comes with the collision events; until then no pair is looked for.
void Collision_ProcessEvents() {}
