// Tests of the flex-box layout: a table of small trees with hand-computed rectangles, measure functions, rounding.
#include "Flex/Flex.h"
#include "FlexTestTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks computed flex-box rectangles, and when measure functions are called, against values
// worked out by hand. Each table case builds a tree, lays it out once and compares every node with
// the rectangle at the same index, so the creation order of nodes is part of a case. The small
// builder functions return closures or rectangles that several cases share. The measure tests use
// one recording function with two globals, the log of calls and the size to answer with; a test
// clears the log before counting and restores the size after changing it.
struct Rect {
    float left;
    float top;
    float width;
    float height;
};

// One row of the table: build makes the tree, the layout runs with the size, direction and scale
// given here, and expected is matched by index.
struct LayoutCase {
    std::string name;
    std::function<void(FlexTestTree&)> build;
    // The size handed to the layout for the root; NAN leaves that axis undefined, so the root fits
    // its content.
    float width;
    float height;
    // One rectangle per node, in creation order (the root first).
    std::vector<Rect> expected;
    YGDirection direction = YGDirectionLTR;
    // Points per unit for rounding positions and sizes; 0 turns rounding off, so fractions such as
    // 100/3 stay.
    float scale = 0.0f;
};

// Creates the root, so it has to come before any other node of the tree. Yoga's default direction
// is column, hence the explicit row.
YGNodeRef Row(FlexTestTree& tree)
{
    YGNodeRef root = tree.Node();
    YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
    return root;
}

// A row of 100 that wraps three items of 40 (heights 10, 20, 10) into two lines, with this align-content.
std::function<void(FlexTestTree&)> WrappedRow(YGAlign alignContent, YGWrap wrap = YGWrapWrap)
{
    // Captured by value, because the closure runs after this function has returned.
    return [alignContent, wrap](FlexTestTree& tree) {
        YGNodeRef root = Row(tree);
        YGNodeStyleSetFlexWrap(root, wrap);
        YGNodeStyleSetAlignContent(root, alignContent);
        tree.Node(root, 40, 10);
        tree.Node(root, 40, 20);
        tree.Node(root, 40, 10);
    };
}

// The rectangles of that row when its lines start at these offsets from the cross start (the bottom when
// the wrap is reversed).
std::vector<Rect> WrappedRects(float firstLine, float secondLine, bool reverse)
{
    // A reversed wrap mirrors each box in the height of 100: at line offset 0 an item 10 high has
    // its top at 90 and one 20 high at 80, so both stand on the bottom edge.
    auto top = [reverse](float line, float height) { return reverse ? 100 - line - height : line; };
    return {{0, 0, 100, 100},
            {0, top(firstLine, 10), 40, 10},
            {40, top(firstLine, 20), 40, 20},
            {0, top(secondLine, 10), 40, 10}};
}

// Two lines (20 and 10 high) in 100 leave 70 to spread.
struct AlignContentCase {
    YGAlign align;
    const char* name;
    float firstLine;
    float secondLine;
};
const AlignContentCase kAlignContentCases[] = {
    {YGAlignFlexStart, "flex-start", 0, 20},
    {YGAlignFlexEnd, "flex-end", 70, 90},
    {YGAlignCenter, "center", 35, 55},
    {YGAlignStretch, "stretch", 0, 55},
    {YGAlignSpaceBetween, "space-between", 0, 90},
    {YGAlignSpaceAround, "space-around", 17.5f, 72.5f},
    {YGAlignSpaceEvenly, "space-evenly", 70.0f / 3.0f, 200.0f / 3.0f},
};

// A row of 100 x 10 with two items of 20 placed by this justify value.
std::function<void(FlexTestTree&)> JustifiedRow(YGJustify justify)
{
    return [justify](FlexTestTree& tree) {
        YGNodeRef root = Row(tree);
        YGNodeStyleSetJustifyContent(root, justify);
        tree.Node(root, 20);
        tree.Node(root, 20);
    };
}

// The two items leave 60 free. Space-around puts 15 at the ends and 30 between, so 15 and 65;
// space-evenly makes three gaps of 20, so 20 and 60. The height of 10 comes from stretching.
std::vector<Rect> JustifiedRects(float first, float second)
{
    return {{0, 0, 100, 10}, {first, 0, 20, 10}, {second, 0, 20, 10}};
}

// A row of 100 x 10 with three items of flex 1.
void Thirds(FlexTestTree& tree)
{
    YGNodeRef root = Row(tree);
    for (int i = 0; i < 3; ++i) {
        // Flex 1 sets the basis to 0, so each item is 33.33 wide. Rounding works on edges, not
        // widths: at scale 1 the edges 33.33 and 66.67 become 33 and 67, giving widths 33, 34, 33
        // without a gap. At scale 2 they become 33.5 and 66.5.
        YGNodeStyleSetFlex(tree.Node(root), 1);
    }
}

