// FlexNode: creating and freeing nodes, the tree operations, contexts, measure functions and dirty marks.
#include "Flex/FlexNode.h"

#include "Flex/FlexConfig.h"
#include "Flex/FlexLayout.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <new>

namespace {

// Children slots a node gets at its first child; the array doubles from there.
constexpr uint32_t kFirstChildCapacity = 4;

// Nodes on the longest path from this node down to a leaf, the node counted.
uint32_t SubtreeHeight(const YGNode* node)
{
    // A leaf skips the loop and gives 0 + 1 = 1; a node whose tallest child gives 2 gives 3.
    uint32_t tallest = 0;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        uint32_t height = SubtreeHeight(node->children[i]);
        tallest = height > tallest ? height : tallest;
    }
    return tallest + 1;
}

// Climbs the owner chain from node. YGNodeInsertChild needs this because a child placed below
// itself would close a loop, and the walks up the owners would never reach null.
bool IsSelfOrAncestor(const YGNode* candidate, const YGNode* node)
{
    for (const YGNode* walk = node; walk != nullptr; walk = walk->owner) {
        if (walk == candidate) {
            return true;
        }
    }
    return false;
}

// Makes room for one more child, going from 0 slots to 4, then 8, then 16. Pointer and capacity
// change only after the allocation succeeds, so false leaves both fields as they were.
bool GrowChildren(YGNode* node)
{
    if (node->childCount < node->childCapacity) {
        return true;
    }
    uint32_t capacity = node->childCapacity == 0 ? kFirstChildCapacity : node->childCapacity * 2;
    void* grown = MEMORY_REALLOC(node->children, uint64_t{capacity} * sizeof(YGNode*));
    if (grown == nullptr) {
        return false;
    }
    node->children = static_cast<YGNode**>(grown);
    node->childCapacity = capacity;
    return true;
}

// Needs index below childCount. With 5 children and index 1, the 5 - 1 - 1 = 3 later pointers move
// down one slot. The child is not freed, and marking the node dirty is left to the caller.
void DetachAt(YGNode* node, uint32_t index)
{
    // Must come before the move, which overwrites this slot.
    node->children[index]->owner = nullptr;
    std::memmove(node->children + index, node->children + index + 1,
                 (node->childCount - index - 1) * sizeof(YGNode*));
    --node->childCount;
}

}  // namespace

void FlexNode_MarkDirty(YGNode* node)
{
    for (YGNode* walk = node; walk != nullptr; walk = walk->owner) {
        walk->dirty = true;
    }
}

uint32_t FlexNode_Depth(const YGNode* node)
{
    // A root gives 1, its child 2, and a null node 0.
    uint32_t depth = 0;
    for (const YGNode* walk = node; walk != nullptr; walk = walk->owner) {
        ++depth;
    }
    return depth;
}

YGNodeRef YGNodeNewWithConfig(YGConfigRef config)
{
    void* memory = MEMORY_ALLOC(sizeof(YGNode));
    if (memory == nullptr) {
        return nullptr;
    }
    // Placement new runs the member initialisers in the raw memory; YGNodeFree pairs it with an
    // explicit destructor call.
    YGNode* node = new (memory) YGNode();
    node->config = config != nullptr ? config : FlexConfig_Default();
    return node;
}

void YGNodeFree(YGNodeRef node)
{
    if (node == nullptr || FlexLayout_IsRunning()) {
        return;
    }
    if (node->owner != nullptr) {
        // Takes the node out of its owner's array, which would otherwise keep a dangling pointer,
        // and marks the owners dirty.
        YGNodeRemoveChild(node->owner, node);
    }
    // The children are not freed: each becomes a root of its own, still the caller's to free.
    for (uint32_t i = 0; i < node->childCount; ++i) {
        node->children[i]->owner = nullptr;
    }
    MEMORY_FREE(node->children);
    MEMORY_FREE(node->lines);
    node->~YGNode();
    MEMORY_FREE(node);
}

void YGNodeInsertChild(YGNodeRef node, YGNodeRef child, uint32_t index)
{
    if (node == nullptr || child == nullptr || FlexLayout_IsRunning() || child->owner != nullptr ||
        IsSelfOrAncestor(child, node)) {
        return;
    }
    // A node at depth 3 taking a subtree of height 2 makes a path of 5 nodes. Growing comes last,
    // so an insert refused for depth allocates nothing.
    if (FlexNode_Depth(node) + SubtreeHeight(child) > YG_MAX_TREE_DEPTH || !GrowChildren(node)) {
        return;
    }
    // An index past the end appends: with 3 children, 10 becomes 3 and the move below shifts
    // nothing.
    index = index < node->childCount ? index : node->childCount;
    std::memmove(node->children + index + 1, node->children + index, (node->childCount - index) * sizeof(YGNode*));
    node->children[index] = child;
    ++node->childCount;
    child->owner = node;
    FlexNode_MarkDirty(node);
}

void YGNodeRemoveChild(YGNodeRef node, YGNodeRef child)
{
    if (node == nullptr || child == nullptr || child->owner != node || FlexLayout_IsRunning()) {
        return;
    }
    for (uint32_t i = 0; i < node->childCount; ++i) {
        if (node->children[i] == child) {
            DetachAt(node, i);
            FlexNode_MarkDirty(node);
            return;
        }
    }
}

void YGNodeRemoveAllChildren(YGNodeRef node)
{
    if (node == nullptr || node->childCount == 0 || FlexLayout_IsRunning()) {
        return;
    }
    for (uint32_t i = 0; i < node->childCount; ++i) {
        node->children[i]->owner = nullptr;
    }
    // The array and its capacity stay, so later inserts can reuse the slots.
    node->childCount = 0;
    FlexNode_MarkDirty(node);
}

uint32_t YGNodeGetChildCount(YGNodeConstRef node)
{
    return node != nullptr ? node->childCount : 0;
}

YGNodeRef YGNodeGetChild(YGNodeRef node, uint32_t index)
{
    return (node != nullptr && index < node->childCount) ? node->children[index] : nullptr;
}

YGNodeRef YGNodeGetOwner(YGNodeRef node)
{
    return node != nullptr ? node->owner : nullptr;
}

void YGNodeSetContext(YGNodeRef node, void* context)
{
    if (node != nullptr) {
        node->context = context;
    }
}

void* YGNodeGetContext(YGNodeConstRef node)
{
    return node != nullptr ? node->context : nullptr;
}

void YGNodeSetMeasureFunc(YGNodeRef node, YGMeasureFunc measureFunc)
{
    // Setting the same function again leaves the tree's dirty marks alone.
    if (node != nullptr && node->measure != measureFunc) {
        node->measure = measureFunc;
        FlexNode_MarkDirty(node);
    }
}

bool YGNodeHasMeasureFunc(YGNodeConstRef node)
{
    return node != nullptr && node->measure != nullptr;
}

void YGNodeMarkDirty(YGNodeRef node)
{
    if (node != nullptr) {
        FlexNode_MarkDirty(node);
    }
}

bool YGNodeIsDirty(YGNodeConstRef node)
{
    return node != nullptr && node->dirty;
}
