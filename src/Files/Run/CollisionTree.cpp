// The collision index: three R-trees, the moved and check lists and index membership of instances.
#include "Files/Run/CollisionTree.h"

#include <cmath>
#include <vector>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RunInstances.h"

// Keeps the boxes of instances in search trees, one per collision space, and turns overlaps into
// collision events. A changed instance is put on the moved list, and on the check list if its
// object has collision events; flushing recomputes its box, and CollisionTree_UpdateInstance files
// it anew. Collision_ProcessEvents flushes, searches around each checked instance, records the
// pairs and only then runs their events. The trees and lists live in one shared state, while a
// flag on each instance says whether it has an entry and must agree with the trees. The mode below
// admits instances whose objects are not tracked.
bool g_CollisionAllInstancesMode = false;

namespace {

// Flags that skip an instance when the moved list is flushed: destroyed, deactivated, excluded.
constexpr uint32_t kFlushSkipMask = 0x00100003;

// A candidate pair of the collision pass, recorded in search order.
struct CollisionPair {
    CInstance* first;
    CInstance* second;
};

// Owns the trees, which are made on demand and may be null. The two lists link nodes that sit
// inside the instances, so an instance must be unlinked before it goes away.
struct CollisionTreeState {
    CInstanceTree* trees[COLLISION_TREE_COUNT] = {};
    InstanceNodeList moved;
    InstanceNodeList check;
    // Number of the current pass. An instance carrying the same number has already done its search
    // in this pass.
    uint32_t passStamp = 0;
    bool managedKeptOut = false;
    // The pass's pairs and the instances kept on the check list for their animated masks; both
    // keep their storage from pass to pass.
    std::vector<CollisionPair> pairs;
    std::vector<CInstance*> keptAside;
    int32_t hits = 0;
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
    // fmin and fmax pass over a NaN when the other operand is a number, so a box with one NaN edge
    // still gives a usable rectangle for a removal.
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
    // The quick attempt works while bbox still holds the box the entry was filed under. RemoveRect
    // answers false once the entry is out, so each later and broader attempt runs only if the one
    // before found nothing.
    Rect rect = BoxRect(instance->bbox);
    CInstanceTree::Node** root = tree->GetRootSlot();
    if (!tree->RemoveRect(&rect, instance, root)) {
        return;
    }
    // An empty root has no cover to compute.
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
    // Taken by reference so that the slot itself becomes null; CollisionTree_Get then makes a new
    // tree when one is next needed.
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

// Does not return null. The index must name a real tree, so COLLISION_TREE_ANY has to be handled
// before this call.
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
    // Null stands for the script's current self; when that is not an instance, space 0 is used.
    if (instance == nullptr) {
        KVObjectBase* self = Script_CurrentSelf();
        if (self == nullptr || self->kind != OBJECT_KIND_INSTANCE) {
            return 0;
        }
        instance = static_cast<const CInstance*>(self);
    }
    // Space 2 wins when both space flags are set.
    if (instance->HasFlag(INSTANCE_FLAG_COLLISION_SPACE_2)) {
        return 2;
    }
    return instance->HasFlag(INSTANCE_FLAG_COLLISION_SPACE_1) ? 1 : 0;
}

bool CollisionTree_InTree(const CInstance* instance, int32_t treeIndex)
{
    return treeIndex == COLLISION_TREE_ANY || CollisionTree_IndexOf(instance) == treeIndex;
}

// The box is not computed here, so several changes before the next flush can share one
// recomputation. Solid or merely tracked instances go on the moved list alone, because
// CollisionTree_QueueCheck asks for collision events.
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
    // A gone or deactivated instance is not entered anew, but one that still has an entry goes on,
    // so that the entry follows its box.
    if ((!inTree && instance->HasFlag(INSTANCE_FLAGS_GONE | INSTANCE_FLAG_DEACTIVATED)) || instance->object == nullptr) {
        return;
    }
    CInstanceTree* tree = CollisionTree_Get(CollisionTree_IndexOf(instance));
    // A search is walking this tree, and removing or inserting now would change nodes under it.
    if (tree->m_inQuery || !DefinitionHas(instance, OBJECT_FLAG_INDEXABLE)) {
        return;
    }
    // The same admission rule as in CollisionTree_MarkMoved, widened by the mode that indexes all
    // objects.
    if (!g_CollisionAllInstancesMode &&
        !DefinitionHas(instance, OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED) &&
        !instance->HasFlag(INSTANCE_FLAG_SOLID)) {
        return;
    }
    if (State().managedKeptOut && instance->HasFlag(INSTANCE_FLAG_MANAGED)) {
        return;
    }
    if (inTree) {
        // The old entry goes first and the flag with it, so that the early return for a box that
        // is not finite leaves flag and tree in agreement.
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
    // Done even for an instance without an entry; otherwise the lists would keep pointing into it
    // after its removal.
    instance->listNodes[INSTANCE_NODE_MOVED].Unlink();
    instance->listNodes[INSTANCE_NODE_CHECK].Unlink();
}

void CollisionTree_FlushMoved()
{
    InstanceNodeList& list = State().moved;
    while (!list.IsEmpty()) {
        CInstance* instance = list.Front();
        // Unlinked before the box is computed, so that skipped instances leave the list too and
        // the loop moves forward.
        instance->listNodes[INSTANCE_NODE_MOVED].Unlink();
        if ((instance->instanceFlags & kFlushSkipMask) == 0) {
            instance->ComputeBoundingBox(true);
        }
    }
}

// Leaves INSTANCE_FLAG_IN_COLLISION_TREE alone: the caller has to set it, as FillInstance does.
void CollisionTree_InsertInstance(CInstanceTree* tree, const float* min, const float* max, CInstance* instance)
{
    tree->Insert(min[0], min[1], max[0], max[1], instance);
}

void CollisionTree_Rebuild(bool clearTrackedFlags)
{
    RecreateTrees();
    if (clearTrackedFlags) {
        // Objects without collision events then count as not indexed, and the next query that
        // names one fills it again.
        Object_ForEach([](CObject* definition) { definition->flags &= ~OBJECT_FLAG_COLLISION_TRACKED; });
    }
    if (Run_CurrentRoom == nullptr) {
        return;
    }
    const uint32_t keepOut = CollisionTree_GetKeepOutMask();
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->next;
        // The new trees are empty. With the flag still set, the update would first look for an
        // entry that no longer exists.
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
        instance->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        CollisionTree_MarkMoved(instance);
        // The box is computed at once for instances that may be indexed; the others are only
        // marked dirty.
        if ((instance->instanceFlags & keepOut) == 0 && DefinitionHas(instance, OBJECT_FLAG_INDEXABLE)) {
            instance->ComputeBoundingBox(true);
        }
        instance = next;
    }
    for (CInstance* instance = Run_CurrentRoom->inactiveInstances.first; instance != nullptr; instance = instance->next) {
        // Deactivated instances get no new entry, but their flag must not claim one in the
        // discarded trees.
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    }
}