// An absolute child in a 100 x 100 root with padding 10 and border 2 on every edge.
std::function<void(FlexTestTree&)> Absolute(std::function<void(YGNodeRef root, YGNodeRef child)> style)
{
    // Insets count from inside the border, in a box of 96 x 96 starting at 2. Without insets the
    // child is placed in the content box, which starts at 12 and is 76 wide and high.
    return [style](FlexTestTree& tree) {
        YGNodeRef root = tree.Node();
        YGNodeStyleSetPadding(root, YGEdgeAll, 10);
        YGNodeStyleSetBorder(root, YGEdgeAll, 2);
        YGNodeRef child = tree.Node(root);
        YGNodeStyleSetPositionType(child, YGPositionTypeAbsolute);
        // Runs last, so a case can still change the root as well as the child.
        style(root, child);
    };
}

// Builds the table: the cases written out first, then the align-content cases generated from
// kAlignContentCases.
std::vector<LayoutCase> LayoutCases()
{
    std::vector<LayoutCase> cases = {
        {"row, a stretched item beside a sized one", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             t.Node(root, 20, 10);
             // Without a height the item is stretched to the root's 50, while its sibling keeps
             // its own 10.
             t.Node(root, 30);
         }, 100, 50, {{0, 0, 100, 50}, {0, 0, 20, 10}, {20, 0, 30, 50}}},
        {"row-reverse", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             // Replaces the direction set by Row. Items are then placed from the right: 100 - 20 =
             // 80, then 80 - 30 = 50.
             YGNodeStyleSetFlexDirection(root, YGFlexDirectionRowReverse);
             t.Node(root, 20, 10);
             t.Node(root, 30);
         }, 100, 50, {{0, 0, 100, 50}, {80, 0, 20, 10}, {50, 0, 30, 50}}},
        {"column", [](FlexTestTree& t) {
             YGNodeRef root = t.Node();
             // NAN leaves the width unset, so the item is stretched to 100.
             t.Node(root, NAN, 20);
             t.Node(root, NAN, 30);
         }, 100, 100, {{0, 0, 100, 100}, {0, 0, 100, 20}, {0, 20, 100, 30}}},
        {"column-reverse", [](FlexTestTree& t) {
             YGNodeRef root = t.Node();
             // Items stack from the bottom: 100 - 20 = 80, then 80 - 30 = 50.
             YGNodeStyleSetFlexDirection(root, YGFlexDirectionColumnReverse);
             t.Node(root, NAN, 20);
             t.Node(root, NAN, 30);
         }, 100, 100, {{0, 0, 100, 100}, {0, 80, 100, 20}, {0, 50, 100, 30}}},
        {"rtl row: start margin on the right", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             // In a right-to-left row the start edge is the right one: 100 - 5 - 20 = 75, and the
             // next item ends there at 75 - 30 = 45.
             YGNodeStyleSetMargin(t.Node(root, 20), YGEdgeStart, 5);
             t.Node(root, 30);
         }, 100, 50, {{0, 0, 100, 50}, {75, 0, 20, 50}, {45, 0, 30, 50}}, YGDirectionRTL},
        {"rtl column aligns flex-start to the right", [](FlexTestTree& t) {
             YGNodeRef root = t.Node();
             YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
             t.Node(root, 20, 10);
         }, 100, 100, {{0, 0, 100, 100}, {80, 0, 20, 10}}, YGDirectionRTL},
        {"grow shares by factor", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             // No item has a basis, so all 100 is free and is split 1 to 3.
             YGNodeStyleSetFlexGrow(t.Node(root), 1);
             YGNodeStyleSetFlexGrow(t.Node(root), 3);
         }, 100, 20, {{0, 0, 100, 20}, {0, 0, 25, 20}, {25, 0, 75, 20}}},
        {"grow from the flex basis", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeRef a = t.Node(root);
             YGNodeStyleSetFlexBasis(a, 20);
             YGNodeStyleSetFlexGrow(a, 1);
             YGNodeRef b = t.Node(root);
             // 40 percent of 100 is 40. With the other basis of 20 that leaves 40 free, 20 for
             // each item: 40 and 60.
             YGNodeStyleSetFlexBasisPercent(b, 40);
             YGNodeStyleSetFlexGrow(b, 1);
         }, 100, 20, {{0, 0, 100, 20}, {0, 0, 40, 20}, {40, 0, 60, 20}}},
        {"a max width freezes a growing item", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeRef a = t.Node(root);
             // An equal share would be 33.33. The maximum holds this item at 20, and the remaining
             // 80 is shared again by the other two, 40 each.
             YGNodeStyleSetMaxWidth(a, 20);
             YGNodeStyleSetFlexGrow(a, 1);
             YGNodeStyleSetFlexGrow(t.Node(root), 1);
             YGNodeStyleSetFlexGrow(t.Node(root), 1);
         }, 100, 20, {{0, 0, 100, 20}, {0, 0, 20, 20}, {20, 0, 40, 20}, {60, 0, 40, 20}}},
        {"shrink weighted by basis", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeRef a = t.Node(root);
             // The bases exceed the row by 50. Shrink factors are weighted by basis, 100 to 50, so
             // the items lose 33.33 and 16.67.
             YGNodeStyleSetFlexBasis(a, 100);
             YGNodeStyleSetFlexShrink(a, 1);
             YGNodeRef b = t.Node(root);
             YGNodeStyleSetFlexBasis(b, 50);
             YGNodeStyleSetFlexShrink(b, 1);
         }, 100, 20, {{0, 0, 100, 20}, {0, 0, 200.0f / 3.0f, 20}, {200.0f / 3.0f, 0, 100.0f / 3.0f, 20}}},
        {"a min width freezes a shrinking item", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeRef a = t.Node(root);
             YGNodeStyleSetFlexBasis(a, 100);
             YGNodeStyleSetFlexShrink(a, 1);
             // Shrinking alone would take this item to 66.67. The minimum holds it at 80, so the
             // other one has to go down to 20.
             YGNodeStyleSetMinWidth(a, 80);
             YGNodeRef b = t.Node(root);
             YGNodeStyleSetFlexBasis(b, 50);
             YGNodeStyleSetFlexShrink(b, 1);
         }, 100, 20, {{0, 0, 100, 20}, {0, 0, 80, 20}, {80, 0, 20, 20}}},
        {"justify flex-start", JustifiedRow(YGJustifyFlexStart), 100, 10, JustifiedRects(0, 20)},
        {"justify center", JustifiedRow(YGJustifyCenter), 100, 10, JustifiedRects(30, 50)},
        {"justify flex-end", JustifiedRow(YGJustifyFlexEnd), 100, 10, JustifiedRects(60, 80)},
        {"justify space-between", JustifiedRow(YGJustifySpaceBetween), 100, 10, JustifiedRects(0, 80)},
        {"justify space-around", JustifiedRow(YGJustifySpaceAround), 100, 10, JustifiedRects(15, 65)},
        {"justify space-evenly", JustifiedRow(YGJustifySpaceEvenly), 100, 10, JustifiedRects(20, 60)},
        {"auto margins on every edge centre an item", [](FlexTestTree& t) {
             // The free space is halved on both axes: (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20.
             YGNodeStyleSetMarginAuto(t.Node(Row(t), 20, 10), YGEdgeAll);
         }, 100, 50, {{0, 0, 100, 50}, {40, 20, 20, 10}}},
        {"an auto right margin takes the free space before justify", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeStyleSetJustifyContent(root, YGJustifyCenter);
             // The auto margin takes all 60 of the free space, so centering has nothing left to
             // move and the second item starts at 20 + 60 = 80.
             YGNodeStyleSetMarginAuto(t.Node(root, 20), YGEdgeRight);
             t.Node(root, 20);
         }, 100, 10, JustifiedRects(0, 80)},
        {"stretch leaves the margins", [](FlexTestTree& t) {
             YGNodeRef a = t.Node(Row(t), 20);
             // Stretching fills the cross size less the margins: 50 - 5 - 10 = 35.
             YGNodeStyleSetMargin(a, YGEdgeTop, 5);
             YGNodeStyleSetMargin(a, YGEdgeBottom, 10);
         }, 100, 50, {{0, 0, 100, 50}, {0, 5, 20, 35}}},
        {"align self over align items", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
             YGNodeStyleSetAlignSelf(t.Node(root, 20, 10), YGAlignFlexEnd);
             YGNodeStyleSetAlignSelf(t.Node(root, 20, 10), YGAlignCenter);
             // The only item without an align-self, so the root's flex-start applies to it.
             t.Node(root, 20, 10);
             YGNodeStyleSetAlignSelf(t.Node(root, 20), YGAlignStretch);
         }, 100, 50, {{0, 0, 100, 50}, {0, 40, 20, 10}, {20, 20, 20, 10}, {40, 0, 20, 10}, {60, 0, 20, 50}}},
        {"baseline: a leaf's bottom, a container's first child", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeStyleSetAlignItems(root, YGAlignBaseline);
             t.Node(root, 20, 10);
             t.Node(root, 20, 30);
             // The box has no baseline of its own and uses the bottom of its first child, 5. The
             // tallest ascent in the row is 30, so the tops are 30 - 10 = 20, 0 and 30 - 5 = 25.
             YGNodeRef box = t.Node(root, 20);
             t.Node(box, NAN, 5);
             t.Node(box, NAN, 20);
         }, 100, 50, {{0, 0, 100, 50}, {0, 20, 20, 10}, {20, 0, 20, 30}, {40, 25, 20, 25}, {0, 0, 20, 5},
                      {0, 5, 20, 20}}},
        {"padding, border and percentages", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             // Padding and the left border leave a content box of 175 x 80, starting at 15. Half
             // of it is 87.5 x 40, and the left margin of 10 percent is 17.5, so the item starts
             // at 32.5.
             YGNodeStyleSetPadding(root, YGEdgeAll, 10);
             YGNodeStyleSetBorder(root, YGEdgeLeft, 5);
             YGNodeRef a = t.Node(root);
             YGNodeStyleSetWidthPercent(a, 50);
             YGNodeStyleSetHeightPercent(a, 50);
             YGNodeStyleSetMarginPercent(a, YGEdgeLeft, 10);
             // The size includes padding, so this 17.5 stays inside the height of 40.
             YGNodeStyleSetPaddingPercent(a, YGEdgeTop, 10);
         }, 200, 100, {{0, 0, 200, 100}, {32.5f, 10, 87.5f, 40}}},
        {"padding percentages against the owner's width", [](FlexTestTree& t) {
             YGNodeRef root = t.Node();
             YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
             YGNodeRef a = t.Node(root);
             // Vertical percentages also refer to the width: 10 percent of 200 is 20 at the top
             // and 20 at the bottom, so 40. Against the height it would be 20.
             YGNodeStyleSetPaddingPercent(a, YGEdgeVertical, 10);
         }, 200, 100, {{0, 0, 200, 100}, {0, 0, 0, 40}}},
        {"gaps: column gutter in a row, row gutter between lines", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeStyleSetFlexWrap(root, YGWrapWrap);
             // Two items and one gutter take 90. A third would need 140, so it wraps and starts at
             // 10 + 5 = 15.
             YGNodeStyleSetGap(root, YGGutterColumn, 10);
             YGNodeStyleSetGap(root, YGGutterRow, 5);
             for (int i = 0; i < 3; ++i) {
                 t.Node(root, 40, 10);
             }
         }, 100, 100, {{0, 0, 100, 100}, {0, 0, 40, 10}, {50, 0, 40, 10}, {0, 15, 40, 10}}},
        {"gaps: row gutter in a column wins over all", [](FlexTestTree& t) {
             YGNodeRef root = t.Node();
             YGNodeStyleSetGap(root, YGGutterAll, 3);
             // The specific gutter beats the general one: the second item starts at 10 + 7 = 17,
             // not at 13.
             YGNodeStyleSetGap(root, YGGutterRow, 7);
             t.Node(root, NAN, 10);
             t.Node(root, NAN, 10);
         }, 100, 100, {{0, 0, 100, 100}, {0, 0, 100, 10}, {0, 17, 100, 10}}},
        {"gaps: all gutters", [](FlexTestTree& t) {
             YGNodeRef root = t.Node();
             YGNodeStyleSetGap(root, YGGutterAll, 3);
             t.Node(root, NAN, 10);
             t.Node(root, NAN, 10);
         }, 100, 100, {{0, 0, 100, 100}, {0, 0, 100, 10}, {0, 13, 100, 10}}},
        {"absolute with left and top", Absolute([](YGNodeRef, YGNodeRef c) {
             YGNodeStyleSetWidth(c, 20);
             YGNodeStyleSetHeight(c, 20);
             // Counted from inside the border and ignoring the padding: 2 + 5 = 7, and 2 + 6 = 8
             // for the top.
             YGNodeStyleSetPosition(c, YGEdgeLeft, 5);
             YGNodeStyleSetPosition(c, YGEdgeTop, 6);
         }), 100, 100, {{0, 0, 100, 100}, {7, 8, 20, 20}}},
        {"absolute with right and bottom", Absolute([](YGNodeRef, YGNodeRef c) {
             YGNodeStyleSetWidth(c, 20);
             YGNodeStyleSetHeight(c, 20);
             // From the far side: 100 - 2 - 5 - 20 = 73.
             YGNodeStyleSetPosition(c, YGEdgeRight, 5);
             YGNodeStyleSetPosition(c, YGEdgeBottom, 5);
         }), 100, 100, {{0, 0, 100, 100}, {73, 73, 20, 20}}},
        {"absolute sized by opposite insets", Absolute([](YGNodeRef, YGNodeRef c) {
             // With both insets and no size, the size is what remains: 96 - 20 = 76 wide, and the
             // full 96 high for insets of 0.
             YGNodeStyleSetPosition(c, YGEdgeHorizontal, 10);
             YGNodeStyleSetPosition(c, YGEdgeVertical, 0);
         }), 100, 100, {{0, 0, 100, 100}, {12, 2, 76, 96}}},
        {"absolute with percent insets of the padding box", Absolute([](YGNodeRef, YGNodeRef c) {
             YGNodeStyleSetWidth(c, 10);
             YGNodeStyleSetHeight(c, 10);
             // Percentages refer to the 96 inside the border: 48 + 2 = 50, and 24 + 2 = 26 for the
             // top.
             YGNodeStyleSetPositionPercent(c, YGEdgeLeft, 50);
             YGNodeStyleSetPositionPercent(c, YGEdgeTop, 25);
         }), 100, 100, {{0, 0, 100, 100}, {50, 26, 10, 10}}},
        {"absolute without insets: justify and align place it", Absolute([](YGNodeRef r, YGNodeRef c) {
             YGNodeStyleSetWidth(c, 20);
             YGNodeStyleSetHeight(c, 20);
             // The root is a column, so justify works vertically: 12 + (76 - 20) / 2 = 40. Align
             // flex-end works horizontally: 88 - 20 = 68.
             YGNodeStyleSetJustifyContent(r, YGJustifyCenter);
             YGNodeStyleSetAlignItems(r, YGAlignFlexEnd);
         }), 100, 100, {{0, 0, 100, 100}, {68, 40, 20, 20}}},
        {"relative offsets move a box, static ignores them", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
             YGNodeRef a = t.Node(root, 20, 10);
             YGNodeStyleSetPosition(a, YGEdgeLeft, 5);
             YGNodeStyleSetPosition(a, YGEdgeTop, 3);
             YGNodeRef b = t.Node(root, 20, 10);
             // Right and bottom insets move the box the other way: 20 - 4 = 16 and 0 - 2 = -2. The
             // offset does not shift siblings, so the next box still starts at 40.
             YGNodeStyleSetPosition(b, YGEdgeRight, 4);
             YGNodeStyleSetPosition(b, YGEdgeBottom, 2);
             YGNodeRef c = t.Node(root, 20, 10);
             YGNodeStyleSetPositionType(c, YGPositionTypeStatic);
             YGNodeStyleSetPosition(c, YGEdgeLeft, 100);
             // The place in the row is 60, and 10 percent of the root's 100 moves the box to 70.
             YGNodeStyleSetPositionPercent(t.Node(root, 20, 10), YGEdgeLeft, 10);
         }, 100, 50, {{0, 0, 100, 50}, {5, 3, 20, 10}, {16, -2, 20, 10}, {40, 0, 20, 10}, {70, 0, 20, 10}}},
        {"display none gives a zero box and is skipped", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             t.Node(root, 20);
             YGNodeRef hidden = t.Node(root, 20);
             YGNodeStyleSetDisplay(hidden, YGDisplayNone);
             // A child of the hidden node must be zeroed too, even though it has a size of its
             // own.
             t.Node(hidden, 5, 5);
             t.Node(root, 20);
         }, 100, 50, {{0, 0, 100, 50}, {0, 0, 20, 50}, {0, 0, 0, 0}, {0, 0, 0, 0}, {20, 0, 20, 50}}},
        {"aspect ratio derives the missing size", [](FlexTestTree& t) {
             YGNodeRef root = t.Node();
             // The ratio is width over height: the stretched width of 100 gives a height of 50.
             // The next item has width 20 and ratio 0.5, so height 40.
             YGNodeStyleSetAspectRatio(t.Node(root), 2);
             YGNodeRef b = t.Node(root, 20);
             YGNodeStyleSetAlignSelf(b, YGAlignFlexStart);
             YGNodeStyleSetAspectRatio(b, 0.5f);
         }, 100, 100, {{0, 0, 100, 100}, {0, 0, 100, 50}, {0, 50, 20, 40}}},
        {"flex shorthand: grow with basis 0, negative shrinks", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             // The basis of 0 from the shorthand replaces the width of 50, so the items split all
             // 100 as 25 and 75.
             YGNodeStyleSetFlex(t.Node(root, 50), 1);
             YGNodeStyleSetFlex(t.Node(root), 3);
         }, 100, 10, {{0, 0, 100, 10}, {0, 0, 25, 10}, {25, 0, 75, 10}}},
        {"flex shorthand: negative flex shrinks", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             // A negative flex keeps the width as the basis and allows shrinking: 160 is 60 too
             // much, so each item loses 30.
             YGNodeStyleSetFlex(t.Node(root, 80), -1);
             YGNodeStyleSetFlex(t.Node(root, 80), -1);
         }, 100, 10, {{0, 0, 100, 10}, {0, 0, 50, 10}, {50, 0, 50, 10}}},
        {"flex shorthand: a grow of its own wins", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeRef a = t.Node(root);
             YGNodeStyleSetFlex(a, 1);
             // The explicit 0 beats the grow factor from the shorthand, so this item stays 0 wide
             // and the other takes the whole row.
             YGNodeStyleSetFlexGrow(a, 0);
             YGNodeStyleSetFlex(t.Node(root), 1);
         }, 100, 10, {{0, 0, 100, 10}, {0, 0, 0, 10}, {0, 0, 100, 10}}},
        {"a root without a size fits its content", [](FlexTestTree& t) {
             // The widest child sets the width, 50, and the heights add up to 35. The child
             // without a width is then stretched to 50.
             YGNodeRef root = t.Node();
             t.Node(root, 30, 10);
             t.Node(root, 50, 20);
             t.Node(root, NAN, 5);
         }, NAN, NAN, {{0, 0, 50, 35}, {0, 0, 30, 10}, {0, 10, 50, 20}, {0, 30, 50, 5}}},
        {"a root without a size takes the given size within its max", [](FlexTestTree& t) {
             YGNodeStyleSetMaxWidth(t.Node(), 150);
         }, 200, 300, {{0, 0, 150, 300}}},
        {"a root's own size wins over the given size", [](FlexTestTree& t) {
             // A null owner makes this node the root.
             t.Node(nullptr, 40, 30);
         }, 200, 300, {{0, 0, 40, 30}}},
        {"rounding at scale 1", Thirds, 100, 10, {{0, 0, 100, 10}, {0, 0, 33, 10}, {33, 0, 34, 10}, {67, 0, 33, 10}},
         YGDirectionLTR, 1.0f},
        {"rounding at scale 2", Thirds, 100, 10,
         {{0, 0, 100, 10}, {0, 0, 33.5f, 10}, {33.5f, 0, 33, 10}, {66.5f, 0, 33.5f, 10}}, YGDirectionLTR, 2.0f},
        {"no rounding at scale 0", Thirds, 100, 10,
         {{0, 0, 100, 10}, {0, 0, 100.0f / 3, 10}, {100.0f / 3, 0, 100.0f / 3, 10}, {200.0f / 3, 0, 100.0f / 3, 10}},
         YGDirectionLTR, 0.0f},
    };
    for (const AlignContentCase& align : kAlignContentCases) {
        // The same offsets serve both wraps, since WrappedRects mirrors them for the reversed one.
        for (YGWrap wrap : {YGWrapWrap, YGWrapWrapReverse}) {
            std::string name = std::string(wrap == YGWrapWrap ? "wrap" : "wrap-reverse") + ", align-content " +
                               align.name;
            cases.push_back({name, WrappedRow(align.align, wrap), 100, 100,
                             WrappedRects(align.firstLine, align.secondLine, wrap == YGWrapWrapReverse)});
        }
    }
    return cases;
}

