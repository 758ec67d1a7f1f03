// RTree: a pooled R-tree of float rectangles with Guttman's quadratic split, indexing instance boxes.
#pragma once

#include <cstdint>

#include "Platform/MemoryManager.h"

// DATATYPE is what leaves hold; ELEMTYPE the coordinate type; ELEMTYPEREAL the type areas are
// computed in; a node holds at most TMAXNODES and, except the root, at least TMINNODES branches.
template <class DATATYPE, class ELEMTYPE, class ELEMTYPEREAL, int TMAXNODES, int TMINNODES>
class RTree {
    // Keeps both halves of a split fillable: with 6 and 2, the 7 candidates can leave each half
    // with between 2 and 5 branches.
    static_assert(TMINNODES >= 1 && TMINNODES <= TMAXNODES / 2, "minimum fill must allow a split");

public:
    // Declared ahead because a branch points to a node while a node holds an array of branches.
    struct Node;

    // Index 0 is x and index 1 is y. Nothing in the tree swaps reversed corners, so callers pass
    // min no greater than max.
    struct Rect {
        ELEMTYPE min[2];
        ELEMTYPE max[2];
    };

    // The level of the node holding the branch decides whether child or data counts. The rectangle
    // is the box of the data, or the cover of everything below the child.
    struct Branch {
        Rect rect;
        Node* child;  // internal nodes
        DATATYPE data;  // leaves
    };

    // Just the first count branches mean anything, and their order carries no meaning because a
    // removal moves the last one into the gap. Pool memory is not cleared, so the remaining slots
    // hold leftovers.
    struct Node {
        int32_t count;
        int32_t level;  // 0 leaf, higher internal, -1 fresh from the pool
        Branch branches[TMAXNODES];

        bool IsLeaf() const { return level == 0; }
    };

    // Answers false to end a search.
    using Callback = bool (*)(DATATYPE data, void* context);

    explicit RTree(int32_t nodesPerBlock);
    virtual ~RTree();
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Inserts at leaf level.
    void Insert(ELEMTYPE minX, ELEMTYPE minY, ELEMTYPE maxX, ELEMTYPE maxY, const DATATYPE& data);
    // Inserts the branch at the level (0 for data, higher for subtrees); true when the root split.
    bool InsertRect(const Branch& branch, Node** root, int32_t level);
    // Removes the first leaf entry holding data under the rectangle; true when none was found.
    bool RemoveRect(const Rect* rect, const DATATYPE& data, Node** root);
    // Removes the first leaf entry holding data wherever it lies; true when none was found.
    bool RemoveData(const DATATYPE& data, Node** root);

    // Counts every leaf entry overlapping the rectangle (touching edges overlap) and calls the
    // callback on it; false as soon as a callback answers false.
    static bool SearchNode(const Node* node, const Rect* rect, int32_t* hits, Callback callback, void* context);
    // The whole-tree search with the in-query flag set; returns the hit count.
    int32_t Search(const ELEMTYPE min[2], const ELEMTYPE max[2], Callback callback, void* context);

    static bool Overlap(const Rect* a, const Rect* b);
    static Rect CombineRect(const Rect* a, const Rect* b);
    static ELEMTYPEREAL RectArea(const Rect* rect);
    static Rect NodeCover(const Node* node);

    Node* GetRoot() const { return m_root; }
    // Insertion and removal can replace the root and write the new one through the slot they are
    // given, so a saved copy of the root pointer may go stale.
    Node** GetRootSlot() { return &m_root; }

    // Raised by Search while its callbacks run. A direct call of SearchNode leaves it alone.
    bool m_inQuery = false;

private:
    // Nodes in blocks, recycled through a free list linked through each node's first word.
    struct NodePool {
        int32_t nodesPerBlock = 0;
        Node** blocks = nullptr;
        int32_t blockCount = 0;
        // Counts the nodes handed out of the newest block. Older blocks are used up by then, and
        // their nodes come back through the free list.
        int32_t usedInLastBlock = 0;
        Node* freeList = nullptr;
    };

    // Candidates of a split: the full node's branches and the one that did not fit.
    static constexpr int kCandidates = TMAXNODES + 1;
    // Deepest tree a removal may walk: with two entries per node a 64-level tree would hold more
    // entries than memory can, so the reinsert stack never overflows.
    static constexpr int kMaxDepth = 64;

