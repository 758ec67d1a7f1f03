// Tests of the flex-box trees and styles: owners, removal, freeing, defaults, dirty marks and the hardening cases.
#include "Flex/Flex.h"
#include "FlexTestTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Exercises the node and style calls of the flex-box C API: inserting, removing and freeing nodes,
// default styles, rejected values, dirty marks and the depth limit. The insertions and style
// setters report no result here, so tests make a call and then read counts, owners, styles or
// layout sizes back. Nodes mostly come from FlexTestTree, which frees them at the end of a test;
// the freeing test makes its own. Two helpers lie between the tests: Chain builds a deep
// single-child tree, and ReenteringMeasure, fed through g_reentry, calls back into the API while a
// layout runs.
bool IsUndefined(YGValue value)
{
    // Both halves must hold: the unit alone could hide a leftover number, and NaN compares unequal
    // even to itself, so it needs isnan.
    return value.unit == YGUnitUndefined && std::isnan(value.value);
}

TEST(FlexTree, InsertRemoveAndOwners)
{
    FlexTestTree tree;
    YGNodeRef root = tree.Node();
    YGNodeRef a = tree.Node(root);
    YGNodeRef b = tree.Node(root);
    // Made without a parent, c is a root, which is what lets the next line insert it. Index 1 then
    // pushes b from 1 to 2.
    YGNodeRef c = tree.Node();
    YGNodeInsertChild(root, c, 1);
    ASSERT_EQ(YGNodeGetChildCount(root), 3u);
    EXPECT_EQ(YGNodeGetChild(root, 0), a);
    EXPECT_EQ(YGNodeGetChild(root, 1), c);
    EXPECT_EQ(YGNodeGetChild(root, 2), b);
    // An index equal to the count gives null, not a read past the list.
    EXPECT_EQ(YGNodeGetChild(root, 3), nullptr);
    EXPECT_EQ(YGNodeGetOwner(c), root);
    EXPECT_EQ(YGNodeGetOwner(root), nullptr);

    // Removal clears the owner and closes the gap, so b moves back from index 2 to 1. The node
    // itself stays alive and can be inserted again below.
    YGNodeRemoveChild(root, c);
    EXPECT_EQ(YGNodeGetOwner(c), nullptr);
    EXPECT_EQ(YGNodeGetChild(root, 1), b);
    YGNodeRemoveChild(root, c);  // no longer a child: nothing happens
    EXPECT_EQ(YGNodeGetChildCount(root), 2u);

    YGNodeInsertChild(root, c, 1000);  // past the end appends
    EXPECT_EQ(YGNodeGetChild(root, 2), c);
    YGNodeRemoveAllChildren(root);
    EXPECT_EQ(YGNodeGetChildCount(root), 0u);
    EXPECT_EQ(YGNodeGetOwner(a), nullptr);
    EXPECT_EQ(YGNodeGetOwner(b), nullptr);
}

TEST(FlexTree, InsertionsThatWouldBreakTheTreeFail)
{
    FlexTestTree tree;
    YGNodeRef root = tree.Node();
    YGNodeRef child = tree.Node(root);
    YGNodeRef grandchild = tree.Node(child);
    YGNodeRef other = tree.Node();

    // A node has one owner at a time; child would first have to be removed from root.
    YGNodeInsertChild(other, child, 0);  // already owned
    YGNodeInsertChild(root, root, 0);    // itself
    // With root below grandchild the owners would form a ring, root to child to grandchild to
    // root, and a walk over the tree would not end.
    YGNodeInsertChild(grandchild, root, 0);  // an ancestor
    YGNodeInsertChild(nullptr, other, 0);
    YGNodeInsertChild(root, nullptr, 0);
    EXPECT_EQ(YGNodeGetChildCount(other), 0u);
    EXPECT_EQ(YGNodeGetChildCount(grandchild), 0u);
    EXPECT_EQ(YGNodeGetOwner(child), root);
    EXPECT_EQ(YGNodeGetOwner(root), nullptr);
    EXPECT_EQ(YGNodeGetChildCount(root), 1u);
}

