// R-tree: split and removal cases, and random inserts, moves and removals against a brute-force oracle.
#include "Files/Run/RTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using Tree = RTree<int32_t, float, float, 6, 2>;
using Node = Tree::Node;
using Rect = Tree::Rect;

// Blocks as small as a test can make them, so the pool grows and recycles often.
constexpr int32_t kSmallBlock = 4;

Rect MakeRect(float minX, float minY, float maxX, float maxY)
{
    return Rect{{minX, minY}, {maxX, maxY}};
}

bool SameRect(const Rect& a, const Rect& b)
{
    return a.min[0] == b.min[0] && a.min[1] == b.min[1] && a.max[0] == b.max[0] && a.max[1] == b.max[1];
}

// Walks the tree checking fill, levels and covers; collects the data of every leaf entry.
void CheckNode(const Node* node, bool isRoot, int32_t expectedLevel, std::multiset<int32_t>* data)
{
    ASSERT_EQ(node->level, expectedLevel);
    if (!isRoot) {
        ASSERT_GE(node->count, 2);
    } else if (!node->IsLeaf()) {
        ASSERT_GE(node->count, 2) << "an internal root with one child collapses";
    }
    ASSERT_LE(node->count, 6);
    for (int i = 0; i < node->count; ++i) {
        const auto& branch = node->branches[i];
        if (node->IsLeaf()) {
            data->insert(branch.data);
            continue;
        }
        ASSERT_GT(branch.child->count, 0);
        Rect cover = Tree::NodeCover(branch.child);
        ASSERT_TRUE(SameRect(branch.rect, cover)) << "a branch rectangle is its child's cover";
        CheckNode(branch.child, false, expectedLevel - 1, data);
    }
}

std::multiset<int32_t> CheckTree(const Tree& tree)
{
    std::multiset<int32_t> data;
    CheckNode(tree.GetRoot(), true, tree.GetRoot()->level, &data);
    return data;
}

bool Collect(int32_t data, void* context)
{
    static_cast<std::vector<int32_t>*>(context)->push_back(data);
    return true;
}

std::vector<int32_t> Query(Tree& tree, const Rect& rect, int32_t* hits)
{
    std::vector<int32_t> found;
    *hits = tree.Search(rect.min, rect.max, Collect, &found);
    std::sort(found.begin(), found.end());
    return found;
}

void InsertRect(Tree& tree, const Rect& rect, int32_t data)
{
    tree.Insert(rect.min[0], rect.min[1], rect.max[0], rect.max[1], data);
}

// Seven unit boxes on a line, 10 apart, inserted in order: the 7th splits the leaf root.
void InsertLine(Tree& tree)
{
    for (int32_t i = 0; i < 7; ++i) {
        float x = 10.0f * static_cast<float>(i);
        InsertRect(tree, MakeRect(x, 0.0f, x + 1.0f, 1.0f), i);
    }
}

std::vector<int32_t> LeafData(const Node* node)
{
    std::vector<int32_t> data;
    for (int i = 0; i < node->count; ++i) {
        data.push_back(node->branches[i].data);
    }
    std::sort(data.begin(), data.end());
    return data;
}

TEST(RTree, TouchingEdgesOverlap)
{
    struct Case {
        Rect query;
        bool hit;
    };
    const Case cases[] = {
        {MakeRect(10, 0, 20, 10), true},    // shares the right edge
        {MakeRect(-5, 10, 0, 15), true},    // shares the bottom-left corner
        {MakeRect(10.5f, 0, 20, 10), false},
        {MakeRect(0, -5, 10, -0.5f), false},
    };
    Tree tree(kSmallBlock);
    InsertRect(tree, MakeRect(0, 0, 10, 10), 1);
    for (const Case& c : cases) {
        int32_t hits = 0;
        EXPECT_EQ(Query(tree, c.query, &hits).size(), c.hit ? 1u : 0u);
        EXPECT_EQ(hits, c.hit ? 1 : 0);
    }
}