    // Working state of one split. The partition entry of a candidate is -1, 0 or 1; count, cover
    // and area describe the two groups and are kept in step by Classify.
    struct PartitionVars {
        int partition[kCandidates];
        int count[2];
        Rect cover[2];
        ELEMTYPEREAL area[2];
        Branch buffer[kCandidates];
        Rect coverSplit;
        ELEMTYPEREAL coverSplitArea;
    };

    // Underfilled nodes cut out by one removal, at most one for each level, pushed from the bottom
    // up as the recursion returns.
    struct ReinsertStack {
        Node* nodes[kMaxDepth];
        int count = 0;
    };

    Node* AllocNode();
    void FreeNode(Node* node);
    // True when a node at this depth had to split; newNode then receives the second half, which
    // the caller must link into the level above.
    bool InsertRectRec(const Branch& branch, Node* node, Node** newNode, int32_t level);
    bool AddBranch(const Branch& branch, Node* node, Node** newNode);
    static void DisconnectBranch(Node* node, int index);
    static int PickBranch(const Rect* rect, const Node* node);
    void SplitNode(Node* node, const Branch& branch, Node** newNode);
    static void ChoosePartition(PartitionVars* vars, int minFill);
    static void PickSeeds(PartitionVars* vars);
    static void Classify(int index, int group, PartitionVars* vars);
    static bool RemoveRectRec(const Rect* rect, const DATATYPE& data, Node* node, ReinsertStack* reinsert);
    bool FinishRemoval(ReinsertStack* reinsert, Node** root);

    NodePool m_pool;
    Node* m_root = nullptr;
};

template <class D, class E, class R, int MAX, int MIN>
RTree<D, E, R, MAX, MIN>::RTree(int32_t nodesPerBlock)
{
    // A block of at least one node keeps the indexing in AllocNode valid when the requested size
    // is zero or negative.
    m_pool.nodesPerBlock = nodesPerBlock > 0 ? nodesPerBlock : 1;
    m_root = AllocNode();
    // An empty tree is a leaf root without branches, so the root is never null. The level must be
    // set here because the pool hands nodes out with -1.
    m_root->level = 0;
}

template <class D, class E, class R, int MAX, int MIN>
RTree<D, E, R, MAX, MIN>::~RTree()
{
    // Nodes in the tree and nodes on the free list both live inside the blocks, so freeing the
    // blocks releases them all. The data held by the leaves is not touched.
    for (int32_t i = 0; i < m_pool.blockCount; ++i) {
        MEMORY_FREE(m_pool.blocks[i]);
    }
    MEMORY_FREE(m_pool.blocks);
}

template <class D, class E, class R, int MAX, int MIN>
typename RTree<D, E, R, MAX, MIN>::Node* RTree<D, E, R, MAX, MIN>::AllocNode()
{
    Node* node = m_pool.freeList;
    if (node != nullptr) {
        // The link shares its bytes with the start of the node, so it has to be read before count
        // and level are reset below.
        m_pool.freeList = *reinterpret_cast<Node**>(node);
    } else {
        // The test for no blocks is needed for the first node, when the used count of 0 does not
        // yet equal the block size.
        if (m_pool.blockCount == 0 || m_pool.usedInLastBlock == m_pool.nodesPerBlock) {
            // Growing may move the array of block pointers but not the blocks themselves, so node
            // pointers held by the tree stay valid.
            auto* blocks = static_cast<Node**>(
                MEMORY_REALLOC(m_pool.blocks, sizeof(Node*) * static_cast<uint64_t>(m_pool.blockCount + 1)));
            blocks[m_pool.blockCount] =
                static_cast<Node*>(MEMORY_ALLOC(sizeof(Node) * static_cast<uint64_t>(m_pool.nodesPerBlock)));
            m_pool.blocks = blocks;
            ++m_pool.blockCount;
            m_pool.usedInLastBlock = 0;
        }
        node = &m_pool.blocks[m_pool.blockCount - 1][m_pool.usedInLastBlock++];
    }
    node->count = 0;
    node->level = -1;
    return node;
}