TEST(FlexLayout, EveryTreeOfTheTable)
{
    for (const LayoutCase& layoutCase : LayoutCases()) {
        SCOPED_TRACE(layoutCase.name);
        // A new tree for each case, so no style or cached result carries over.
        FlexTestTree tree(layoutCase.scale);
        layoutCase.build(tree);
        YGNodeCalculateLayout(tree.Root(), layoutCase.width, layoutCase.height, layoutCase.direction);
        // Asserted, because the loop below indexes the nodes by the position of the expected
        // rectangle.
        ASSERT_EQ(tree.Nodes().size(), layoutCase.expected.size());
        for (size_t i = 0; i < layoutCase.expected.size(); ++i) {
            SCOPED_TRACE("node " + std::to_string(i));
            YGNodeRef node = tree.Nodes()[i];
            const Rect& want = layoutCase.expected[i];
            // The tolerance covers thirds, which float cannot hold exactly, and stays far below
            // the half point that rounding at scale 2 works with.
            EXPECT_NEAR(YGNodeLayoutGetLeft(node), want.left, 0.01f);
            EXPECT_NEAR(YGNodeLayoutGetTop(node), want.top, 0.01f);
            EXPECT_NEAR(YGNodeLayoutGetWidth(node), want.width, 0.01f);
            EXPECT_NEAR(YGNodeLayoutGetHeight(node), want.height, 0.01f);
        }
    }
}