TEST(RTree, SeventhEntrySplitsLeafRootByQuadraticRules)
{
    Tree tree(kSmallBlock);
    InsertLine(tree);
    const Node* root = tree.GetRoot();
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    // Seeds are the two ends; the middle boxes go by growth, and on equal differences the
    // candidate whose group is smaller wins, which gives the 4/3 partition.
    EXPECT_EQ(LeafData(root->branches[0].child), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(LeafData(root->branches[1].child), (std::vector<int32_t>{4, 5, 6}));
    EXPECT_TRUE(SameRect(root->branches[0].rect, MakeRect(0, 0, 31, 1)));
    EXPECT_TRUE(SameRect(root->branches[1].rect, MakeRect(40, 0, 61, 1)));
    CheckTree(tree);
}

TEST(RTree, UnderfullLeafIsReinsertedAndSingleChildRootCollapses)
{
    Tree tree(kSmallBlock);
    InsertLine(tree);
    Rect box4 = MakeRect(40, 0, 41, 1);
    Rect box5 = MakeRect(50, 0, 51, 1);
    EXPECT_FALSE(tree.RemoveRect(&box4, 4, tree.GetRootSlot()));
    EXPECT_EQ(tree.GetRoot()->level, 1) << "a leaf of two entries stays";
    EXPECT_FALSE(tree.RemoveRect(&box5, 5, tree.GetRootSlot()));
    // The leaf kept one entry: it left the root, its entry went back in at leaf level, and the
    // root with one child gave way to it.
    const Node* root = tree.GetRoot();
    EXPECT_EQ(root->level, 0);
    EXPECT_EQ(LeafData(root), (std::vector<int32_t>{0, 1, 2, 3, 6}));
    EXPECT_TRUE(tree.RemoveRect(&box5, 5, tree.GetRootSlot())) << "already gone";
}

TEST(RTree, RemovalMatchesLeavesByDataOnly)
{
    Tree tree(kSmallBlock);
    InsertLine(tree);
    // Entry 2 is stored under x 20..21; a search rectangle that overlaps its leaf's branch but
    // not the entry still finds it, one that misses the branch does not.
    Rect overBranch = MakeRect(0, 0, 0.5f, 0.5f);
    Rect elsewhere = MakeRect(100, 100, 101, 101);
    EXPECT_TRUE(tree.RemoveRect(&elsewhere, 2, tree.GetRootSlot()));
    EXPECT_FALSE(tree.RemoveRect(&overBranch, 2, tree.GetRootSlot()));
    EXPECT_EQ(CheckTree(tree), (std::multiset<int32_t>{0, 1, 3, 4, 5, 6}));
    // By data alone, wherever it lies.
    EXPECT_FALSE(tree.RemoveData(6, tree.GetRootSlot()));
    EXPECT_TRUE(tree.RemoveData(6, tree.GetRootSlot()));
    EXPECT_EQ(CheckTree(tree), (std::multiset<int32_t>{0, 1, 3, 4, 5}));
}

TEST(RTree, FalseCallbackEndsTheSearch)
{
    Tree tree(kSmallBlock);
    InsertLine(tree);
    int32_t calls = 0;
    auto stopAtSecond = [](int32_t, void* context) { return ++*static_cast<int32_t*>(context) < 2; };
    Rect all = MakeRect(-1, -1, 100, 100);
    int32_t hits = tree.Search(all.min, all.max, stopAtSecond, &calls);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(hits, 2);
    EXPECT_FALSE(tree.m_inQuery);
}

// Random boxes (some tiny, some large, many touching on a grid) inserted, moved and removed;
// after every batch the invariants hold and every query agrees with a linear scan.
TEST(RTree, AgreesWithBruteForceOverRandomEdits)
{
    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> position(0.0f, 200.0f);
    std::uniform_int_distribution<int> gridCell(0, 20);
    std::uniform_real_distribution<float> size(0.0f, 30.0f);
    std::uniform_int_distribution<int> action(0, 9);

    auto randomRect = [&]() {
        if (action(random) < 3) {  // grid boxes whose edges touch their neighbours'
            float x = 10.0f * static_cast<float>(gridCell(random));
            float y = 10.0f * static_cast<float>(gridCell(random));
            return MakeRect(x, y, x + 10.0f, y + 10.0f);
        }
        float x = position(random);
        float y = position(random);
        return MakeRect(x, y, x + size(random), y + size(random));
    };

    Tree tree(kSmallBlock);
    std::map<int32_t, Rect> live;
    int32_t nextId = 0;
    for (int batch = 0; batch < 60; ++batch) {
        for (int step = 0; step < 40; ++step) {
            int a = action(random);
            if (live.empty() || a < 5) {
                Rect rect = randomRect();
                InsertRect(tree, rect, nextId);
                live[nextId++] = rect;
                continue;
            }
            auto it = live.begin();
            std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(random));
            ASSERT_FALSE(tree.RemoveRect(&it->second, it->first, tree.GetRootSlot()));
            if (a < 8) {  // a move: out under the old box, in under a new one
                it->second = randomRect();
                InsertRect(tree, it->second, it->first);
            } else {
                live.erase(it);
            }
        }
        std::multiset<int32_t> expectedData;
        for (const auto& [id, rect] : live) {
            expectedData.insert(id);
        }
        ASSERT_EQ(CheckTree(tree), expectedData) << "batch " << batch;
        for (int q = 0; q < 20; ++q) {
            Rect query = randomRect();
            std::vector<int32_t> expected;
            for (const auto& [id, rect] : live) {
                if (Tree::Overlap(&query, &rect)) {
                    expected.push_back(id);
                }
            }
            int32_t hits = 0;
            ASSERT_EQ(Query(tree, query, &hits), expected) << "batch " << batch;
            ASSERT_EQ(hits, static_cast<int32_t>(expected.size()));
        }
    }
    // Emptying the tree leaves a leaf root.
    for (const auto& [id, rect] : live) {
        ASSERT_FALSE(tree.RemoveRect(&rect, id, tree.GetRootSlot()));
    }
    EXPECT_EQ(tree.GetRoot()->level, 0);
    EXPECT_EQ(tree.GetRoot()->count, 0);
}

}  // namespace
