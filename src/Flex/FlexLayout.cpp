// FlexLayout: the flex-box layout: flex bases, lines, flexing, alignment, absolute children, rounding, results.
#include "Flex/FlexLayout.h"

#include "Flex/FlexConfig.h"
#include "Flex/FlexNode.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>

namespace {

static_assert(int{FLEX_LEFT} == int{YGEdgeLeft} && int{FLEX_TOP} == int{YGEdgeTop} &&
                  int{FLEX_RIGHT} == int{YGEdgeRight} && int{FLEX_BOTTOM} == int{YGEdgeBottom},
              "the four sides share the edges' numbers");

// Float noise below this is no free space, no overflow and no min or max violation.
constexpr float kEpsilon = 0.0001f;

bool g_running = false;
// The number of the running layout: entries of older ones hold only for clean nodes; 0 is never a layout's.
uint32_t g_generation = 0;

// A border-box size bound for one axis of a node; size is NaN when the mode is undefined.
struct Constraint {
    float size;
    YGMeasureMode mode;
};

constexpr Constraint kUnbounded = {NAN, YGMeasureModeUndefined};

// One container's view of the layout it is running.
struct Frame {
    YGNode* node;
    int main;  // 0 horizontal, 1 vertical
    int cross;
    bool mainReverse;
    bool crossReverse;
    bool wrap;
    Constraint bound[2];
    float inner[2];  // content box, NaN when undefined
    float base[2];   // what the children's percentages resolve against
    float gapMain;
    float gapCross;
};

int LeadSide(int axis)
{
    return axis == 0 ? FLEX_LEFT : FLEX_TOP;
}

int TrailSide(int axis)
{
    return axis == 0 ? FLEX_RIGHT : FLEX_BOTTOM;
}

float Max(float a, float b)
{
    return a > b ? a : b;
}

// Start and end follow the direction and win over the side itself, then horizontal or vertical, then all:
// the edges to try per direction (ltr, rtl) and side, -1 ending a shorter list.
constexpr int8_t kEdgeOrder[2][FLEX_SIDES][4] = {
    {{YGEdgeStart, YGEdgeLeft, YGEdgeHorizontal, YGEdgeAll},
     {YGEdgeTop, YGEdgeVertical, YGEdgeAll, -1},
     {YGEdgeEnd, YGEdgeRight, YGEdgeHorizontal, YGEdgeAll},
     {YGEdgeBottom, YGEdgeVertical, YGEdgeAll, -1}},
    {{YGEdgeEnd, YGEdgeLeft, YGEdgeHorizontal, YGEdgeAll},
     {YGEdgeTop, YGEdgeVertical, YGEdgeAll, -1},
     {YGEdgeStart, YGEdgeRight, YGEdgeHorizontal, YGEdgeAll},
     {YGEdgeBottom, YGEdgeVertical, YGEdgeAll, -1}},
};

int ResolveEdge(uint16_t setEdges, int side, bool rtl)
{
    if (setEdges == 0) {
        return -1;
    }
    for (int8_t edge : kEdgeOrder[rtl ? 1 : 0][side]) {
        if (edge >= 0 && (setEdges & (1u << edge)) != 0) {
            return edge;
        }
    }
    return -1;
}

float ResolveValue(YGValue value, float base)
{
    if (value.unit == YGUnitPoint) {
        return value.value;
    }
    if (value.unit == YGUnitPercent && FlexIsDefined(base)) {
        return value.value * base * 0.01f;
    }
    return NAN;
}

// A length of one side; NaN when no edge sets it. An auto edge reports itself and counts as 0.
float EdgeLength(const YGValue* edges, uint16_t setEdges, int side, bool rtl, float base, bool* isAuto)
{
    int edge = ResolveEdge(setEdges, side, rtl);
    if (edge < 0) {
        return NAN;
    }
    if (edges[edge].unit == YGUnitAuto) {
        if (isAuto != nullptr) {
            *isAuto = true;
        }
        return 0.0f;
    }
    return ResolveValue(edges[edge], base);
}

bool SameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

float OrZero(float value)
{
    return FlexIsDefined(value) ? value : 0.0f;
}

float SidePB(const YGNode* node, int side)
{
    return node->layout.padding[side] + node->layout.border[side];
}

// Resolves the node's direction, margins, paddings, borders and min and max sizes against its owner (again only
// when its style, its owner's sizes or its direction changed).
void PrepareNode(YGNode* node, bool ownerRtl, float baseWidth, float baseHeight)
{
    const FlexStyle& style = node->style;
    bool rtl = style.direction == YGDirectionInherit ? ownerRtl : style.direction == YGDirectionRTL;
    if (!node->styleChanged && node->prepared.generation != 0 && node->rtl == rtl &&
        SameFloat(node->prepared.ownerSize[0], baseWidth) && SameFloat(node->prepared.ownerSize[1], baseHeight)) {
        return;
    }
    node->styleChanged = false;
    node->prepared.generation = 1;
    node->prepared.ownerSize[0] = baseWidth;
    node->prepared.ownerSize[1] = baseHeight;
    node->rtl = rtl;
    node->layout.direction = rtl ? YGDirectionRTL : YGDirectionLTR;
    node->autoMargins = 0;
    if ((style.marginEdges | style.paddingEdges | style.borderEdges) == 0) {
        std::memset(node->layout.margin, 0, sizeof(node->layout.margin));
        std::memset(node->layout.padding, 0, sizeof(node->layout.padding));
        std::memset(node->layout.border, 0, sizeof(node->layout.border));
    }
    for (int side = 0; side < FLEX_SIDES && (style.marginEdges | style.paddingEdges | style.borderEdges) != 0; ++side) {
        bool isAuto = false;
        node->layout.margin[side] = OrZero(EdgeLength(style.margin, style.marginEdges, side, rtl, baseWidth, &isAuto));
        node->autoMargins |= isAuto ? static_cast<uint8_t>(1u << side) : 0;
        float padding = EdgeLength(style.padding, style.paddingEdges, side, rtl, baseWidth, nullptr);
        node->layout.padding[side] = Max(0.0f, OrZero(padding));
        int edge = ResolveEdge(style.borderEdges, side, rtl);
        node->layout.border[side] = edge < 0 ? 0.0f : Max(0.0f, style.border[edge]);
    }
    const float base[2] = {baseWidth, baseHeight};
    for (int axis = 0; axis < 2; ++axis) {
        node->minSize[axis] = ResolveValue(style.minDimension[axis], base[axis]);
        node->maxSize[axis] = ResolveValue(style.maxDimension[axis], base[axis]);
        node->paddingBorder[axis] = SidePB(node, LeadSide(axis)) + SidePB(node, TrailSide(axis));
        node->marginSum[axis] = node->layout.margin[LeadSide(axis)] + node->layout.margin[TrailSide(axis)];
    }
}

float PaddingBorder(const YGNode* node, int axis)
{
    return node->paddingBorder[axis];
}

float MarginSum(const YGNode* node, int axis)
{
    return node->marginSum[axis];
}

// Within min and max, and never below the padding and border.
float Bound(const YGNode* node, int axis, float value)
{
    if (FlexIsDefined(node->maxSize[axis]) && value > node->maxSize[axis]) {
        value = node->maxSize[axis];
    }
    if (FlexIsDefined(node->minSize[axis]) && value < node->minSize[axis]) {
        value = node->minSize[axis];
    }
    return Max(value, PaddingBorder(node, axis));
}

float Dimension(const YGNode* node, int axis, float base)
{
    return ResolveValue(node->style.dimension[axis], base);
}

float Grow(const YGNode* node)
{
    const FlexStyle& style = node->style;
    float grow = FlexIsDefined(style.flexGrow) ? style.flexGrow : (style.flex > 0.0f ? style.flex : 0.0f);
    return Max(grow, 0.0f);
}

float Shrink(const YGNode* node)
{
    const FlexStyle& style = node->style;
    float shrink = FlexIsDefined(style.flexShrink) ? style.flexShrink : (style.flex < 0.0f ? -style.flex : 0.0f);
    return Max(shrink, 0.0f);
}

YGAlign AlignOf(const YGNode* child, const YGNode* owner)
{
    return child->style.alignSelf == YGAlignAuto ? owner->style.alignItems : child->style.alignSelf;
}

bool Flows(const YGNode* child)
{
    return child->style.display != YGDisplayNone && child->style.positionType != YGPositionTypeAbsolute;
}

// ---- Measurement cache: one layout asks a node the same question several times -------------------------

// An entry answers a request on one axis when the request is the same, or when its size is exactly the size
// the entry came to, or leaves at least as much room as the entry's content took.
bool AxisAnswers(const FlexCacheEntry& entry, int axis, Constraint request)
{
    if (entry.mode[axis] == request.mode && SameFloat(entry.available[axis], request.size)) {
        return true;
    }
    switch (request.mode) {
    case YGMeasureModeExactly: return std::fabs(entry.size[axis] - request.size) < kEpsilon;
    case YGMeasureModeAtMost:
        if (entry.mode[axis] == YGMeasureModeUndefined) {
            return entry.size[axis] <= request.size + kEpsilon;
        }
        return entry.mode[axis] == YGMeasureModeAtMost && entry.available[axis] > request.size &&
               entry.size[axis] <= request.size + kEpsilon;
    default: return false;
    }
}

// The size the entry gives for this request, when it answers it.
// Entries of this layout, and of earlier ones while the node is clean (its subtree and style unchanged), hold.
bool EntryCurrent(const YGNode* node, const FlexCacheEntry& entry)
{
    return entry.generation == g_generation || (entry.generation != 0 && !node->dirty);
}

bool EntryAnswers(const YGNode* node, const FlexCacheEntry& entry, const Constraint bound[2],
                  const float ownerSize[2], float size[2])
{
    if (!EntryCurrent(node, entry) || entry.rtl != node->rtl || !SameFloat(entry.ownerSize[0], ownerSize[0]) ||
        !SameFloat(entry.ownerSize[1], ownerSize[1]) || !AxisAnswers(entry, 0, bound[0]) ||
        !AxisAnswers(entry, 1, bound[1])) {
        return false;
    }
    for (int axis = 0; axis < 2; ++axis) {
        size[axis] = bound[axis].mode == YGMeasureModeExactly ? bound[axis].size : entry.size[axis];
    }
    return true;
}

bool CacheFind(const YGNode* node, const Constraint bound[2], const float ownerSize[2], float size[2])
{
    if (node->dirty && node->cacheGeneration != g_generation) {
        return false;  // nothing of this layout yet, and nothing older holds
    }
    for (const FlexCacheEntry& entry : node->cache) {
        if (EntryAnswers(node, entry, bound, ownerSize, size)) {
            return true;
        }
    }
    return false;
}

void FillEntry(const YGNode* node, FlexCacheEntry& entry, const Constraint bound[2], const float ownerSize[2],
               const float size[2])
{
    entry.rtl = node->rtl;
    for (int axis = 0; axis < 2; ++axis) {
        entry.available[axis] = bound[axis].size;
        entry.mode[axis] = bound[axis].mode;
        entry.ownerSize[axis] = ownerSize[axis];
        entry.size[axis] = size[axis];
    }
    entry.generation = g_generation;
}

void CacheStore(YGNode* node, const Constraint bound[2], const float ownerSize[2], const float size[2])
{
    FillEntry(node, node->cache[node->cacheNext], bound, ownerSize, size);
    node->cacheGeneration = g_generation;
    node->cacheNext = (node->cacheNext + 1) % kFlexCacheEntries;
}

// ---- One node -----------------------------------------------------------------------------------------------

void LayoutNode(YGNode* node, Constraint width, Constraint height, const float ownerSize[2], bool perform,
                float size[2]);

// Sizes from the node's own style: a definite width or height, then the aspect ratio, within min and max.
void ResolveOwnSize(const YGNode* node, Constraint bound[2], const float ownerSize[2])
{
    for (int axis = 0; axis < 2; ++axis) {
        YGUnit unit = node->style.dimension[axis].unit;
        if (bound[axis].mode == YGMeasureModeExactly || (unit != YGUnitPoint && unit != YGUnitPercent)) {
            continue;
        }
        float dimension = Dimension(node, axis, ownerSize[axis]);
        if (FlexIsDefined(dimension)) {
            bound[axis] = {dimension, YGMeasureModeExactly};
        }
    }
    float ratio = node->style.aspectRatio;
    if (FlexIsDefined(ratio)) {
        // A ratio far from 1 can overflow a derived size: that size then stays undefined.
        if (bound[0].mode == YGMeasureModeExactly && bound[1].mode != YGMeasureModeExactly &&
            std::isfinite(bound[0].size / ratio)) {
            bound[1] = {bound[0].size / ratio, YGMeasureModeExactly};
        } else if (bound[1].mode == YGMeasureModeExactly && bound[0].mode != YGMeasureModeExactly &&
                   std::isfinite(bound[1].size * ratio)) {
            bound[0] = {bound[1].size * ratio, YGMeasureModeExactly};
        }
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (bound[axis].mode == YGMeasureModeExactly) {
            bound[axis].size = Bound(node, axis, bound[axis].size);
        } else if (bound[axis].mode == YGMeasureModeAtMost && FlexIsDefined(bound[axis].size)) {
            bound[axis].size = Max(bound[axis].size, 0.0f);
        } else {
            bound[axis] = kUnbounded;
        }
    }
}

// A measured size the layout can use: negative or not finite counts as 0.
float SafeMeasured(float value)
{
    return (std::isfinite(value) && value > 0.0f) ? value : 0.0f;
}

void LayoutLeaf(YGNode* node, const Constraint bound[2], float size[2])
{
    bool exact = bound[0].mode == YGMeasureModeExactly && bound[1].mode == YGMeasureModeExactly;
    float content[2] = {0.0f, 0.0f};
    if (node->measure != nullptr && !exact) {
        float inner[2];
        for (int axis = 0; axis < 2; ++axis) {
            inner[axis] = bound[axis].mode == YGMeasureModeUndefined
                              ? NAN
                              : Max(0.0f, bound[axis].size - PaddingBorder(node, axis));
        }
        YGSize measured = node->measure(node, inner[0], bound[0].mode, inner[1], bound[1].mode);
        content[0] = SafeMeasured(measured.width);
        content[1] = SafeMeasured(measured.height);
    }
    for (int axis = 0; axis < 2; ++axis) {
        size[axis] = bound[axis].mode == YGMeasureModeExactly
                         ? bound[axis].size
                         : Bound(node, axis, content[axis] + PaddingBorder(node, axis));
    }
}

// A hidden subtree: zero boxes, and placements that no longer hold when it shows again.
void ZeroTree(YGNode* node)
{
    node->placed.generation = 0;
    std::memset(node->computedPosition, 0, sizeof(node->computedPosition));
    std::memset(node->computedDimension, 0, sizeof(node->computedDimension));
    node->layout.hadOverflow = false;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        ZeroTree(node->children[i]);
    }
}

