// Benchmarks of the flex-box layout: 100 wrapping rows of 10 measured items, fresh and with every leaf dirty.
#include "Flex/Flex.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The tree the UI layers lay out each frame: a column of rows, each wrapping its measured items.
constexpr int kRows = 100;
constexpr int kItemsPerRow = 10;
// The root's width; items of 90 wrap eight to a line, so every row has two lines.
constexpr float kRootWidth = 800.0f;
constexpr YGSize kItemSize = {90.0f, 20.0f};

YGSize MeasureItem(YGNodeConstRef, float, YGMeasureMode, float, YGMeasureMode)
{
    return kItemSize;
}

struct BenchTree {
    YGConfigRef config = YGConfigNew();
    YGNodeRef root = YGNodeNewWithConfig(config);
    std::vector<YGNodeRef> leaves;

    BenchTree()
    {
        for (int r = 0; r < kRows; ++r) {
            YGNodeRef row = YGNodeNewWithConfig(config);
            YGNodeStyleSetFlexDirection(row, YGFlexDirectionRow);
            YGNodeStyleSetFlexWrap(row, YGWrapWrap);
            YGNodeStyleSetPadding(row, YGEdgeAll, 2);
            YGNodeInsertChild(root, row, YGNodeGetChildCount(root));
            for (int i = 0; i < kItemsPerRow; ++i) {
                YGNodeRef item = YGNodeNewWithConfig(config);
                YGNodeSetMeasureFunc(item, MeasureItem);
                YGNodeStyleSetMargin(item, YGEdgeAll, 1);
                YGNodeInsertChild(row, item, YGNodeGetChildCount(row));
                leaves.push_back(item);
            }
        }
    }
    ~BenchTree()
    {
        for (uint32_t r = 0; r < YGNodeGetChildCount(root); ++r) {
            YGNodeRef row = YGNodeGetChild(root, r);
            while (YGNodeGetChildCount(row) > 0) {
                YGNodeFree(YGNodeGetChild(row, 0));
            }
        }
        while (YGNodeGetChildCount(root) > 0) {
            YGNodeFree(YGNodeGetChild(root, 0));
        }
        YGNodeFree(root);
        YGConfigFree(config);
    }
    BenchTree(const BenchTree&) = delete;
    BenchTree& operator=(const BenchTree&) = delete;
};

// Called through a pointer, as the layout calls a node's measure function.
YGMeasureFunc g_measure = MeasureItem;

// The anchor: one recursive pass that stacks each node's children along its main axis at their measured sizes.
float StackPass(YGNodeRef node, std::vector<float>& offsets)
{
    uint32_t count = YGNodeGetChildCount(node);
    if (count == 0) {
        YGSize size = g_measure(node, YGUndefined, YGMeasureModeUndefined, YGUndefined, YGMeasureModeUndefined);
        return YGNodeStyleGetFlexDirection(YGNodeGetOwner(node)) == YGFlexDirectionRow ? size.width : size.height;
    }
    float offset = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        offsets.push_back(offset);
        offset += StackPass(YGNodeGetChild(node, i), offsets);
    }
    return offset;
}

void AnchorPass(BenchTree& tree)
{
    static std::vector<float> offsets;
    offsets.clear();
    benchmark::DoNotOptimize(g_measure);
    benchmark::DoNotOptimize(StackPass(tree.root, offsets));
    benchmark::DoNotOptimize(offsets.data());
}

void LayoutPass(BenchTree& tree)
{
    YGNodeCalculateLayout(tree.root, kRootWidth, YGUndefined, YGDirectionLTR);
    benchmark::DoNotOptimize(YGNodeLayoutGetHeight(tree.root));
}

// Each layout marks every leaf dirty first, as the UI layers do when their elements change each frame.
void DirtyLayoutPass(BenchTree& tree)
{
    for (YGNodeRef leaf : tree.leaves) {
        YGNodeMarkDirty(leaf);
    }
    LayoutPass(tree);
}

// Fresh trees are built with the timer paused; a batch of them keeps the pause's own cost out of the figure.
// The time is for the whole batch.
constexpr int kFreshBatch = 8;

void RunFresh(benchmark::State& state, void (*pass)(BenchTree&))
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<BenchTree*> trees;
        for (int i = 0; i < kFreshBatch; ++i) {
            trees.push_back(new BenchTree());
        }
        state.ResumeTiming();
        for (BenchTree* tree : trees) {
            pass(*tree);
        }
        state.PauseTiming();
        for (BenchTree* tree : trees) {
            delete tree;
        }
        state.ResumeTiming();
    }
}

// One tree laid out once, then again per iteration.
void RunAgain(benchmark::State& state, void (*pass)(BenchTree&))
{
    BenchTree tree;
    pass(tree);
    for (auto _ : state) {
        pass(tree);
    }
}

void BM_FlexLayoutFresh(benchmark::State& state)
{
    RunFresh(state, LayoutPass);
}
BENCHMARK(BM_FlexLayoutFresh)->Unit(benchmark::kMicrosecond);

void BM_FlexLayoutFresh_Anchor(benchmark::State& state)
{
    RunFresh(state, AnchorPass);
}
BENCHMARK(BM_FlexLayoutFresh_Anchor)->Unit(benchmark::kMicrosecond);

void BM_FlexLayoutDirty(benchmark::State& state)
{
    RunAgain(state, DirtyLayoutPass);
}
BENCHMARK(BM_FlexLayoutDirty)->Unit(benchmark::kMicrosecond);

void BM_FlexLayoutDirty_Anchor(benchmark::State& state)
{
    RunAgain(state, AnchorPass);
}
BENCHMARK(BM_FlexLayoutDirty_Anchor)->Unit(benchmark::kMicrosecond);

// Nothing changed since the last layout: what a frame costs when the UI stands still.
void BM_FlexLayoutClean(benchmark::State& state)
{
    RunAgain(state, LayoutPass);
}
BENCHMARK(BM_FlexLayoutClean)->Unit(benchmark::kMicrosecond);

void BM_FlexLayoutClean_Anchor(benchmark::State& state)
{
    RunAgain(state, AnchorPass);
}
BENCHMARK(BM_FlexLayoutClean_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