TEST(FlexTree, FreeingLeavesTheOwnerAndFreesTheChildrenAsRoots)
{
    // Built by hand: FlexTestTree's destructor frees each node it made, so a node freed in the
    // test body would be freed twice.
    YGNodeRef root = YGNodeNewWithConfig(nullptr);
    YGNodeRef middle = YGNodeNewWithConfig(nullptr);
    YGNodeRef leafA = YGNodeNewWithConfig(nullptr);
    YGNodeRef leafB = YGNodeNewWithConfig(nullptr);
    YGNodeInsertChild(root, middle, 0);
    YGNodeInsertChild(middle, leafA, 0);
    YGNodeInsertChild(middle, leafB, 1);

    // Freeing a node in the middle works in both directions: root drops it from its child list,
    // and its two leaves become roots. The leaves are still alive and need their own YGNodeFree.
    YGNodeFree(middle);
    EXPECT_EQ(YGNodeGetChildCount(root), 0u);
    EXPECT_EQ(YGNodeGetOwner(leafA), nullptr);
    EXPECT_EQ(YGNodeGetOwner(leafB), nullptr);
    YGNodeInsertChild(root, leafA, 0);  // a freed owner's child can join another tree
    EXPECT_EQ(YGNodeGetOwner(leafA), root);

    YGNodeFree(root);
    // Reading leafA here is valid because freeing root released its child without destroying it.
    EXPECT_EQ(YGNodeGetOwner(leafA), nullptr);
    YGNodeFree(leafA);
    YGNodeFree(leafB);
    YGNodeFree(nullptr);
}

TEST(FlexTree, DefaultsAndConfiguration)
{
    // A plain config starts with scale factor 1, unlike the one in FlexTestTree, which sets 0
    // unless told otherwise.
    YGConfigRef config = YGConfigNew();
    EXPECT_EQ(YGConfigGetPointScaleFactor(config), 1.0f);
    YGNodeRef node = YGNodeNewWithConfig(config);
    EXPECT_EQ(YGNodeStyleGetFlexDirection(node), YGFlexDirectionColumn);
    EXPECT_EQ(YGNodeStyleGetAlignItems(node), YGAlignStretch);
    EXPECT_EQ(YGNodeStyleGetAlignContent(node), YGAlignFlexStart);
    EXPECT_EQ(YGNodeStyleGetAlignSelf(node), YGAlignAuto);
    EXPECT_EQ(YGNodeStyleGetJustifyContent(node), YGJustifyFlexStart);
    EXPECT_EQ(YGNodeStyleGetPositionType(node), YGPositionTypeRelative);
    EXPECT_EQ(YGNodeStyleGetFlexWrap(node), YGWrapNoWrap);
    EXPECT_EQ(YGNodeStyleGetDisplay(node), YGDisplayFlex);
    EXPECT_EQ(YGNodeStyleGetDirection(node), YGDirectionInherit);
    EXPECT_EQ(YGNodeStyleGetFlexShrink(node), 0.0f);
    EXPECT_EQ(YGNodeStyleGetFlexGrow(node), 0.0f);
    EXPECT_TRUE(std::isnan(YGNodeStyleGetFlex(node)));
    EXPECT_EQ(YGNodeStyleGetFlexBasis(node).unit, YGUnitAuto);
    // Unset sizes differ by kind: width and flex basis read as auto, while limits, margins,
    // borders and gaps read as undefined.
    EXPECT_EQ(YGNodeStyleGetWidth(node).unit, YGUnitAuto);
    EXPECT_TRUE(IsUndefined(YGNodeStyleGetMinWidth(node)));
    EXPECT_TRUE(IsUndefined(YGNodeStyleGetMargin(node, YGEdgeLeft)));
    EXPECT_TRUE(std::isnan(YGNodeStyleGetBorder(node, YGEdgeTop)));
    EXPECT_TRUE(std::isnan(YGNodeStyleGetGap(node, YGGutterRow)));
    EXPECT_TRUE(std::isnan(YGNodeStyleGetAspectRatio(node)));
    EXPECT_FALSE(YGNodeHasMeasureFunc(node));

    // A factor that is zero, negative, NaN or infinite is stored as 0 instead of being kept or
    // leaving the earlier factor in place.
    for (float bad : {0.0f, -2.0f, NAN, INFINITY}) {
        YGConfigSetPointScaleFactor(config, bad);
        EXPECT_EQ(YGConfigGetPointScaleFactor(config), 0.0f) << bad;
    }
    YGNodeFree(node);
    YGConfigFree(config);
}