// ---- Containers ----------------------------------------------------------------------------------------------

float Gap(const YGNode* node, YGGutter gutter)
{
    const float* gap = node->style.gap;
    float value = FlexIsDefined(gap[gutter]) ? gap[gutter] : gap[YGGutterAll];
    return Max(OrZero(value), 0.0f);
}

Frame MakeFrame(YGNode* node, const Constraint bound[2])
{
    Frame frame{};
    frame.node = node;
    YGFlexDirection direction = node->style.flexDirection;
    bool row = direction == YGFlexDirectionRow || direction == YGFlexDirectionRowReverse;
    frame.main = row ? 0 : 1;
    frame.cross = 1 - frame.main;
    // Right to left mirrors the horizontal axis, whichever role it plays.
    frame.mainReverse = row ? ((direction == YGFlexDirectionRowReverse) != node->rtl)
                            : direction == YGFlexDirectionColumnReverse;
    frame.crossReverse = (!row && node->rtl) != (node->style.flexWrap == YGWrapWrapReverse);
    frame.wrap = node->style.flexWrap != YGWrapNoWrap;
    for (int axis = 0; axis < 2; ++axis) {
        frame.bound[axis] = bound[axis];
        frame.inner[axis] = FlexIsDefined(bound[axis].size)
                                ? Max(0.0f, bound[axis].size - PaddingBorder(node, axis))
                                : NAN;
        frame.base[axis] = bound[axis].mode == YGMeasureModeExactly ? frame.inner[axis] : NAN;
    }
    // The main-axis gap is the column gutter in rows and the row gutter in columns.
    frame.gapMain = Gap(node, row ? YGGutterColumn : YGGutterRow);
    frame.gapCross = Gap(node, row ? YGGutterRow : YGGutterColumn);
    return frame;
}