TEST(FlexLayout, RightAndBottomAreDistancesFromTheOwnersFarEdges)
{
    FlexTestTree tree;
    YGNodeRef root = Row(tree);
    YGNodeStyleSetPadding(root, YGEdgeAll, 5);
    YGNodeRef child = tree.Node(root, 20, 10);
    YGNodeStyleSetAlignSelf(child, YGAlignFlexStart);
    YGNodeCalculateLayout(root, 100, 50, YGDirectionLTR);
    // Measured to the owner's outer edge, so the padding is included: 100 - 5 - 20 = 75, and 50 -
    // 5 - 10 = 35 for the bottom.
    EXPECT_FLOAT_EQ(YGNodeLayoutGetRight(child), 75);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetBottom(child), 35);
}

TEST(FlexLayout, OverflowIsReportedWhenItemsDoNotFit)
{
    FlexTestTree tree;
    YGNodeRef root = Row(tree);
    // Items do not shrink by default here, so 160 stays in a row of 100 and the second item keeps
    // its place at 80.
    tree.Node(root, 80);
    YGNodeRef second = tree.Node(root, 80);
    YGNodeCalculateLayout(root, 100, 10, YGDirectionLTR);
    EXPECT_TRUE(YGNodeLayoutGetHadOverflow(root));
    EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(second), 80);

    // 80 + 20 fills the row exactly, which is no overflow; the flag of the first layout must be
    // cleared by the second.
    YGNodeStyleSetWidth(second, 20);
    YGNodeCalculateLayout(root, 100, 10, YGDirectionLTR);
    EXPECT_FALSE(YGNodeLayoutGetHadOverflow(root));
}

