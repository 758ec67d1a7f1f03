// FlexNode: one node of a layout tree: its style, its children, its last layout and the layout's scratch.
#pragma once

#include "Flex/Flex.h"
#include "Flex/FlexStyle.h"

#include <cmath>
#include <cstdint>

// Physical sides of the resolved edges and layout results.
enum FlexSide { FLEX_LEFT = 0, FLEX_TOP = 1, FLEX_RIGHT = 2, FLEX_BOTTOM = 3, FLEX_SIDES = 4 };
// Distinct constraints a node is measured under: as a flex basis, at its flexed size, stretched, and under a
// second size its owner is tried at; a fifth only costs a measurement again.
constexpr int kFlexCacheEntries = 4;

struct FlexLayoutResult {
    float position[FLEX_SIDES] = {};
    float dimension[2] = {};
    float margin[FLEX_SIDES] = {};
    float border[FLEX_SIDES] = {};
    float padding[FLEX_SIDES] = {};
    YGDirection direction = YGDirectionLTR;
    bool hadOverflow = false;
};

// One remembered measurement: the constraints and the border-box size they gave.
struct FlexCacheEntry {
    float available[2];
    float ownerSize[2];
    YGMeasureMode mode[2];
    float size[2];
    uint32_t generation;  // the layout that made it; 0: none
    bool rtl;
};

// One flex line of a container: its items are the flowing children in [first, end).
struct FlexLine {
    uint32_t first;
    uint32_t end;
    float cross;
    float ascent;
    float availableMain;
};

struct YGNode {
    FlexStyle style;
    FlexLayoutResult layout;
    YGConfig* config = nullptr;
    YGNode* owner = nullptr;
    YGNode** children = nullptr;
    uint32_t childCount = 0;
    uint32_t childCapacity = 0;
    void* context = nullptr;
    YGMeasureFunc measure = nullptr;
    bool dirty = true;

    // The layout before rounding: left and top in the owner, width and height. Kept for the next layout.
    float computedPosition[2] = {};
    float computedDimension[2] = {};

    // Scratch the owner's layout fills before laying this node out.
    bool rtl = false;
    uint8_t autoMargins = 0;  // bit per FlexSide
    float minSize[2] = {};
    float maxSize[2] = {};
    float paddingBorder[2] = {};  // per axis, both sides
    float marginSum[2] = {};
    float flexBasis = 0.0f;
    float mainSize = 0.0f;
    float crossSize = 0.0f;
    float ascent = 0.0f;
    float violation = 0.0f;
    bool frozen = false;
    // The cross size below was measured with the flex basis as the main size.
    bool measuredBasis = false;
    YGMeasureMode crossMode = YGMeasureModeUndefined;
    float crossAvailable = 0.0f;

    // The node's own lines, kept between layouts.
    FlexLine* lines = nullptr;
    uint32_t lineCapacity = 0;

    FlexCacheEntry cache[kFlexCacheEntries] = {};
    uint32_t cacheNext = 0;
    uint32_t cacheGeneration = 0;  // the layout that stored the newest entry
    // Set by every style change: the resolved edges and min and max sizes must be worked out again.
    bool styleChanged = true;
    // The owner's sizes the resolved edges, min and max sizes above belong to (generation 0: none yet).
    FlexCacheEntry prepared = {};
    // The request the children were last placed for.
    FlexCacheEntry placed = {};
};

inline bool FlexIsDefined(float value)
{
    return !std::isnan(value);
}

// Marks the node and its owners for the next layout.
void FlexNode_MarkDirty(YGNode* node);
// Nodes on the longest owner chain from the root down to this node, the node counted.
uint32_t FlexNode_Depth(const YGNode* node);