template <class D, class E, class R, int MAX, int MIN>
void RTree<D, E, R, MAX, MIN>::FreeNode(Node* node)
{
    *reinterpret_cast<Node**>(node) = m_pool.freeList;
    // The link has just overwritten the first word of the node, so callers read what they need
    // from it before freeing.
    m_pool.freeList = node;
}

template <class D, class E, class R, int MAX, int MIN>
bool RTree<D, E, R, MAX, MIN>::Overlap(const Rect* a, const Rect* b)
{
    // Two boxes are apart when one starts strictly after the other ends on some axis. Spans 0 to
    // 10 and 10 to 20 still overlap, since 10 > 10 is false.
    return !(a->min[0] > b->max[0] || b->min[0] > a->max[0] || a->min[1] > b->max[1] || b->min[1] > a->max[1]);
}

template <class D, class E, class R, int MAX, int MIN>
typename RTree<D, E, R, MAX, MIN>::Rect RTree<D, E, R, MAX, MIN>::CombineRect(const Rect* a, const Rect* b)
{
    Rect out;
    for (int axis = 0; axis < 2; ++axis) {
        out.min[axis] = a->min[axis] < b->min[axis] ? a->min[axis] : b->min[axis];
        out.max[axis] = a->max[axis] > b->max[axis] ? a->max[axis] : b->max[axis];
    }
    return out;
}

template <class D, class E, class R, int MAX, int MIN>
R RTree<D, E, R, MAX, MIN>::RectArea(const Rect* rect)
{
    // A box without width or height has area 0, so areas alone cannot tell points and lines apart.
    return static_cast<R>(rect->max[0] - rect->min[0]) * static_cast<R>(rect->max[1] - rect->min[1]);
}

template <class D, class E, class R, int MAX, int MIN>
typename RTree<D, E, R, MAX, MIN>::Rect RTree<D, E, R, MAX, MIN>::NodeCover(const Node* node)
{
    // The first branch is read without a test, so the node must hold at least one.
    Rect cover = node->branches[0].rect;
    for (int i = 1; i < node->count; ++i) {
        cover = CombineRect(&cover, &node->branches[i].rect);
    }
    return cover;
}

template <class D, class E, class R, int MAX, int MIN>
void RTree<D, E, R, MAX, MIN>::Insert(E minX, E minY, E maxX, E maxY, const D& data)
{
    Branch branch{};
    branch.rect.min[0] = minX;
    branch.rect.min[1] = minY;
    branch.rect.max[0] = maxX;
    branch.rect.max[1] = maxY;
    branch.data = data;
    InsertRect(branch, &m_root, 0);
}

template <class D, class E, class R, int MAX, int MIN>
bool RTree<D, E, R, MAX, MIN>::InsertRect(const Branch& branch, Node** root, int32_t level)
{
    Node* newNode = nullptr;
    // False means the new branch found room below the root, and the root slot stays as it was.
    if (!InsertRectRec(branch, *root, &newNode, level)) {
        return false;
    }
    // The old root becomes one half of a new root one level higher, so all leaves stay equally
    // deep. A full leaf root of 6 entries that receives a seventh ends up as a level 1 root with
    // two branches.
    Node* newRoot = AllocNode();
    newRoot->level = (*root)->level + 1;
    Branch half{};
    half.rect = NodeCover(*root);
    half.child = *root;
    AddBranch(half, newRoot, nullptr);
    half.rect = NodeCover(newNode);
    half.child = newNode;
    AddBranch(half, newRoot, nullptr);
    *root = newRoot;
    return true;
}

template <class D, class E, class R, int MAX, int MIN>
bool RTree<D, E, R, MAX, MIN>::InsertRectRec(const Branch& branch, Node* node, Node** newNode, int32_t level)
{
    // Descends until the node has the requested level. Data stops at level 0, while a subtree put
    // back after a removal stops higher up, at the level its branch came from.
    if (node->level > level) {
        int index = PickBranch(&branch.rect, node);
        Branch& chosen = node->branches[index];
        Node* otherNode = nullptr;
        if (!InsertRectRec(branch, chosen.child, &otherNode, level)) {
            // Without a split the child merely gained the new box, so widening the old cover is
            // enough.
            chosen.rect = CombineRect(&branch.rect, &chosen.rect);
            return false;
        }
        // A split moved part of the child's branches to the other node, so its cover may have
        // shrunk and is rebuilt from what is left.
        chosen.rect = NodeCover(chosen.child);
        Branch split{};
        split.child = otherNode;
        split.rect = NodeCover(otherNode);
        // Linking the second half can overfill this node as well, which passes the split one level
        // further up.
        return AddBranch(split, node, newNode);
    }
    return AddBranch(branch, node, newNode);
}