TEST(FlexLayout, EdgeResultsFollowTheLayoutDirection)
{
    FlexTestTree tree;
    YGNodeRef root = Row(tree);
    YGNodeRef child = tree.Node(root, 20);
    // Start means right in the right-to-left layout and left in the other. The left margin of 9
    // therefore shows only in the first layout, and in the second the 3 takes its place.
    YGNodeStyleSetMargin(child, YGEdgeStart, 3);
    YGNodeStyleSetMargin(child, YGEdgeLeft, 9);  // start wins over left
    YGNodeStyleSetPadding(child, YGEdgeEnd, 4);
    // Horizontal beats all, so left and right borders are 1; the top has no closer setting and
    // falls back to 7.
    YGNodeStyleSetBorder(child, YGEdgeHorizontal, 1);
    YGNodeStyleSetBorder(child, YGEdgeAll, 7);

    YGNodeCalculateLayout(root, 100, 10, YGDirectionRTL);
    EXPECT_EQ(YGNodeLayoutGetDirection(child), YGDirectionRTL);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetMargin(child, YGEdgeRight), 3);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetMargin(child, YGEdgeLeft), 9);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetMargin(child, YGEdgeStart), 3);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetPadding(child, YGEdgeLeft), 4);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetPadding(child, YGEdgeEnd), 4);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetBorder(child, YGEdgeRight), 1);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetBorder(child, YGEdgeTop), 7);
    // All is a way to set several edges, not one resolved edge, so there is no single result to
    // return.
    EXPECT_TRUE(std::isnan(YGNodeLayoutGetMargin(child, YGEdgeAll)));

    YGNodeCalculateLayout(root, 100, 10, YGDirectionLTR);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetMargin(child, YGEdgeLeft), 3);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(child), 3);
}