// Unlike CollisionTree_Rebuild this visits no instance or object, so their flags stay as they are.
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

// Changes only the rule for later updates, fills and queries; entries already in the trees are not
// touched by this call.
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

// ---------------------------------------------------------------------------------------------
// The collision pass

namespace {

// Frames from which a collision mask counts as animated: its instance is checked every pass.
constexpr int32_t kAnimatedMaskFrames = 2;

struct CollectContext {
    CInstance* instance;
    uint32_t stamp;
};

bool DefinitionCollidesWith(const CInstance* self, const CInstance* other)
{
    // One direction only, so callers ask both ways: an event on either side is enough for a pair.
    return self->object != nullptr && self->object->HasEvent(EVENT_COLLISION, other->objectIndex);
}

// The search callback: records (I, O) once per pass when either definition has a collision event
// with the other's object. Never stops the search.
bool Collision_CollectPair(CInstance* other, void* context)
{
    auto* collect = static_cast<CollectContext*>(context);
    CInstance* self = collect->instance;
    // If A and B are both checked and A is searched first, (A, B) is recorded and A is stamped.
    // B's search then finds A with the current stamp and skips it, so the pair is not recorded a
    // second time as (B, A).
    if (other != self && static_cast<uint32_t>(other->collisionPassStamp) != collect->stamp &&
        (DefinitionCollidesWith(self, other) || DefinitionCollidesWith(other, self))) {
        State().pairs.push_back(CollisionPair{self, other});
    }
    return true;
}

void QueryCheckedInstance(CInstance* instance)
{
    CollectContext context{instance, State().passStamp};
    Rect rect = BoxRect(instance->bbox);
    // Only the instance's own space is searched, so instances in different spaces form no pair
    // here.
    CInstanceTree* tree = CollisionTree_Get(CollisionTree_IndexOf(instance));
    // Keeps box updates from changing the tree while it is walked.
    tree->m_inQuery = true;
    CInstanceTree::SearchNode(tree->GetRoot(), &rect, &State().hits, Collision_CollectPair, &context);
    tree->m_inQuery = false;
}

// Such a mask can begin to overlap without any move, so waiting for the instance to be marked as
// moved would miss it. A single frame cannot change, and without the precise shape flag the frames
// are not considered.
bool HasAnimatedMask(const CInstance* instance)
{
    if (!instance->HasFlag(INSTANCE_FLAG_PRECISE_SHAPE)) {
        return false;
    }
    int32_t sprite = instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex;
    return Sprite_GetFrameCount(sprite) >= kAnimatedMaskFrames;
}

void ReturnToPrevious(CInstance* instance)
{
    instance->SetPosition(instance->xprevious, instance->yprevious);
    // The path position goes back as well, so that a later AdvancePath continues from the restored
    // place.
    if (instance->pathState != nullptr && instance->GetPathIndex() >= 0) {
        instance->SetPathPosition(instance->GetPathPositionPrevious());
    }
}

void MoveOn(CInstance* instance)
{
    instance->AdvancePath();
    // Position and speed are read after AdvancePath, so whatever it changes is part of this move.
    instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
}

// Steps d to f of a colliding pair: solid push-back, both events, and with whole-pixel collisions
// the re-move of solid pairs.
void ResolveCollision(CInstance* a, CInstance* b)
{
    // Read once before the events, which may change the flag, so that the push-back and the second
    // move below go by the same answer.
    const bool solid = a->HasFlag(INSTANCE_FLAG_SOLID) || b->HasFlag(INSTANCE_FLAG_SOLID);
    if (solid) {
        ReturnToPrevious(a);
        ReturnToPrevious(b);
    }
    PerformEventGuarded(a, b, EVENT_COLLISION, b->objectIndex);
    // a->objectIndex is read after the first event, so if that event changed it, the new index is
    // used here.
    PerformEventGuarded(b, a, EVENT_COLLISION, a->objectIndex);
    if (g_bIntegerCollision && solid) {
        MoveOn(a);
        MoveOn(b);
        // With xprevious 6 and hspeed 4, a is put back to 6 and, if the event left the speed
        // alone, moved to 10 again. If that still overlaps b, both return; if the event set the
        // speed to 0, a simply stays at 6.
        if (a->CollisionInstance(b, true)) {
            ReturnToPrevious(a);
            ReturnToPrevious(b);
        }
    }
}

// One recorded pair. An instance that an earlier pair's event destroyed or deactivated gets no
// events (nor does its partner).
void Collision_HandlePair(const CollisionPair& pair)
{
    CInstance* a = pair.first;
    CInstance* b = pair.second;
    // The search compared only boxes, and events of earlier pairs may have moved either instance
    // since, so the real shapes are tested now.
    if (!a->CollisionInstance(b, true)) {
        return;
    }
    constexpr uint32_t kGone = INSTANCE_FLAGS_GONE | INSTANCE_FLAG_DEACTIVATED;
    if (a->HasFlag(kGone) || b->HasFlag(kGone)) {
        return;
    }
    // The check list was emptied before the events began, so this queues b for the next pass.
    CollisionTree_QueueCheck(b);
    ResolveCollision(a, b);
}

bool IsLive(const CInstance* instance)
{
    return !instance->HasFlag(INSTANCE_FLAGS_GONE | INSTANCE_FLAG_DEACTIVATED);
}

// Managed instances stay out of the trees: their pairs come from the collision-pair set.
void ProcessManagedPairs()
{
    for (uint64_t key : ObjectLists_GetCollisionPairs()) {
        // The key packs two object indexes: 0x0000000700000003 gives low 3 and high 7.
        CObject* low = Object_Find(static_cast<int32_t>(static_cast<uint32_t>(key)));
        CObject* high = Object_Find(static_cast<int32_t>(key >> 32));
        // Pairs of two unmanaged objects are left to the tree search; handling them here as well
        // would run their events twice.
        if (low == nullptr || high == nullptr ||
            ((low->flags | high->flags) & OBJECT_FLAG_MANAGED) == 0) {
            continue;
        }
        for (CObjectInstanceNode* an = low->ownInstances.first; an != nullptr; an = an->next) {
            for (CObjectInstanceNode* bn = high->ownInstances.first; bn != nullptr; bn = bn->next) {
                CInstance* a = an->instance;
                CInstance* b = bn->instance;
                // Tested anew for every pair, because the events of the pair before may have
                // destroyed or deactivated either instance.
                if (IsLive(a) && IsLive(b) && a->CollisionInstance(b, true)) {
                    ResolveCollision(a, b);
                }
            }
        }
    }
}

}  // namespace