TEST(FlexTree, StyleValuesRoundTrip)
{
    FlexTestTree tree;
    YGNodeRef node = tree.Node();
    // Values are read back under the same edge or gutter they were set with. No layout runs, so
    // this says nothing about how YGEdgeAll or YGEdgeStart resolve to a physical side.
    YGNodeStyleSetWidthPercent(node, 50);
    YGNodeStyleSetMarginAuto(node, YGEdgeStart);
    YGNodeStyleSetPaddingPercent(node, YGEdgeAll, 5);
    YGNodeStyleSetPosition(node, YGEdgeVertical, 3);
    YGNodeStyleSetMaxHeight(node, 40);
    YGNodeStyleSetFlexBasisPercent(node, 25);
    YGNodeStyleSetGap(node, YGGutterAll, 6);
    YGNodeStyleSetAlignSelf(node, YGAlignBaseline);
    EXPECT_EQ(YGNodeStyleGetWidth(node).unit, YGUnitPercent);
    EXPECT_EQ(YGNodeStyleGetWidth(node).value, 50.0f);
    EXPECT_EQ(YGNodeStyleGetMargin(node, YGEdgeStart).unit, YGUnitAuto);
    EXPECT_EQ(YGNodeStyleGetPadding(node, YGEdgeAll).unit, YGUnitPercent);
    EXPECT_EQ(YGNodeStyleGetPosition(node, YGEdgeVertical).value, 3.0f);
    EXPECT_EQ(YGNodeStyleGetMaxHeight(node).value, 40.0f);
    EXPECT_EQ(YGNodeStyleGetFlexBasis(node).unit, YGUnitPercent);
    EXPECT_EQ(YGNodeStyleGetGap(node, YGGutterAll), 6.0f);
    EXPECT_EQ(YGNodeStyleGetAlignSelf(node), YGAlignBaseline);

    // NaN makes a min or max undefined again.
    YGNodeStyleSetMaxHeight(node, NAN);
    EXPECT_TRUE(IsUndefined(YGNodeStyleGetMaxHeight(node)));
}

TEST(FlexTree, ValuesOutsideTheirRangesAreIgnored)
{
    FlexTestTree tree;
    YGNodeRef node = tree.Node();
    // The node is fresh, so a setter that ignores its argument leaves the default, and the checks
    // below compare with the defaults.
    YGNodeStyleSetAlignItems(node, static_cast<YGAlign>(9));
    YGNodeStyleSetAlignSelf(node, static_cast<YGAlign>(-1));
    YGNodeStyleSetJustifyContent(node, static_cast<YGJustify>(6));
    YGNodeStyleSetFlexDirection(node, static_cast<YGFlexDirection>(4));
    YGNodeStyleSetFlexWrap(node, static_cast<YGWrap>(3));
    YGNodeStyleSetDirection(node, static_cast<YGDirection>(3));
    YGNodeStyleSetDisplay(node, static_cast<YGDisplay>(2));
    YGNodeStyleSetPositionType(node, static_cast<YGPositionType>(3));
    EXPECT_EQ(YGNodeStyleGetAlignItems(node), YGAlignStretch);
    EXPECT_EQ(YGNodeStyleGetAlignSelf(node), YGAlignAuto);
    EXPECT_EQ(YGNodeStyleGetJustifyContent(node), YGJustifyFlexStart);
    EXPECT_EQ(YGNodeStyleGetFlexDirection(node), YGFlexDirectionColumn);
    EXPECT_EQ(YGNodeStyleGetFlexWrap(node), YGWrapNoWrap);
    EXPECT_EQ(YGNodeStyleGetDirection(node), YGDirectionInherit);
    EXPECT_EQ(YGNodeStyleGetDisplay(node), YGDisplayFlex);
    EXPECT_EQ(YGNodeStyleGetPositionType(node), YGPositionTypeRelative);

    // The edge serves as a key for getters as well as setters: a bad one must read as undefined,
    // and the layout getter must give NaN.
    for (int edge : {-1, 9, 1000}) {
        YGNodeStyleSetMargin(node, static_cast<YGEdge>(edge), 5);
        YGNodeStyleSetPadding(node, static_cast<YGEdge>(edge), 5);
        YGNodeStyleSetBorder(node, static_cast<YGEdge>(edge), 5);
        YGNodeStyleSetPosition(node, static_cast<YGEdge>(edge), 5);
        EXPECT_TRUE(IsUndefined(YGNodeStyleGetMargin(node, static_cast<YGEdge>(edge))));
        EXPECT_TRUE(IsUndefined(YGNodeStyleGetPadding(node, static_cast<YGEdge>(edge))));
        EXPECT_TRUE(IsUndefined(YGNodeStyleGetPosition(node, static_cast<YGEdge>(edge))));
        EXPECT_TRUE(std::isnan(YGNodeStyleGetBorder(node, static_cast<YGEdge>(edge))));
        EXPECT_TRUE(std::isnan(YGNodeLayoutGetMargin(node, static_cast<YGEdge>(edge))));
    }
    for (int gutter : {-1, 3}) {
        YGNodeStyleSetGap(node, static_cast<YGGutter>(gutter), 5);
        EXPECT_TRUE(std::isnan(YGNodeStyleGetGap(node, static_cast<YGGutter>(gutter))));
    }
    // Real edges are read last, to show that none of the rejected writes landed on a valid one.
    for (YGEdge edge : {YGEdgeLeft, YGEdgeTop, YGEdgeStart, YGEdgeAll}) {
        EXPECT_TRUE(IsUndefined(YGNodeStyleGetMargin(node, edge)));
    }
}