// ---- Measure functions ----------------------------------------------------------------------------------------

struct MeasureCall {
    // One request to a measure function. NAN stands for an undefined size, which has to be
    // compared with isnan.
    float width;
    YGMeasureMode widthMode;
    float height;
    YGMeasureMode heightMode;
};

// Shared by the measure tests; cleared before each layout whose calls are counted.
std::vector<MeasureCall> g_calls;
// The answer of RecordingMeasure. A test that changes it has to restore 30 x 15, because the
// expected sizes of other tests build on that.
YGSize g_measured = {30, 15};

YGSize RecordingMeasure(YGNodeConstRef, float width, YGMeasureMode widthMode, float height, YGMeasureMode heightMode)
{
    g_calls.push_back({width, widthMode, height, heightMode});
    return g_measured;
}

// The leaf's width and height and the exact sequence of calls are compared; its left and top are
// not.
struct MeasureCase {
    const char* name;
    std::function<YGNodeRef(FlexTestTree&)> build;  // returns the measured leaf
    float width;
    float height;
    Rect leaf;
    std::vector<MeasureCall> calls;
};

TEST(FlexLayout, MeasureFunctionsAreAskedWithTheRightModes)
{
    const float U = NAN;
    const std::vector<MeasureCase> cases = {
        {"stretched across a row", [](FlexTestTree& t) { return t.Node(Row(t)); }, 100, 50, {0, 0, 30, 50},
         {{100, YGMeasureModeAtMost, 50, YGMeasureModeExactly}}},
        {"not stretched", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
             return t.Node(root);
         }, 100, 50, {0, 0, 30, 15},
         {{100, YGMeasureModeAtMost, 50, YGMeasureModeAtMost}}},
        {"grown past its content", [](FlexTestTree& t) {
             YGNodeRef root = Row(t);
             YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
             YGNodeRef leaf = t.Node(root);
             // Two calls: the first asks for the content size as the basis, the second for the
             // height once growing has fixed the width at 100.
             YGNodeStyleSetFlexGrow(leaf, 1);
             return leaf;
         }, 100, 50, {0, 0, 100, 15},
         {{100, YGMeasureModeAtMost, 50, YGMeasureModeAtMost}, {100, YGMeasureModeExactly, 50, YGMeasureModeAtMost}}},
        {"inside padding, in an unsized root", [](FlexTestTree& t) {
             YGNodeRef leaf = t.Node(t.Node());
             // The measured size covers only the content; the padding is added to it: 30 + 4 = 34
             // and 15 + 4 = 19.
             YGNodeStyleSetPadding(leaf, YGEdgeAll, 2);
             return leaf;
         }, U, U, {0, 0, 34, 19},
         {{U, YGMeasureModeUndefined, U, YGMeasureModeUndefined}}},
        {"both sizes exact: not asked", [](FlexTestTree& t) {
             YGNodeRef leaf = t.Node(t.Node());
             // The height is set and the width is stretched to 100, so there is nothing left to
             // ask.
             YGNodeStyleSetHeight(leaf, 10);
             return leaf;
         }, 100, 100, {0, 0, 100, 10}, {}},
    };
    for (const MeasureCase& measureCase : cases) {
        SCOPED_TRACE(measureCase.name);
        FlexTestTree tree;
        YGNodeRef leaf = measureCase.build(tree);
        // Set after the tree is built; Yoga accepts a measure function only on a node without
        // children.
        YGNodeSetMeasureFunc(leaf, RecordingMeasure);
        g_calls.clear();
        YGNodeCalculateLayout(tree.Root(), measureCase.width, measureCase.height, YGDirectionLTR);
        EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(leaf), measureCase.leaf.width);
        EXPECT_FLOAT_EQ(YGNodeLayoutGetHeight(leaf), measureCase.leaf.height);
        // Asserted before the loop, which uses the index of a recorded call in the expected list.
        ASSERT_EQ(g_calls.size(), measureCase.calls.size());
        for (size_t i = 0; i < g_calls.size(); ++i) {
            const MeasureCall& want = measureCase.calls[i];
            EXPECT_EQ(g_calls[i].widthMode, want.widthMode) << i;
            EXPECT_EQ(g_calls[i].heightMode, want.heightMode) << i;
            // NAN is not equal to itself, so two undefined sizes need a check of their own.
            EXPECT_TRUE(g_calls[i].width == want.width || (std::isnan(want.width) && std::isnan(g_calls[i].width)));
            EXPECT_TRUE(g_calls[i].height == want.height ||
                        (std::isnan(want.height) && std::isnan(g_calls[i].height)));
        }
    }
}