template <class D, class E, class R, int MAX, int MIN>
bool RTree<D, E, R, MAX, MIN>::AddBranch(const Branch& branch, Node* node, Node** newNode)
{
    // The newNode slot is written just when the node is full, so callers may pass null where they
    // know there is room.
    if (node->count < MAX) {
        node->branches[node->count++] = branch;
        return false;
    }
    SplitNode(node, branch, newNode);
    return true;
}

template <class D, class E, class R, int MAX, int MIN>
void RTree<D, E, R, MAX, MIN>::DisconnectBranch(Node* node, int index)
{
    // The last branch fills the gap, which changes what the index refers to; a loop over the
    // branches must stop or look at the same index again.
    node->branches[index] = node->branches[node->count - 1];
    --node->count;
}

template <class D, class E, class R, int MAX, int MIN>
int RTree<D, E, R, MAX, MIN>::PickBranch(const Rect* rect, const Node* node)
{
    // Chooses the branch whose cover grows least, and on a tie the smaller one. For a box 12 to 13
    // wide and 0 to 10 high, a cover from 0 to 10 grows from 100 to 130 and one from 20 to 30
    // grows from 100 to 180, so the first wins.
    int best = 0;
    R bestIncrease = 0;
    R bestArea = 0;
    for (int i = 0; i < node->count; ++i) {
        const Rect* current = &node->branches[i].rect;
        R area = RectArea(current);
        Rect combined = CombineRect(rect, current);
        R increase = RectArea(&combined) - area;
        if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
            best = i;
            bestIncrease = increase;
            bestArea = area;
        }
    }
    return best;
}

template <class D, class E, class R, int MAX, int MIN>
void RTree<D, E, R, MAX, MIN>::SplitNode(Node* node, const Branch& branch, Node** newNode)
{
    PartitionVars vars;
    // The branches are copied out first because the node itself is refilled below as group 0.
    for (int i = 0; i < MAX; ++i) {
        vars.buffer[i] = node->branches[i];
    }
    vars.buffer[MAX] = branch;
    vars.coverSplit = vars.buffer[0].rect;
    for (int i = 1; i < kCandidates; ++i) {
        vars.coverSplit = CombineRect(&vars.coverSplit, &vars.buffer[i].rect);
    }
    vars.coverSplitArea = RectArea(&vars.coverSplit);
    ChoosePartition(&vars, MIN);

    *newNode = AllocNode();
    (*newNode)->level = node->level;
    // Reusing the node for group 0 keeps the parent's child pointer valid. Neither group can
    // overflow while refilling: with 6 and 2 a group gets at most 5 branches, so passing null for
    // a further split is fine.
    node->count = 0;
    for (int i = 0; i < kCandidates; ++i) {
        AddBranch(vars.buffer[i], vars.partition[i] == 0 ? node : *newNode, nullptr);
    }
}