TEST(FlexTree, InfiniteLengthsCountAsUndefined)
{
    FlexTestTree tree;
    YGNodeRef root = tree.Node();
    YGNodeStyleSetWidth(root, INFINITY);
    YGNodeStyleSetMinHeight(root, -INFINITY);
    YGNodeStyleSetFlexGrow(root, INFINITY);
    YGNodeStyleSetAspectRatio(root, 0.0f);
    // Width becomes undefined here, not auto as on a node whose width was never set.
    EXPECT_TRUE(IsUndefined(YGNodeStyleGetWidth(root)));
    EXPECT_TRUE(IsUndefined(YGNodeStyleGetMinHeight(root)));
    // Grow has no undefined reading: an infinite factor comes back as the default 0.
    EXPECT_EQ(YGNodeStyleGetFlexGrow(root), 0.0f);
    EXPECT_TRUE(std::isnan(YGNodeStyleGetAspectRatio(root)));

    YGNodeRef child = tree.Node(root, 20, 10);
    // A ratio this small would derive an infinite height: the height stays the content's.
    YGNodeRef flat = tree.Node(root, 20);
    // The height would be width divided by ratio, 20 / 1e-38 = 2e39, beyond the largest float of
    // about 3.4e38.
    YGNodeStyleSetAspectRatio(flat, 1e-38f);
    // Infinite available sizes of either sign leave the root unbounded, so it takes its size from
    // the children: width 20, and height 10 + 0 = 10.
    YGNodeCalculateLayout(root, INFINITY, -INFINITY, YGDirectionLTR);
    EXPECT_EQ(YGNodeLayoutGetWidth(root), 20.0f);
    EXPECT_EQ(YGNodeLayoutGetHeight(root), 10.0f);
    EXPECT_EQ(YGNodeLayoutGetWidth(child), 20.0f);
    EXPECT_EQ(YGNodeLayoutGetHeight(flat), 0.0f);
}

TEST(FlexTree, DirtyMarksAndContexts)
{
    FlexTestTree tree;
    YGNodeRef root = tree.Node();
    YGNodeRef child = tree.Node(root);
    YGNodeRef leaf = tree.Node(child);
    // A new node counts as dirty until its first layout.
    EXPECT_TRUE(YGNodeIsDirty(leaf));
    YGNodeCalculateLayout(root, 100, 100, YGDirectionLTR);
    EXPECT_FALSE(YGNodeIsDirty(root));
    EXPECT_FALSE(YGNodeIsDirty(leaf));

    // The mark climbs from the leaf through each owner to the root, so a layout started at the
    // root can find the change.
    YGNodeMarkDirty(leaf);
    EXPECT_TRUE(YGNodeIsDirty(leaf));
    EXPECT_TRUE(YGNodeIsDirty(child));
    EXPECT_TRUE(YGNodeIsDirty(root));
    YGNodeCalculateLayout(root, 100, 100, YGDirectionLTR);

    // Stretch is already the default, so this write changes nothing and must not cost a new
    // layout.
    YGNodeStyleSetAlignItems(child, YGAlignStretch);  // unchanged value
    EXPECT_FALSE(YGNodeIsDirty(root));
    // A real change marks the node and its owners but not its children, hence the leaf stays
    // unmarked.
    YGNodeStyleSetHeight(child, 10);
    EXPECT_TRUE(YGNodeIsDirty(root));
    EXPECT_FALSE(YGNodeIsDirty(leaf));

    int marker = 0;
    YGNodeSetContext(leaf, &marker);
    EXPECT_EQ(YGNodeGetContext(leaf), &marker);
    EXPECT_EQ(YGNodeGetContext(root), nullptr);
}

// A chain of nodes: each the only child of the one before.
std::vector<YGNodeRef> Chain(FlexTestTree& tree, int length)
{
    // The first node is made before the loop, so the result holds at least one node whatever the
    // length. FlexTestTree owns the nodes; the vector only refers to them.
    std::vector<YGNodeRef> chain{tree.Node()};
    for (int i = 1; i < length; ++i) {
        chain.push_back(tree.Node(chain.back()));
    }
    return chain;
}