TEST(FlexLayout, OnlyDirtyLeavesAreMeasuredAgain)
{
    FlexTestTree tree(1.0f);
    YGNodeRef root = Row(tree);
    YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
    YGNodeRef first = tree.Node(root);
    YGNodeRef second = tree.Node(root);
    YGNodeSetMeasureFunc(first, RecordingMeasure);
    YGNodeSetMeasureFunc(second, RecordingMeasure);
    g_calls.clear();
    // The fractional width is combined with rounding to whole points, so reuse in the next layout
    // must not depend on rounded sizes.
    YGNodeCalculateLayout(root, 100.5f, 50, YGDirectionLTR);
    EXPECT_EQ(g_calls.size(), 2u);

    g_calls.clear();
    YGNodeCalculateLayout(root, 100.5f, 50, YGDirectionLTR);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(second), 30);

    g_measured = {40, 15};
    // The tree cannot see that g_measured has changed, so without the mark it would go on using
    // the cached 30.
    YGNodeMarkDirty(first);
    YGNodeCalculateLayout(root, 100.5f, 50, YGDirectionLTR);
    EXPECT_EQ(g_calls.size(), 1u);
    // The second leaf moves although it was not measured again: its position is recomputed from
    // the new width of the first.
    EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(second), 40);

    // A new owner size reaches every node again.
    g_calls.clear();
    YGNodeCalculateLayout(root, 20, 50, YGDirectionLTR);
    EXPECT_EQ(g_calls.size(), 2u);
    g_measured = {30, 15};
}