bool AutoMargin(const YGNode* node, int side)
{
    return (node->autoMargins & (1u << side)) != 0;
}

bool Stretches(const Frame& frame, const YGNode* child)
{
    int cross = frame.cross;
    return AlignOf(child, frame.node) == YGAlignStretch && !AutoMargin(child, LeadSide(cross)) &&
           !AutoMargin(child, TrailSide(cross)) && !FlexIsDefined(Dimension(child, cross, frame.base[cross]));
}

// The cross bound a child is measured under before its line's size is known.
Constraint CrossBound(const Frame& frame, const YGNode* child)
{
    int cross = frame.cross;
    if (!FlexIsDefined(frame.inner[cross])) {
        return kUnbounded;
    }
    float room = Max(0.0f, frame.inner[cross] - MarginSum(child, cross));
    bool singleLine = !frame.wrap && frame.bound[cross].mode == YGMeasureModeExactly;
    return {room, (singleLine && Stretches(frame, child)) ? YGMeasureModeExactly : YGMeasureModeAtMost};
}

void LayoutChild(const Frame& frame, YGNode* child, Constraint main, Constraint cross, bool perform, float size[2])
{
    if (frame.main == 0) {
        LayoutNode(child, main, cross, frame.base, perform, size);
    } else {
        LayoutNode(child, cross, main, frame.base, perform, size);
    }
}

// Flex basis: the basis style, else the main size, else the content's size.
float FlexBasis(const Frame& frame, YGNode* child)
{
    int main = frame.main;
    const FlexStyle& style = child->style;
    float basis = ResolveValue(style.flexBasis, frame.base[main]);
    if (!FlexIsDefined(basis) && (style.flexBasis.unit == YGUnitAuto || style.flexBasis.unit == YGUnitUndefined) &&
        style.flex > 0.0f) {
        basis = 0.0f;
    }
    child->measuredBasis = false;
    if (FlexIsDefined(basis)) {
        return Max(basis, PaddingBorder(child, main));
    }
    float dimension = Dimension(child, main, frame.base[main]);
    if (FlexIsDefined(dimension)) {
        return Bound(child, main, dimension);
    }
    Constraint mainBound = kUnbounded;
    if (FlexIsDefined(frame.inner[main])) {
        mainBound = {Max(0.0f, frame.inner[main] - MarginSum(child, main)), YGMeasureModeAtMost};
    }
    Constraint cross = CrossBound(frame, child);
    float size[2];
    LayoutChild(frame, child, mainBound, cross, false, size);
    // Kept: at this main size the item's cross size is known without asking again.
    child->measuredBasis = true;
    child->crossMode = cross.mode;
    child->crossAvailable = cross.size;
    child->crossSize = size[frame.cross];
    return size[main];
}