template <class D, class E, class R, int MAX, int MIN>
void RTree<D, E, R, MAX, MIN>::ChoosePartition(PartitionVars* vars, int minFill)
{
    constexpr int kUnassigned = -1;
    vars->count[0] = vars->count[1] = 0;
    vars->area[0] = vars->area[1] = 0;
    for (int i = 0; i < kCandidates; ++i) {
        vars->partition[i] = kUnassigned;
    }
    PickSeeds(vars);

    // Stops early once one group is so large that the other needs all the rest to reach the
    // minimum. With 7 candidates and a minimum of 2, that is at 5 members.
    while (vars->count[0] + vars->count[1] < kCandidates && vars->count[0] < kCandidates - minFill &&
           vars->count[1] < kCandidates - minFill) {
        // Differences are made non-negative below, so the first unassigned candidate always beats
        // this start value.
        R biggestDiff = -1;
        int chosen = 0;
        int betterGroup = 0;
        for (int i = 0; i < kCandidates; ++i) {
            if (vars->partition[i] != kUnassigned) {
                continue;
            }
            Rect rect0 = CombineRect(&vars->buffer[i].rect, &vars->cover[0]);
            Rect rect1 = CombineRect(&vars->buffer[i].rect, &vars->cover[1]);
            R growth0 = RectArea(&rect0) - vars->area[0];
            R growth1 = RectArea(&rect1) - vars->area[1];
            // The size of the difference tells how much it matters where the candidate goes.
            // Growths of 5 and 20 give 15 in favour of group 0; growths of 12 and 2 give 10 in
            // favour of group 1, so the first candidate is placed first.
            R diff = growth1 - growth0;
            int group = 0;
            if (diff < 0) {
                group = 1;
                diff = -diff;
            }
            if (diff > biggestDiff) {
                biggestDiff = diff;
                chosen = i;
                betterGroup = group;
            } else if (diff == biggestDiff && vars->count[group] < vars->count[betterGroup]) {
                chosen = i;
                betterGroup = group;
            }
        }
        Classify(chosen, betterGroup, vars);
    }

    if (vars->count[0] + vars->count[1] < kCandidates) {
        // With counts of 5 and 1 out of 7, the one candidate left goes to group 1, which brings it
        // to the minimum of 2.
        int group = vars->count[0] >= kCandidates - minFill ? 1 : 0;
        for (int i = 0; i < kCandidates; ++i) {
            if (vars->partition[i] == kUnassigned) {
                Classify(i, group, vars);
            }
        }
    }
}

template <class D, class E, class R, int MAX, int MIN>
void RTree<D, E, R, MAX, MIN>::PickSeeds(PartitionVars* vars)
{
    // The seeds are the two boxes that would waste the most area together. Unit squares at x 0 and
    // x 9 share a cover of 10 and waste 8, while squares side by side waste 0.
    R area[kCandidates];
    for (int i = 0; i < kCandidates; ++i) {
        area[i] = RectArea(&vars->buffer[i].rect);
    }
    // Every pair wastes more than this (waste is at least minus the smaller area), so the first
    // pair is always taken; a later one replaces it only when it wastes strictly more.
    R worst = -vars->coverSplitArea - 1;
    int seed0 = 0;
    int seed1 = 1;
    for (int i = 0; i < kCandidates - 1; ++i) {
        for (int j = i + 1; j < kCandidates; ++j) {
            Rect combined = CombineRect(&vars->buffer[i].rect, &vars->buffer[j].rect);
            R waste = RectArea(&combined) - area[i] - area[j];
            if (waste > worst) {
                worst = waste;
                seed0 = i;
                seed1 = j;
            }
        }
    }
    // Both groups need a member before ChoosePartition compares growth, since cover and area have
    // no meaning until then.
    Classify(seed0, 0, vars);
    Classify(seed1, 1, vars);
}

template <class D, class E, class R, int MAX, int MIN>
void RTree<D, E, R, MAX, MIN>::Classify(int index, int group, PartitionVars* vars)
{
    vars->partition[index] = group;
    // The cover of an empty group is uninitialised, so the first member sets it instead of being
    // combined with it.
    if (vars->count[group] == 0) {
        vars->cover[group] = vars->buffer[index].rect;
    } else {
        vars->cover[group] = CombineRect(&vars->buffer[index].rect, &vars->cover[group]);
    }
    vars->area[group] = RectArea(&vars->cover[group]);
    ++vars->count[group];
}

template <class D, class E, class R, int MAX, int MIN>
bool RTree<D, E, R, MAX, MIN>::RemoveRect(const Rect* rect, const D& data, Node** root)
{
    ReinsertStack reinsert;
    // True means nothing matched, and the tree is then unchanged, so there is nothing to finish.
    if (RemoveRectRec(rect, data, *root, &reinsert)) {
        return true;
    }
    return FinishRemoval(&reinsert, root);
}

template <class D, class E, class R, int MAX, int MIN>
bool RTree<D, E, R, MAX, MIN>::RemoveData(const D& data, Node** root)
{
    ReinsertStack reinsert;
    if (RemoveRectRec(nullptr, data, *root, &reinsert)) {
        return true;
    }
    return FinishRemoval(&reinsert, root);
}