void Collision_ProcessEvents()
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_HANDLE_COLLISION);
    CollisionTreeState& state = State();
    // Cleared at the start and not at the end, so that Collision_GetLastPairCount can still read
    // the pairs after the pass.
    state.pairs.clear();
    state.keptAside.clear();
    // Brings boxes and trees up to date; the searches below read both.
    CollisionTree_FlushMoved();

    InstanceListNode* head = &state.check.head;
    for (InstanceListNode* node = head->next; node != head;) {
        InstanceListNode* next = node->next;
        CInstance* instance = node->owner;
        if (instance->HasFlag(INSTANCE_FLAGS_GONE | INSTANCE_FLAG_DEACTIVATED)) {
            node->Unlink();
            node = next;
            continue;
        }
        QueryCheckedInstance(instance);
        node->Unlink();
        if (HasAnimatedMask(instance)) {
            // Held apart because the check list is cleared after the walk, and put back only then.
            state.keptAside.push_back(instance);
        }
        // Stamped after its own search, so that later searches in this pass skip it as a partner.
        instance->collisionPassStamp = static_cast<int32_t>(state.passStamp);
        node = next;
    }

    // Makes the stamps just given out of date, so the next pass starts with no instance counted as
    // searched.
    ++state.passStamp;
    state.hits = 0;
    state.check.Clear();
    for (CInstance* instance : state.keptAside) {
        state.check.PushFront(&instance->listNodes[INSTANCE_NODE_CHECK]);
    }
    // Events may add pairs' partners to the check list and create or destroy instances; the pair
    // list itself is only read here.
    for (size_t i = 0; i < state.pairs.size(); ++i) {
        Collision_HandlePair(state.pairs[i]);
    }
    if (state.managedKeptOut) {
        ProcessManagedPairs();
    }
}

// Counts the recorded candidates, whose boxes overlapped, whether or not their shapes met. Managed
// pairs are not included.
int32_t Collision_GetLastPairCount()
{
    return static_cast<int32_t>(State().pairs.size());
}