// Lines a container gets at its first layout (one unless it wraps); the array doubles from there.
constexpr uint32_t kFirstLineCapacity = 4;

FlexLine* LineAt(YGNode* node, uint32_t index)
{
    if (index >= node->lineCapacity) {
        uint32_t capacity = node->lineCapacity == 0 ? kFirstLineCapacity : node->lineCapacity * 2;
        void* grown = MEMORY_REALLOC(node->lines, uint64_t{capacity} * sizeof(FlexLine));
        if (grown == nullptr) {
            return nullptr;
        }
        node->lines = static_cast<FlexLine*>(grown);
        node->lineCapacity = capacity;
    }
    return &node->lines[index];
}

// The main size the line's items share: the container's, else their own within its min and max.
float LineSpace(const Frame& frame, float hypothetical)
{
    int main = frame.main;
    if (frame.bound[main].mode == YGMeasureModeExactly) {
        return frame.inner[main];
    }
    float space = hypothetical;
    if (frame.bound[main].mode == YGMeasureModeAtMost && space > frame.inner[main]) {
        space = frame.inner[main];
    }
    const YGNode* node = frame.node;
    float pb = PaddingBorder(node, main);
    if (FlexIsDefined(node->maxSize[main]) && space > node->maxSize[main] - pb) {
        space = node->maxSize[main] - pb;
    }
    if (FlexIsDefined(node->minSize[main]) && space < node->minSize[main] - pb) {
        space = node->minSize[main] - pb;
    }
    return Max(space, 0.0f);
}

// Free space left after the frozen items' targets and the others' bases.
float FreeSpace(const Frame& frame, const FlexLine& line)
{
    YGNode* node = frame.node;
    float free = line.availableMain;
    uint32_t items = 0;
    for (uint32_t i = line.first; i < line.end; ++i) {
        YGNode* child = node->children[i];
        if (Flows(child)) {
            free -= (child->frozen ? child->mainSize : child->flexBasis) + MarginSum(child, frame.main);
            ++items;
        }
    }
    return free - frame.gapMain * static_cast<float>(items > 0 ? items - 1 : 0);
}

// One round of distributing free space; returns the total min/max violation.
float DistributeOnce(const Frame& frame, const FlexLine& line, bool growing, float initialFree)
{
    YGNode* node = frame.node;
    float free = FreeSpace(frame, line);
    float factors = 0.0f;
    float scaledShrink = 0.0f;
    for (uint32_t i = line.first; i < line.end; ++i) {
        YGNode* child = node->children[i];
        if (Flows(child) && !child->frozen) {
            factors += growing ? Grow(child) : Shrink(child);
            scaledShrink += Shrink(child) * child->flexBasis;
        }
    }
    // Factors summing below 1 take only that share of the free space.
    if (factors < 1.0f && std::fabs(initialFree * factors) < std::fabs(free)) {
        free = initialFree * factors;
    }
    float violation = 0.0f;
    for (uint32_t i = line.first; i < line.end; ++i) {
        YGNode* child = node->children[i];
        if (!Flows(child) || child->frozen) {
            continue;
        }
        float target = child->flexBasis;
        if (growing && factors > 0.0f) {
            target += free * Grow(child) / factors;
        } else if (!growing && scaledShrink > 0.0f) {
            target += free * Shrink(child) * child->flexBasis / scaledShrink;
        }
        child->mainSize = Bound(child, frame.main, target);
        child->violation = child->mainSize - target;
        violation += child->violation;
    }
    return violation;
}

// Flexible lengths: grow or shrink the items, freezing those that reach their min or max, until all are fixed.
void ResolveFlexibleLengths(const Frame& frame, FlexLine& line, float hypotheticalUsed)
{
    YGNode* node = frame.node;
    bool growing = hypotheticalUsed < line.availableMain;
    uint32_t unfrozen = 0;
    for (uint32_t i = line.first; i < line.end; ++i) {
        YGNode* child = node->children[i];
        if (!Flows(child)) {
            continue;
        }
        float hypothetical = Bound(child, frame.main, child->flexBasis);
        float factor = growing ? Grow(child) : Shrink(child);
        child->frozen = factor <= 0.0f || (growing && child->flexBasis > hypothetical) ||
                        (!growing && child->flexBasis < hypothetical);
        child->mainSize = hypothetical;
        unfrozen += child->frozen ? 0 : 1;
    }
    if (unfrozen == 0) {
        return;
    }
    float initialFree = FreeSpace(frame, line);
    // Each round freezes at least one item, so the loop ends after as many rounds as there are items.
    for (uint32_t round = 0; unfrozen > 0 && round <= line.end - line.first; ++round) {
        float violation = DistributeOnce(frame, line, growing, initialFree);
        for (uint32_t i = line.first; i < line.end; ++i) {
            YGNode* child = node->children[i];
            if (!Flows(child) || child->frozen) {
                continue;
            }
            bool freeze = std::fabs(violation) < kEpsilon || (violation > 0.0f && child->violation > 0.0f) ||
                          (violation < 0.0f && child->violation < 0.0f);
            if (freeze) {
                child->frozen = true;
                --unfrozen;
            }
        }
    }
}

// A node's baseline: a leaf's bottom, else its first flowing child's baseline.
float Baseline(const YGNode* node)
{
    for (uint32_t i = 0; i < node->childCount; ++i) {
        const YGNode* child = node->children[i];
        if (Flows(child)) {
            return child->computedPosition[1] + Baseline(child);
        }
    }
    return node->computedDimension[1];
}

bool UsesBaseline(const Frame& frame, const YGNode* child)
{
    return frame.main == 0 && AlignOf(child, frame.node) == YGAlignBaseline;
}