template <class D, class E, class R, int MAX, int MIN>
bool RTree<D, E, R, MAX, MIN>::FinishRemoval(ReinsertStack* reinsert, Node** root)
{
    // Branches of a dissolved node go back in at that node's level, so whole subtrees move without
    // being taken apart. The root is shortened after this loop because the level must still exist
    // during it.
    while (reinsert->count > 0) {
        Node* node = reinsert->nodes[--reinsert->count];
        for (int i = 0; i < node->count; ++i) {
            InsertRect(node->branches[i], root, node->level);
        }
        // Freed after its branches are back in; any earlier, a split during the reinsertion could
        // be handed this very node and overwrite them.
        FreeNode(node);
    }
    // An internal root with a single branch adds a level for nothing, so its child takes over. A
    // leaf root may keep one entry or none.
    if ((*root)->count == 1 && !(*root)->IsLeaf()) {
        Node* child = (*root)->branches[0].child;
        FreeNode(*root);
        *root = child;
    }
    return false;
}

// A null rectangle walks every branch (the removal by data alone).
template <class D, class E, class R, int MAX, int MIN>
bool RTree<D, E, R, MAX, MIN>::RemoveRectRec(const Rect* rect, const D& data, Node* node, ReinsertStack* reinsert)
{
    if (node->IsLeaf()) {
        for (int i = 0; i < node->count; ++i) {
            // The data alone decides here; the rectangle just steers the descent and is not
            // compared with the entry's own box.
            if (node->branches[i].data == data) {
                DisconnectBranch(node, i);
                return false;
            }
        }
        return true;
    }
    for (int i = 0; i < node->count; ++i) {
        Branch& branch = node->branches[i];
        if (rect != nullptr && !Overlap(rect, &branch.rect)) {
            continue;
        }
        // Covers of sibling branches may overlap, so a miss in one subtree does not rule out the
        // next.
        if (RemoveRectRec(rect, data, branch.child, reinsert)) {
            continue;
        }
        // A child that is still filled enough stays, with its cover tightened to what is left. A
        // leaf of 2 entries under a minimum of 2 drops to 1 and is dissolved instead.
        if (branch.child->count >= MIN) {
            branch.rect = NodeCover(branch.child);
        } else {
            // The child is saved before the disconnect, which overwrites this slot with the last
            // branch.
            reinsert->nodes[reinsert->count++] = branch.child;
            DisconnectBranch(node, i);
        }
        return false;
    }
    return true;
}

template <class D, class E, class R, int MAX, int MIN>
bool RTree<D, E, R, MAX, MIN>::SearchNode(const Node* node, const Rect* rect, int32_t* hits, Callback callback,
                                          void* context)
{
    if (node->IsLeaf()) {
        for (int i = 0; i < node->count; ++i) {
            if (!Overlap(rect, &node->branches[i].rect)) {
                continue;
            }
            // Counted before the callback, so the entry that ends the search is included in the
            // hits.
            ++*hits;
            // Without a callback the search simply counts.
            if (callback != nullptr && !callback(node->branches[i].data, context)) {
                return false;
            }
        }
        return true;
    }
    for (int i = 0; i < node->count; ++i) {
        if (Overlap(rect, &node->branches[i].rect) &&
            !SearchNode(node->branches[i].child, rect, hits, callback, context)) {
            return false;
        }
    }
    return true;
}

template <class D, class E, class R, int MAX, int MIN>
int32_t RTree<D, E, R, MAX, MIN>::Search(const E min[2], const E max[2], Callback callback, void* context)
{
    Rect rect;
    rect.min[0] = min[0];
    rect.min[1] = min[1];
    rect.max[0] = max[0];
    rect.max[1] = max[1];
    int32_t hits = 0;
    // A callback may raise a script error that unwinds through the search: the flag still clears.
    struct InQuery {
        bool& flag;
        ~InQuery() { flag = false; }
    } inQuery{m_inQuery};
    // Callbacks run in the middle of the node loops, so one that inserts or removes entries would
    // shift branches under the walk.
    m_inQuery = true;
    SearchNode(m_root, &rect, &hits, callback, context);
    return hits;
}

// The tree stores pointers and never frees them, so a declaration is enough and the instances stay
// owned elsewhere.
class CInstance;
// The tree the collision index keeps per collision space.
using CInstanceTree = RTree<CInstance*, float, float, 6, 2>;