TEST(FlexTree, ChainsStopAtTheDepthLimit)
{
    FlexTestTree tree;
    std::vector<YGNodeRef> chain = Chain(tree, YG_MAX_TREE_DEPTH);
    ASSERT_EQ(YGNodeGetOwner(chain.back()), chain[chain.size() - 2]);
    YGNodeStyleSetHeight(chain.back(), 7);
    // The height is left open, so the 7 set on the last node climbs through all levels to the
    // first, while the width of 50 is passed down by stretching.
    YGNodeCalculateLayout(chain.front(), 50, NAN, YGDirectionLTR);
    EXPECT_EQ(YGNodeLayoutGetHeight(chain.front()), 7.0f);
    EXPECT_EQ(YGNodeLayoutGetWidth(chain.back()), 50.0f);

    // Node still creates and records the node when the insertion is refused, so it is freed with
    // the others.
    YGNodeRef past = tree.Node(chain.back());
    EXPECT_EQ(YGNodeGetOwner(past), nullptr);
    EXPECT_EQ(YGNodeGetChildCount(chain.back()), 0u);

    // A subtree too tall for its place fails as a whole: two levels below the second-to-last node.
    YGNodeRef pair = tree.Node();
    tree.Node(pair);
    // With a limit of N, the second-to-last node is at level N - 1, so pair and its child would
    // take levels N and N + 1. One node higher they take N - 1 and N, which fits.
    YGNodeInsertChild(chain[chain.size() - 2], pair, 0);
    EXPECT_EQ(YGNodeGetOwner(pair), nullptr);
    YGNodeInsertChild(chain[chain.size() - 3], pair, 0);
    EXPECT_EQ(YGNodeGetOwner(pair), chain[chain.size() - 3]);
}

// ---- A measure function is outside code: it must not start a layout or change a tree ------------------------

struct Reentry {
    YGConfigRef config;
    // A root without an owner, so inserting it or laying it out would be valid at any other time;
    // only the running layout can make those calls fail.
    YGNodeRef other;
    YGNodeRef owner;
    YGNodeRef self;
};
// Kept global because ReenteringMeasure gets only a const node and the size limits. It must be
// filled before the layout starts, and its pointers are good only while that test's tree lives.
Reentry g_reentry;

YGSize ReenteringMeasure(YGNodeConstRef, float, YGMeasureMode, float, YGMeasureMode)
{
    // The layout and tree calls report nothing here, so the test judges them afterwards by the
    // nodes' state. The returned 12 by 8 must still become the leaf's size.
    YGNodeCalculateLayout(g_reentry.other, 10, 10, YGDirectionLTR);
    YGNodeInsertChild(g_reentry.owner, g_reentry.other, 0);
    YGNodeRemoveChild(g_reentry.owner, g_reentry.self);
    YGNodeRemoveAllChildren(g_reentry.owner);
    YGNodeFree(g_reentry.self);
    YGConfigFree(g_reentry.config);  // freed twice at the tree's end if this went through
    return {12, 8};
}

TEST(FlexTree, LayoutsAndTreeChangesFailWhileALayoutRuns)
{
    FlexTestTree tree;
    YGNodeRef root = tree.Node();
    // Without this the leaf would be stretched to the root's width of 100 and its measured width
    // of 12 could not be seen.
    YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
    YGNodeRef leaf = tree.Node(root);
    YGNodeRef other = tree.Node(nullptr, 4, 4);
    g_reentry = {tree.Config(), other, root, leaf};
    YGNodeSetMeasureFunc(leaf, ReenteringMeasure);
    YGNodeCalculateLayout(root, 100, 100, YGDirectionLTR);

    EXPECT_EQ(YGNodeLayoutGetWidth(other), 0.0f);  // never laid out
    EXPECT_EQ(YGNodeGetOwner(other), nullptr);
    EXPECT_EQ(YGNodeGetChildCount(root), 1u);
    EXPECT_EQ(YGNodeGetOwner(leaf), root);
    EXPECT_EQ(YGNodeLayoutGetWidth(leaf), 12.0f);
    EXPECT_EQ(YGNodeLayoutGetHeight(leaf), 8.0f);

    // Once the layout is over, the same calls work.
    YGNodeCalculateLayout(other, 10, 10, YGDirectionLTR);
    EXPECT_EQ(YGNodeLayoutGetWidth(other), 4.0f);
}

}  // namespace