// Sizes the line's items across at their flexed main size and gives the line its cross size.
void MeasureLineCross(const Frame& frame, FlexLine& line)
{
    YGNode* node = frame.node;
    float tallest = 0.0f;
    float ascent = 0.0f;
    float descent = 0.0f;
    for (uint32_t i = line.first; i < line.end; ++i) {
        YGNode* child = node->children[i];
        if (!Flows(child)) {
            continue;
        }
        // A baseline needs the item's children placed.
        bool baseline = UsesBaseline(frame, child);
        bool known = child->measuredBasis && !baseline && std::fabs(child->mainSize - child->flexBasis) < kEpsilon;
        if (!known) {
            Constraint cross = CrossBound(frame, child);
            child->crossMode = cross.mode;
            child->crossAvailable = cross.size;
            float size[2];
            LayoutChild(frame, child, {child->mainSize, YGMeasureModeExactly}, cross, baseline, size);
            child->crossSize = size[frame.cross];
        }
        float outer = child->crossSize + MarginSum(child, frame.cross);
        if (baseline) {
            child->ascent = child->layout.margin[FLEX_TOP] + Baseline(child);
            ascent = Max(ascent, child->ascent);
            descent = Max(descent, outer - child->ascent);
        } else {
            tallest = Max(tallest, outer);
        }
    }
    line.cross = Max(tallest, ascent + descent);
    line.ascent = ascent;
}

// Breaks the flowing children into lines, flexes each line and measures it across; returns the line count.
uint32_t BuildLines(const Frame& frame)
{
    YGNode* node = frame.node;
    uint32_t count = 0;
    uint32_t next = 0;
    while (next < node->childCount) {
        float used = 0.0f;
        uint32_t items = 0;
        uint32_t first = next;
        uint32_t end = next;
        for (uint32_t i = next; i < node->childCount; ++i) {
            YGNode* child = node->children[i];
            if (!Flows(child)) {
                continue;
            }
            float outer = Bound(child, frame.main, child->flexBasis) + MarginSum(child, frame.main);
            float added = outer + (items > 0 ? frame.gapMain : 0.0f);
            if (frame.wrap && items > 0 && FlexIsDefined(frame.inner[frame.main]) &&
                used + added > frame.inner[frame.main] + kEpsilon) {
                break;
            }
            used += added;
            ++items;
            end = i + 1;
        }
        if (items == 0) {
            break;
        }
        FlexLine* line = LineAt(node, count);
        if (line == nullptr) {
            break;
        }
        *line = {first, end, 0.0f, 0.0f, LineSpace(frame, used)};
        ResolveFlexibleLengths(frame, *line, used);
        MeasureLineCross(frame, *line);
        ++count;
        next = end;
    }
    return count;
}

// Converts an offset along the flow (from its start content edge) into a position from the left or top edge.
float Physical(const YGNode* node, int axis, bool reverse, float flowOffset, float itemSize, float containerSize)
{
    if (reverse) {
        return containerSize - SidePB(node, TrailSide(axis)) - flowOffset - itemSize;
    }
    return SidePB(node, LeadSide(axis)) + flowOffset;
}

// The item's margin at the start of the flow on this axis, and at its end.
float FlowLeadMargin(const YGNode* child, int axis, bool reverse)
{
    return child->layout.margin[reverse ? TrailSide(axis) : LeadSide(axis)];
}

bool FlowAutoMargin(const YGNode* child, int axis, bool reverse, bool lead)
{
    return AutoMargin(child, (lead != reverse) ? LeadSide(axis) : TrailSide(axis));
}

// The position inset of one side; NaN when unset.
float Inset(const YGNode* node, int side, float base)
{
    return EdgeLength(node->style.position, node->style.positionEdges, side, node->rtl, base, nullptr);
}

// Relative boxes move by their insets (left or else right, top or else bottom); static ones ignore them.
void ApplyRelativeOffset(YGNode* child, const float base[2])
{
    if (child->style.positionType != YGPositionTypeRelative || child->style.positionEdges == 0) {
        return;
    }
    for (int axis = 0; axis < 2; ++axis) {
        float lead = Inset(child, LeadSide(axis), base[axis]);
        float trail = Inset(child, TrailSide(axis), base[axis]);
        child->computedPosition[axis] += FlexIsDefined(lead) ? lead : -OrZero(trail);
    }
}

// Where justify puts the first item and what it adds between items.
void Justify(YGJustify justify, float free, uint32_t items, float* lead, float* between)
{
    *lead = 0.0f;
    *between = 0.0f;
    float count = static_cast<float>(items);
    switch (justify) {
    case YGJustifyCenter: *lead = free / 2.0f; break;
    case YGJustifyFlexEnd: *lead = free; break;
    case YGJustifySpaceBetween:
        *between = (free > 0.0f && items > 1) ? free / (count - 1.0f) : 0.0f;
        break;
    case YGJustifySpaceAround:
        if (free > 0.0f) {
            *lead = free / count / 2.0f;
            *between = free / count;
        } else {
            *lead = free / 2.0f;
        }
        break;
    case YGJustifySpaceEvenly:
        if (free > 0.0f) {
            *lead = free / (count + 1.0f);
            *between = *lead;
        } else {
            *lead = free / 2.0f;
        }
        break;
    default: break;
    }
}

// An item's offset inside its line across, by its auto margins or else its alignment.
float CrossOffset(const Frame& frame, const FlexLine& line, const YGNode* child)
{
    float free = line.cross - child->crossSize - MarginSum(child, frame.cross);
    bool leadAuto = FlowAutoMargin(child, frame.cross, frame.crossReverse, true);
    bool trailAuto = FlowAutoMargin(child, frame.cross, frame.crossReverse, false);
    if (leadAuto || trailAuto) {
        free = Max(free, 0.0f);
        return leadAuto && trailAuto ? free / 2.0f : (leadAuto ? free : 0.0f);
    }
    switch (AlignOf(child, frame.node)) {
    case YGAlignCenter: return free / 2.0f;
    case YGAlignFlexEnd: return free;
    case YGAlignBaseline: return frame.main == 0 ? line.ascent - child->ascent : 0.0f;
    default: return 0.0f;
    }
}