TEST(FlexLayout, AHiddenSubtreeIsPlacedAgainWhenItShows)
{
    FlexTestTree tree;
    YGNodeRef root = Row(tree);
    YGNodeRef box = tree.Node(root, 40);
    YGNodeRef inner = tree.Node(box);
    YGNodeStyleSetPadding(inner, YGEdgeAll, 5);
    YGNodeRef leaf = tree.Node(inner, 10, 10);
    YGNodeCalculateLayout(root, 100, 50, YGDirectionLTR);
    // Guards the rest of the test: the later checks mean little unless the leaf starts at the 5
    // given by the padding.
    ASSERT_FLOAT_EQ(YGNodeLayoutGetLeft(leaf), 5);

    YGNodeStyleSetDisplay(box, YGDisplayNone);
    YGNodeCalculateLayout(root, 100, 50, YGDirectionLTR);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(leaf), 0);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(inner), 0);

    // Nothing inside the box has changed its style since the first layout. Reusing the inner
    // results unseen would leave the zeros written while the box was hidden.
    YGNodeStyleSetDisplay(box, YGDisplayFlex);
    YGNodeCalculateLayout(root, 100, 50, YGDirectionLTR);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(leaf), 5);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetTop(leaf), 5);
    // The inner node has no width of its own; 40 comes from stretching in the box.
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(inner), 40);
}

TEST(FlexLayout, MeasuredSizesThatAreNegativeOrNotFiniteCountAsZero)
{
    // Covers both signs of infinity, NAN and plain negatives; one unfiltered value would spread
    // into positions and sizes computed from it.
    for (YGSize bad : {YGSize{-5, -1}, YGSize{NAN, NAN}, YGSize{INFINITY, -INFINITY}}) {
        FlexTestTree tree;
        YGNodeRef root = Row(tree);
        YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
        YGNodeRef leaf = tree.Node(root);
        YGNodeSetMeasureFunc(leaf, RecordingMeasure);
        g_measured = bad;
        YGNodeCalculateLayout(root, 100, 50, YGDirectionLTR);
        // Compared exactly, since a rejected size must become 0 itself and not a value near it.
        EXPECT_EQ(YGNodeLayoutGetWidth(leaf), 0.0f);
        EXPECT_EQ(YGNodeLayoutGetHeight(leaf), 0.0f);
    }
    // Restores the shared answer, so the other measure tests do not depend on the order in which
    // tests run.
    g_measured = {30, 15};
}

}  // namespace