// Lays an item out at its final size: a leaf whose sizes are already known only takes them.
void FinalLayout(const Frame& frame, YGNode* child, Constraint crossBound)
{
    bool sameBound = crossBound.mode == child->crossMode && SameFloat(crossBound.size, child->crossAvailable);
    bool exactFit = crossBound.mode == YGMeasureModeExactly && std::fabs(crossBound.size - child->crossSize) < kEpsilon;
    bool known = child->childCount == 0 && (sameBound || exactFit);
    if (known) {
        child->computedDimension[frame.main] = child->mainSize;
        child->computedDimension[frame.cross] = child->crossSize;
        child->layout.hadOverflow = false;
        return;
    }
    float size[2];
    LayoutChild(frame, child, {child->mainSize, YGMeasureModeExactly}, crossBound, true, size);
    child->crossSize = size[frame.cross];
}

// How the free main space of a line is spent: before the first item, between items, per auto margin.
struct MainSpacing {
    float lead;
    float between;
    float autoShare;
};

MainSpacing SpaceLine(const Frame& frame, const FlexLine& line, float room)
{
    YGNode* node = frame.node;
    int main = frame.main;
    float free = room;
    uint32_t items = 0;
    uint32_t autoMargins = 0;
    for (uint32_t i = line.first; i < line.end; ++i) {
        YGNode* child = node->children[i];
        if (Flows(child)) {
            free -= child->mainSize + MarginSum(child, main) + (items > 0 ? frame.gapMain : 0.0f);
            autoMargins += (AutoMargin(child, LeadSide(main)) ? 1 : 0) + (AutoMargin(child, TrailSide(main)) ? 1 : 0);
            ++items;
        }
    }
    if (free < -kEpsilon) {
        node->layout.hadOverflow = true;
    }
    MainSpacing spacing = {0.0f, 0.0f, 0.0f};
    if (autoMargins > 0) {
        spacing.autoShare = free > 0.0f ? free / static_cast<float>(autoMargins) : 0.0f;
    } else {
        Justify(node->style.justifyContent, free, items, &spacing.lead, &spacing.between);
    }
    return spacing;
}

// Lays out the line's items at their final sizes and places them.
void PlaceLine(const Frame& frame, const FlexLine& line, float crossStart, const float size[2])
{
    YGNode* node = frame.node;
    int main = frame.main;
    int cross = frame.cross;
    const float content[2] = {size[0] - PaddingBorder(node, 0), size[1] - PaddingBorder(node, 1)};
    MainSpacing spacing = SpaceLine(frame, line, content[main]);
    float position = spacing.lead;
    for (uint32_t i = line.first; i < line.end; ++i) {
        YGNode* child = node->children[i];
        if (!Flows(child)) {
            continue;
        }
        Constraint crossBound = {child->crossAvailable, child->crossMode};
        if (Stretches(frame, child)) {
            crossBound = {Max(0.0f, line.cross - MarginSum(child, cross)), YGMeasureModeExactly};
        }
        FinalLayout(frame, child, crossBound);
        node->layout.hadOverflow = node->layout.hadOverflow || child->layout.hadOverflow;
        position += FlowLeadMargin(child, main, frame.mainReverse) +
                    (FlowAutoMargin(child, main, frame.mainReverse, true) ? spacing.autoShare : 0.0f);
        child->computedPosition[main] =
            Physical(node, main, frame.mainReverse, position, child->mainSize, size[main]);
        position += child->mainSize + FlowLeadMargin(child, main, !frame.mainReverse) +
                    (FlowAutoMargin(child, main, frame.mainReverse, false) ? spacing.autoShare : 0.0f) +
                    spacing.between + frame.gapMain;
        float crossOffset = crossStart + CrossOffset(frame, line, child) +
                            FlowLeadMargin(child, cross, frame.crossReverse);
        child->computedPosition[cross] =
            Physical(node, cross, frame.crossReverse, crossOffset, child->crossSize, size[cross]);
        ApplyRelativeOffset(child, content);
    }
}

// Where align-content puts the first line, what it adds between lines and to each line's cross size.
void AlignContent(YGAlign align, float free, uint32_t lines, float* lead, float* between, float* grow)
{
    *lead = 0.0f;
    *between = 0.0f;
    *grow = 0.0f;
    float count = static_cast<float>(lines);
    switch (align) {
    case YGAlignCenter: *lead = free / 2.0f; break;
    case YGAlignFlexEnd: *lead = free; break;
    case YGAlignStretch: *grow = free > 0.0f ? free / count : 0.0f; break;
    case YGAlignSpaceBetween: *between = (free > 0.0f && lines > 1) ? free / (count - 1.0f) : 0.0f; break;
    case YGAlignSpaceAround:
        *lead = free > 0.0f ? free / count / 2.0f : free / 2.0f;
        *between = free > 0.0f ? free / count : 0.0f;
        break;
    case YGAlignSpaceEvenly:
        *lead = free > 0.0f ? free / (count + 1.0f) : free / 2.0f;
        *between = free > 0.0f ? *lead : 0.0f;
        break;
    default: break;
    }
}

// The share of free space a lone item is placed at: 0 start, 0.5 centre, 1 end.
float LoneItemShare(const Frame& frame, const YGNode* child, int axis)
{
    if (axis == frame.main) {
        switch (frame.node->style.justifyContent) {
        case YGJustifyCenter:
        case YGJustifySpaceAround:
        case YGJustifySpaceEvenly: return 0.5f;
        case YGJustifyFlexEnd: return 1.0f;
        default: return 0.0f;
        }
    }
    YGAlign align = AlignOf(child, frame.node);
    return align == YGAlignCenter ? 0.5f : (align == YGAlignFlexEnd ? 1.0f : 0.0f);
}

// An absolute child sits in the padding box by its insets, else where justify and align put a lone item.
void PlaceAbsolute(const Frame& frame, YGNode* child, const float size[2])
{
    YGNode* node = frame.node;
    const float box[2] = {size[0] - node->layout.border[FLEX_LEFT] - node->layout.border[FLEX_RIGHT],
                          size[1] - node->layout.border[FLEX_TOP] - node->layout.border[FLEX_BOTTOM]};
    PrepareNode(child, node->rtl, box[0], box[1]);
    float lead[2];
    float trail[2];
    Constraint bound[2];
    for (int axis = 0; axis < 2; ++axis) {
        lead[axis] = Inset(child, LeadSide(axis), box[axis]);
        trail[axis] = Inset(child, TrailSide(axis), box[axis]);
        float room = box[axis] - OrZero(lead[axis]) - OrZero(trail[axis]) - MarginSum(child, axis);
        bool stretched = FlexIsDefined(lead[axis]) && FlexIsDefined(trail[axis]);
        bound[axis] = {Max(0.0f, room), stretched ? YGMeasureModeExactly : YGMeasureModeAtMost};
        if (FlexIsDefined(Dimension(child, axis, box[axis]))) {
            bound[axis] = {Dimension(child, axis, box[axis]), YGMeasureModeExactly};
        }
    }
    float childSize[2];
    LayoutNode(child, bound[0], bound[1], box, true, childSize);
    for (int axis = 0; axis < 2; ++axis) {
        float position;
        if (FlexIsDefined(lead[axis])) {
            position = node->layout.border[LeadSide(axis)] + lead[axis] + child->layout.margin[LeadSide(axis)];
        } else if (FlexIsDefined(trail[axis])) {
            position = size[axis] - node->layout.border[TrailSide(axis)] - trail[axis] -
                       child->layout.margin[TrailSide(axis)] - childSize[axis];
        } else {
            bool reverse = axis == frame.main ? frame.mainReverse : frame.crossReverse;
            float free = size[axis] - PaddingBorder(node, axis) - childSize[axis] - MarginSum(child, axis);
            float offset = free * LoneItemShare(frame, child, axis) + FlowLeadMargin(child, axis, reverse);
            position = Physical(node, axis, reverse, offset, childSize[axis], size[axis]);
        }
        child->computedPosition[axis] = position;
    }
}

// Places every line and child once the container's size is known.
void PlaceChildren(const Frame& frame, FlexLine* lines, uint32_t lineCount, float totalCross, const float size[2])
{
    YGNode* node = frame.node;
    int cross = frame.cross;
    float innerCross = size[cross] - PaddingBorder(node, cross);
    // A single line fills a container that does not wrap.
    if (!frame.wrap && lineCount == 1) {
        lines[0].cross = innerCross;
        totalCross = innerCross;
    }
    float lead = 0.0f;
    float between = 0.0f;
    float grow = 0.0f;
    if (frame.wrap && lineCount > 0) {
        AlignContent(node->style.alignContent, innerCross - totalCross, lineCount, &lead, &between, &grow);
    }
    float crossStart = lead;
    for (uint32_t i = 0; i < lineCount; ++i) {
        lines[i].cross += grow;
        PlaceLine(frame, lines[i], crossStart, size);
        crossStart += lines[i].cross + frame.gapCross + between;
    }
    for (uint32_t i = 0; i < node->childCount; ++i) {
        YGNode* child = node->children[i];
        if (child->style.display == YGDisplayNone) {
            ZeroTree(child);
        } else if (child->style.positionType == YGPositionTypeAbsolute) {
            PlaceAbsolute(frame, child, size);
        }
    }
}

// Sizes the container and places its children (a size asked for alone costs little more than the placing).
void LayoutContainer(YGNode* node, const Constraint bound[2], float size[2])
{
    Frame frame = MakeFrame(node, bound);
    node->layout.hadOverflow = false;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        YGNode* child = node->children[i];
        PrepareNode(child, node->rtl, frame.base[0], frame.base[1]);
        if (Flows(child)) {
            child->flexBasis = FlexBasis(frame, child);
        }
    }
    uint32_t lineCount = BuildLines(frame);
    float longest = 0.0f;
    float totalCross = 0.0f;
    for (uint32_t i = 0; i < lineCount; ++i) {
        longest = Max(longest, node->lines[i].availableMain);
        totalCross += node->lines[i].cross + (i > 0 ? frame.gapCross : 0.0f);
    }
    int main = frame.main;
    int cross = frame.cross;
    size[main] = bound[main].mode == YGMeasureModeExactly ? bound[main].size
                                                           : Bound(node, main, longest + PaddingBorder(node, main));
    float content = totalCross;
    if (bound[cross].mode == YGMeasureModeAtMost && content > frame.inner[cross]) {
        content = frame.inner[cross];
    }
    size[cross] = bound[cross].mode == YGMeasureModeExactly ? bound[cross].size
                                                             : Bound(node, cross, content + PaddingBorder(node, cross));
    if (totalCross > size[cross] - PaddingBorder(node, cross) + kEpsilon) {
        node->layout.hadOverflow = true;
    }
    PlaceChildren(frame, node->lines, lineCount, totalCross, size);
}

void LayoutNode(YGNode* node, Constraint width, Constraint height, const float ownerSize[2], bool perform,
                float size[2])
{
    Constraint bound[2] = {width, height};
    ResolveOwnSize(node, bound, ownerSize);
    bool container = node->childCount > 0;
    // The children stay placed by the last run whose request this one matches; a size alone may come from
    // any earlier run.
    bool known = container ? EntryAnswers(node, node->placed, bound, ownerSize, size) ||
                                 (!perform && CacheFind(node, bound, ownerSize, size))
                           : CacheFind(node, bound, ownerSize, size);
    if (!known) {
        if (container) {
            LayoutContainer(node, bound, size);
            FillEntry(node, node->placed, bound, ownerSize, size);
        } else {
            LayoutLeaf(node, bound, size);
        }
        CacheStore(node, bound, ownerSize, size);
    }
    if (perform) {
        node->computedDimension[0] = size[0];
        node->computedDimension[1] = size[1];
        if (!container) {
            node->layout.hadOverflow = false;
        }
    }
}

// ---- After the layout: rounding to the grid, right and bottom distances, clean marks -----------------------

// Beyond this many grid steps a value rounds through the library call; below it, through an integer.
constexpr double kFastRoundLimit = 1e15;

float RoundToGrid(double value, float scale)
{
    double steps = value * scale;
    if (std::fabs(steps) < kFastRoundLimit) {
        steps = static_cast<double>(static_cast<int64_t>(steps + (steps < 0.0 ? -0.5 : 0.5)));
    } else {
        steps = std::round(steps);
    }
    return static_cast<float>(steps / scale);
}

// The results from the unrounded layout, which stays as it is for the next layout to reuse.
void Finish(YGNode* node, double ownerLeft, double ownerTop, float ownerRoundedLeft, float ownerRoundedTop,
            const float ownerSize[2], float scale)
{
    FlexLayoutResult& layout = node->layout;
    double left = ownerLeft + node->computedPosition[0];
    double top = ownerTop + node->computedPosition[1];
    float roundedLeft = static_cast<float>(left);
    float roundedTop = static_cast<float>(top);
    layout.position[FLEX_LEFT] = node->computedPosition[0];
    layout.position[FLEX_TOP] = node->computedPosition[1];
    layout.dimension[0] = node->computedDimension[0];
    layout.dimension[1] = node->computedDimension[1];
    if (scale > 0.0f) {
        // Edges snap to the grid; sizes follow from the snapped edges, so neighbours never gap or overlap.
        roundedLeft = RoundToGrid(left, scale);
        roundedTop = RoundToGrid(top, scale);
        layout.dimension[0] = RoundToGrid(left + node->computedDimension[0], scale) - roundedLeft;
        layout.dimension[1] = RoundToGrid(top + node->computedDimension[1], scale) - roundedTop;
        layout.position[FLEX_LEFT] = roundedLeft - ownerRoundedLeft;
        layout.position[FLEX_TOP] = roundedTop - ownerRoundedTop;
    }
    layout.position[FLEX_RIGHT] = ownerSize[0] - layout.position[FLEX_LEFT] - layout.dimension[0];
    layout.position[FLEX_BOTTOM] = ownerSize[1] - layout.position[FLEX_TOP] - layout.dimension[1];
    node->dirty = false;
    for (uint32_t i = 0; i < node->childCount; ++i) {
        Finish(node->children[i], left, top, roundedLeft, roundedTop, layout.dimension, scale);
    }
}

float FiniteOrUndefined(float value)
{
    return std::isfinite(value) ? value : NAN;
}

// The root's bounds: its own size, else the given size less its margins, else at most its max size.
Constraint RootBound(const YGNode* node, int axis, const float given[2])
{
    float dimension = Dimension(node, axis, given[axis]);
    if (FlexIsDefined(dimension)) {
        return {dimension, YGMeasureModeExactly};
    }
    if (FlexIsDefined(given[axis])) {
        return {Max(0.0f, given[axis] - MarginSum(node, axis)), YGMeasureModeExactly};
    }
    if (FlexIsDefined(node->maxSize[axis])) {
        return {node->maxSize[axis], YGMeasureModeAtMost};
    }
    return kUnbounded;
}

void LayoutRoot(YGNode* node, const float given[2], YGDirection ownerDirection)
{
    PrepareNode(node, ownerDirection == YGDirectionRTL, given[0], given[1]);
    if (node->style.display == YGDisplayNone) {
        ZeroTree(node);
        return;
    }
    float size[2];
    LayoutNode(node, RootBound(node, 0, given), RootBound(node, 1, given), given, true, size);
    node->computedPosition[0] = node->layout.margin[FLEX_LEFT];
    node->computedPosition[1] = node->layout.margin[FLEX_TOP];
    ApplyRelativeOffset(node, given);
}

float EdgeResult(const YGNode* node, const float* sides, YGEdge edge)
{
    if (node == nullptr) {
        return NAN;
    }
    bool rtl = node->layout.direction == YGDirectionRTL;
    switch (edge) {
    case YGEdgeLeft:
    case YGEdgeTop:
    case YGEdgeRight:
    case YGEdgeBottom: return sides[edge];
    case YGEdgeStart: return sides[rtl ? FLEX_RIGHT : FLEX_LEFT];
    case YGEdgeEnd: return sides[rtl ? FLEX_LEFT : FLEX_RIGHT];
    default: return NAN;
    }
}

}  // namespace

bool FlexLayout_IsRunning()
{
    return g_running;
}

void YGNodeCalculateLayout(YGNodeRef node, float ownerWidth, float ownerHeight, YGDirection ownerDirection)
{
    if (node == nullptr || g_running) {
        return;
    }
    g_running = true;
    g_generation = g_generation + 1 == 0 ? 1 : g_generation + 1;
    const float given[2] = {FiniteOrUndefined(ownerWidth), FiniteOrUndefined(ownerHeight)};
    float scale = node->config != nullptr ? node->config->pointScaleFactor : 0.0f;
    LayoutRoot(node, given, ownerDirection);
    // Without a given size the root's far edges are its own, beyond its margins.
    float ownerSize[2];
    for (int axis = 0; axis < 2; ++axis) {
        float outer = node->computedPosition[axis] + node->computedDimension[axis];
        outer += node->layout.margin[TrailSide(axis)];
        ownerSize[axis] = FlexIsDefined(given[axis]) ? given[axis] : outer;
    }
    Finish(node, 0.0, 0.0, 0.0f, 0.0f, ownerSize, scale);
    g_running = false;
}

float YGNodeLayoutGetLeft(YGNodeConstRef node) { return node != nullptr ? node->layout.position[FLEX_LEFT] : NAN; }
float YGNodeLayoutGetTop(YGNodeConstRef node) { return node != nullptr ? node->layout.position[FLEX_TOP] : NAN; }
float YGNodeLayoutGetRight(YGNodeConstRef node) { return node != nullptr ? node->layout.position[FLEX_RIGHT] : NAN; }
float YGNodeLayoutGetBottom(YGNodeConstRef node) { return node != nullptr ? node->layout.position[FLEX_BOTTOM] : NAN; }
float YGNodeLayoutGetWidth(YGNodeConstRef node) { return node != nullptr ? node->layout.dimension[0] : NAN; }
float YGNodeLayoutGetHeight(YGNodeConstRef node) { return node != nullptr ? node->layout.dimension[1] : NAN; }
YGDirection YGNodeLayoutGetDirection(YGNodeConstRef node)
{
    return node != nullptr ? node->layout.direction : YGDirectionInherit;
}
bool YGNodeLayoutGetHadOverflow(YGNodeConstRef node) { return node != nullptr && node->layout.hadOverflow; }
float YGNodeLayoutGetMargin(YGNodeConstRef node, YGEdge edge)
{
    return node != nullptr ? EdgeResult(node, node->layout.margin, edge) : NAN;
}
float YGNodeLayoutGetPadding(YGNodeConstRef node, YGEdge edge)
{
    return node != nullptr ? EdgeResult(node, node->layout.padding, edge) : NAN;
}
float YGNodeLayoutGetBorder(YGNodeConstRef node, YGEdge edge)
{
    return node != nullptr ? EdgeResult(node, node->layout.border, edge) : NAN;
}
