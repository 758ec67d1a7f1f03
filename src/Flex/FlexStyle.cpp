// FlexStyle: the style setters and getters; values outside an enumeration, edge or gutter range are ignored.
#include "Flex/FlexStyle.h"

#include "Flex/FlexNode.h"

namespace {

// The published numbering the data file and scripts rely on.
static_assert(YGAlignAuto == 0 && YGAlignFlexStart == 1 && YGAlignCenter == 2 && YGAlignFlexEnd == 3 &&
              YGAlignStretch == 4 && YGAlignBaseline == 5 && YGAlignSpaceBetween == 6 &&
              YGAlignSpaceAround == 7 && YGAlignSpaceEvenly == 8);
// SetEnum accepts each number from 0 to the last value it is given, so these values must start at
// 0 and leave no gaps.
static_assert(YGJustifyFlexStart == 0 && YGJustifyCenter == 1 && YGJustifyFlexEnd == 2 &&
              YGJustifySpaceBetween == 3 && YGJustifySpaceAround == 4 && YGJustifySpaceEvenly == 5);
static_assert(YGFlexDirectionColumn == 0 && YGFlexDirectionColumnReverse == 1 && YGFlexDirectionRow == 2 &&
              YGFlexDirectionRowReverse == 3);
static_assert(YGWrapNoWrap == 0 && YGWrapWrap == 1 && YGWrapWrapReverse == 2);
static_assert(YGDirectionInherit == 0 && YGDirectionLTR == 1 && YGDirectionRTL == 2);
static_assert(YGDisplayFlex == 0 && YGDisplayNone == 1);
static_assert(YGPositionTypeStatic == 0 && YGPositionTypeRelative == 1 && YGPositionTypeAbsolute == 2);
// Edge numbers double as array indices in FlexStyle and as bit numbers in its edge masks, so a
// change here would change which slot and bit an edge uses.
static_assert(YGEdgeLeft == 0 && YGEdgeTop == 1 && YGEdgeRight == 2 && YGEdgeBottom == 3 && YGEdgeStart == 4 &&
              YGEdgeEnd == 5 && YGEdgeHorizontal == 6 && YGEdgeVertical == 7 && YGEdgeAll == 8);
static_assert(YGGutterColumn == 0 && YGGutterRow == 1 && YGGutterAll == 2);
static_assert(YGUnitUndefined == 0 && YGUnitPoint == 1 && YGUnitPercent == 2 && YGUnitAuto == 3);
static_assert(YGMeasureModeUndefined == 0 && YGMeasureModeExactly == 1 && YGMeasureModeAtMost == 2);
static_assert(kFlexEdgeCount == YGEdgeAll + 1 && kFlexGutterCount == YGGutterAll + 1);

// Runs only after a stored value has really changed. The node must not be null: callers check that
// first.
void StyleChanged(YGNode* node)
{
    node->styleChanged = true;
    FlexNode_MarkDirty(node);
}

// Scripts and data files pass any number: only the enumeration's own values are stored.
template <typename Enum>
void SetEnum(YGNode* node, Enum FlexStyle::*field, Enum value, int last)
{
    // The number is tested as an int, so -1 is refused as well as last + 1. A value equal to the
    // stored one also returns here, which keeps a repeated setter call from marking the node
    // dirty.
    int number = static_cast<int>(value);
    if (node == nullptr || number < 0 || number > last || node->style.*field == value) {
        return;
    }
    node->style.*field = value;
    StyleChanged(node);
}

// A null node reads as one with the default style: alignItems gives YGAlignStretch and alignSelf
// gives YGAlignAuto.
template <typename Enum>
Enum GetEnum(const YGNode* node, Enum FlexStyle::*field)
{
    static const FlexStyle defaults;
    return node != nullptr ? node->style.*field : defaults.*field;
}

// Infinity is no length: it counts as undefined, which NaN marks.
float Finite(float value)
{
    return std::isfinite(value) ? value : NAN;
}

bool SameFloat(float a, float b)
{
    // NaN never equals itself, so without the second test setting an unset field to undefined
    // again would count as a change and mark the node dirty.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The field must lie in the node's own style. The value is made finite before the comparison, so
// infinity written to an unset field changes nothing. Negative numbers are stored as they come.
void SetFloat(YGNode* node, float* field, float value)
{
    value = Finite(value);
    if (!SameFloat(*field, value)) {
        *field = value;
        StyleChanged(node);
    }
}

// An undefined number drops its unit too: MakeValue(NAN, YGUnitPercent) gives kFlexUndefined.
// Passing NaN to a setter is thus the way to unset a length.
YGValue MakeValue(float value, YGUnit unit)
{
    value = Finite(value);
    return std::isnan(value) ? kFlexUndefined : YGValue{value, unit};
}

void SetValue(YGNode* node, YGValue* field, YGValue value)
{
    // The unit is compared as well as the number, since 50 points and 50 percent differ only
    // there, and auto and undefined both carry NaN.
    if (field->unit != value.unit || !SameFloat(field->value, value.value)) {
        *field = value;
        StyleChanged(node);
    }
}

// Must hold before an edge is used as an index or a shift count. The cast to int lets the lower
// test catch negative numbers.
bool EdgeInRange(YGEdge edge)
{
    return static_cast<int>(edge) >= 0 && static_cast<int>(edge) < kFlexEdgeCount;
}

bool GutterInRange(YGGutter gutter)
{
    return static_cast<int>(gutter) >= 0 && static_cast<int>(gutter) < kFlexGutterCount;
}

// Stores one edge and keeps its bit in step. The two member pointers must name the same property,
// for example margin with marginEdges, or the mask would describe the wrong array.
void SetEdge(YGNode* node, YGValue (FlexStyle::*edges)[kFlexEdgeCount], uint16_t FlexStyle::*mask, YGEdge edge,
             YGValue value)
{
    if (node == nullptr || !EdgeInRange(edge)) {
        return;
    }
    SetValue(node, &(node->style.*edges)[edge], value);
    // YGEdgeAll is 8, so its bit is 256 and a mask needs more than eight bits.
    uint16_t bit = static_cast<uint16_t>(1u << edge);
    // The unit decides, not the number, because auto holds NaN yet counts as set. With left and
    // right set the mask is 1 | 4 = 5; unsetting right gives 5 & ~4 = 1.
    node->style.*mask = static_cast<uint16_t>(value.unit != YGUnitUndefined ? (node->style.*mask | bit)
                                                                            : (node->style.*mask & ~bit));
}

// Returns only what was stored for this very edge: after setting just YGEdgeAll to 10, asking for
// YGEdgeLeft still gives undefined.
YGValue GetEdge(const YGNode* node, const YGValue (FlexStyle::*edges)[kFlexEdgeCount], YGEdge edge)
{
    return (node != nullptr && EdgeInRange(edge)) ? (node->style.*edges)[edge] : kFlexUndefined;
}

// The field comes as a function because a member pointer cannot name one element of an array such
// as dimension[0]. It is called only after the null check, as it takes an address inside the node.
void SetLength(YGNode* node, YGValue* (*field)(YGNode*), YGValue value)
{
    if (node != nullptr) {
        SetValue(node, field(node), value);
    }
}

YGValue* Width(YGNode* node) { return &node->style.dimension[0]; }
YGValue* Height(YGNode* node) { return &node->style.dimension[1]; }
YGValue* MinWidth(YGNode* node) { return &node->style.minDimension[0]; }
YGValue* MinHeight(YGNode* node) { return &node->style.minDimension[1]; }
YGValue* MaxWidth(YGNode* node) { return &node->style.maxDimension[0]; }
YGValue* MaxHeight(YGNode* node) { return &node->style.maxDimension[1]; }
YGValue* Basis(YGNode* node) { return &node->style.flexBasis; }

// The fallback serves a null node only and matches the field's default in FlexStyle: auto for
// width, height and basis, undefined for the limits. A stored undefined value is returned as it
// is.
YGValue GetLength(const YGNode* node, const YGValue* (*field)(const YGNode*), YGValue fallback)
{
    return node != nullptr ? *field(node) : fallback;
}

float GetFloat(const YGNode* node, float FlexStyle::*field)
{
    return node != nullptr ? node->style.*field : NAN;
}

}  // namespace

void YGNodeStyleSetDirection(YGNodeRef node, YGDirection value)
{
    // The last argument is the highest number allowed, so it has to be the enumeration's final
    // value; a value added after it would be ignored until this argument follows.
    SetEnum(node, &FlexStyle::direction, value, YGDirectionRTL);
}
YGDirection YGNodeStyleGetDirection(YGNodeConstRef node) { return GetEnum(node, &FlexStyle::direction); }
void YGNodeStyleSetFlexDirection(YGNodeRef node, YGFlexDirection value)
{
    SetEnum(node, &FlexStyle::flexDirection, value, YGFlexDirectionRowReverse);
}
YGFlexDirection YGNodeStyleGetFlexDirection(YGNodeConstRef node) { return GetEnum(node, &FlexStyle::flexDirection); }
void YGNodeStyleSetJustifyContent(YGNodeRef node, YGJustify value)
{
    SetEnum(node, &FlexStyle::justifyContent, value, YGJustifySpaceEvenly);
}
YGJustify YGNodeStyleGetJustifyContent(YGNodeConstRef node) { return GetEnum(node, &FlexStyle::justifyContent); }
void YGNodeStyleSetAlignContent(YGNodeRef node, YGAlign value)
{
    SetEnum(node, &FlexStyle::alignContent, value, YGAlignSpaceEvenly);
}
YGAlign YGNodeStyleGetAlignContent(YGNodeConstRef node) { return GetEnum(node, &FlexStyle::alignContent); }
void YGNodeStyleSetAlignItems(YGNodeRef node, YGAlign value)
{
    SetEnum(node, &FlexStyle::alignItems, value, YGAlignSpaceEvenly);
}
YGAlign YGNodeStyleGetAlignItems(YGNodeConstRef node) { return GetEnum(node, &FlexStyle::alignItems); }
void YGNodeStyleSetAlignSelf(YGNodeRef node, YGAlign value)
{
    SetEnum(node, &FlexStyle::alignSelf, value, YGAlignSpaceEvenly);
}
YGAlign YGNodeStyleGetAlignSelf(YGNodeConstRef node) { return GetEnum(node, &FlexStyle::alignSelf); }
void YGNodeStyleSetPositionType(YGNodeRef node, YGPositionType value)
{
    SetEnum(node, &FlexStyle::positionType, value, YGPositionTypeAbsolute);
}
YGPositionType YGNodeStyleGetPositionType(YGNodeConstRef node) { return GetEnum(node, &FlexStyle::positionType); }
void YGNodeStyleSetFlexWrap(YGNodeRef node, YGWrap value)
{
    SetEnum(node, &FlexStyle::flexWrap, value, YGWrapWrapReverse);
}
YGWrap YGNodeStyleGetFlexWrap(YGNodeConstRef node) { return GetEnum(node, &FlexStyle::flexWrap); }
void YGNodeStyleSetDisplay(YGNodeRef node, YGDisplay value)
{
    SetEnum(node, &FlexStyle::display, value, YGDisplayNone);
}
YGDisplay YGNodeStyleGetDisplay(YGNodeConstRef node) { return GetEnum(node, &FlexStyle::display); }

void YGNodeStyleSetFlex(YGNodeRef node, float flex)
{
    if (node != nullptr) {
        // The null check stands in the caller because SetFloat is handed the address of a field
        // inside the node and does not test the node itself.
        SetFloat(node, &node->style.flex, flex);
    }
}
float YGNodeStyleGetFlex(YGNodeConstRef node) { return GetFloat(node, &FlexStyle::flex); }
void YGNodeStyleSetFlexGrow(YGNodeRef node, float flexGrow)
{
    if (node != nullptr) {
        // Storing 0 is not the same as leaving the factor unset: 0 replaces NaN and marks the node
        // changed, even though the getter returns 0 for both.
        SetFloat(node, &node->style.flexGrow, flexGrow);
    }
}
// The value set, else the default 0 (the factor flex gives is the layout's business).
float YGNodeStyleGetFlexGrow(YGNodeConstRef node)
{
    return (node != nullptr && FlexIsDefined(node->style.flexGrow)) ? node->style.flexGrow : 0.0f;
}
void YGNodeStyleSetFlexShrink(YGNodeRef node, float flexShrink)
{
    if (node != nullptr) {
        SetFloat(node, &node->style.flexShrink, flexShrink);
    }
}
float YGNodeStyleGetFlexShrink(YGNodeConstRef node)
{
    return (node != nullptr && FlexIsDefined(node->style.flexShrink)) ? node->style.flexShrink : 0.0f;
}
void YGNodeStyleSetFlexBasis(YGNodeRef node, float flexBasis)
{
    // NaN or infinity leaves the basis undefined, not at its default; the auto setter restores
    // that.
    SetLength(node, Basis, MakeValue(flexBasis, YGUnitPoint));
}
void YGNodeStyleSetFlexBasisPercent(YGNodeRef node, float flexBasis)
{
    SetLength(node, Basis, MakeValue(flexBasis, YGUnitPercent));
}
void YGNodeStyleSetFlexBasisAuto(YGNodeRef node) { SetLength(node, Basis, kFlexAuto); }
YGValue YGNodeStyleGetFlexBasis(YGNodeConstRef node)
{
    // The Basis helper takes a non-const node, so a lambda stands in for it; having no capture, it
    // converts to the plain function pointer GetLength expects.
    return GetLength(node, [](const YGNode* n) { return &n->style.flexBasis; }, kFlexAuto);
}

void YGNodeStyleSetPosition(YGNodeRef node, YGEdge edge, float position)
{
    SetEdge(node, &FlexStyle::position, &FlexStyle::positionEdges, edge, MakeValue(position, YGUnitPoint));
}
void YGNodeStyleSetPositionPercent(YGNodeRef node, YGEdge edge, float position)
{
    SetEdge(node, &FlexStyle::position, &FlexStyle::positionEdges, edge, MakeValue(position, YGUnitPercent));
}
YGValue YGNodeStyleGetPosition(YGNodeConstRef node, YGEdge edge) { return GetEdge(node, &FlexStyle::position, edge); }
void YGNodeStyleSetMargin(YGNodeRef node, YGEdge edge, float margin)
{
    SetEdge(node, &FlexStyle::margin, &FlexStyle::marginEdges, edge, MakeValue(margin, YGUnitPoint));
}
void YGNodeStyleSetMarginPercent(YGNodeRef node, YGEdge edge, float margin)
{
    SetEdge(node, &FlexStyle::margin, &FlexStyle::marginEdges, edge, MakeValue(margin, YGUnitPercent));
}
void YGNodeStyleSetMarginAuto(YGNodeRef node, YGEdge edge)
{
    // Margin is the only edge property with an auto setter: position and padding take points or
    // percent, border a bare number.
    SetEdge(node, &FlexStyle::margin, &FlexStyle::marginEdges, edge, kFlexAuto);
}
YGValue YGNodeStyleGetMargin(YGNodeConstRef node, YGEdge edge) { return GetEdge(node, &FlexStyle::margin, edge); }
void YGNodeStyleSetPadding(YGNodeRef node, YGEdge edge, float padding)
{
    SetEdge(node, &FlexStyle::padding, &FlexStyle::paddingEdges, edge, MakeValue(padding, YGUnitPoint));
}
void YGNodeStyleSetPaddingPercent(YGNodeRef node, YGEdge edge, float padding)
{
    SetEdge(node, &FlexStyle::padding, &FlexStyle::paddingEdges, edge, MakeValue(padding, YGUnitPercent));
}
YGValue YGNodeStyleGetPadding(YGNodeConstRef node, YGEdge edge) { return GetEdge(node, &FlexStyle::padding, edge); }
// Border is a plain float with no unit, so it cannot go through SetEdge and keeps its mask by
// itself.
void YGNodeStyleSetBorder(YGNodeRef node, YGEdge edge, float border)
{
    if (node != nullptr && EdgeInRange(edge)) {
        SetFloat(node, &node->style.border[edge], border);
        uint16_t bit = static_cast<uint16_t>(1u << edge);
        uint16_t& mask = node->style.borderEdges;
        // The stored value is tested, not the argument, because SetFloat turns infinity into NaN
        // and the bit must then clear along with the value.
        mask = static_cast<uint16_t>(FlexIsDefined(node->style.border[edge]) ? (mask | bit) : (mask & ~bit));
    }
}
float YGNodeStyleGetBorder(YGNodeConstRef node, YGEdge edge)
{
    return (node != nullptr && EdgeInRange(edge)) ? node->style.border[edge] : NAN;
}
// Gap has no mask, and YGGutterAll fills its own slot 2 without touching the column or row slots,
// so the getter reads back only what that same gutter was given.
void YGNodeStyleSetGap(YGNodeRef node, YGGutter gutter, float gapLength)
{
    if (node != nullptr && GutterInRange(gutter)) {
        SetFloat(node, &node->style.gap[gutter], gapLength);
    }
}
float YGNodeStyleGetGap(YGNodeConstRef node, YGGutter gutter)
{
    return (node != nullptr && GutterInRange(gutter)) ? node->style.gap[gutter] : NAN;
}

// Points and percent share one slot, so the later call wins: 100 points followed by 50 percent
// leaves {50, YGUnitPercent}.
void YGNodeStyleSetWidth(YGNodeRef node, float width) { SetLength(node, Width, MakeValue(width, YGUnitPoint)); }
void YGNodeStyleSetWidthPercent(YGNodeRef node, float width)
{
    SetLength(node, Width, MakeValue(width, YGUnitPercent));
}
void YGNodeStyleSetWidthAuto(YGNodeRef node) { SetLength(node, Width, kFlexAuto); }
YGValue YGNodeStyleGetWidth(YGNodeConstRef node)
{
    return GetLength(node, [](const YGNode* n) { return &n->style.dimension[0]; }, kFlexAuto);
}
void YGNodeStyleSetHeight(YGNodeRef node, float height) { SetLength(node, Height, MakeValue(height, YGUnitPoint)); }
void YGNodeStyleSetHeightPercent(YGNodeRef node, float height)
{
    SetLength(node, Height, MakeValue(height, YGUnitPercent));
}
void YGNodeStyleSetHeightAuto(YGNodeRef node) { SetLength(node, Height, kFlexAuto); }
YGValue YGNodeStyleGetHeight(YGNodeConstRef node)
{
    return GetLength(node, [](const YGNode* n) { return &n->style.dimension[1]; }, kFlexAuto);
}
// The minimum and maximum limits start undefined, and passing NaN returns one to that state.
void YGNodeStyleSetMinWidth(YGNodeRef node, float minWidth)
{
    SetLength(node, MinWidth, MakeValue(minWidth, YGUnitPoint));
}
void YGNodeStyleSetMinWidthPercent(YGNodeRef node, float minWidth)
{
    SetLength(node, MinWidth, MakeValue(minWidth, YGUnitPercent));
}
YGValue YGNodeStyleGetMinWidth(YGNodeConstRef node)
{
    return GetLength(node, [](const YGNode* n) { return &n->style.minDimension[0]; }, kFlexUndefined);
}
void YGNodeStyleSetMinHeight(YGNodeRef node, float minHeight)
{
    SetLength(node, MinHeight, MakeValue(minHeight, YGUnitPoint));
}
void YGNodeStyleSetMinHeightPercent(YGNodeRef node, float minHeight)
{
    SetLength(node, MinHeight, MakeValue(minHeight, YGUnitPercent));
}
YGValue YGNodeStyleGetMinHeight(YGNodeConstRef node)
{
    return GetLength(node, [](const YGNode* n) { return &n->style.minDimension[1]; }, kFlexUndefined);
}
void YGNodeStyleSetMaxWidth(YGNodeRef node, float maxWidth)
{
    SetLength(node, MaxWidth, MakeValue(maxWidth, YGUnitPoint));
}
void YGNodeStyleSetMaxWidthPercent(YGNodeRef node, float maxWidth)
{
    SetLength(node, MaxWidth, MakeValue(maxWidth, YGUnitPercent));
}
YGValue YGNodeStyleGetMaxWidth(YGNodeConstRef node)
{
    return GetLength(node, [](const YGNode* n) { return &n->style.maxDimension[0]; }, kFlexUndefined);
}
void YGNodeStyleSetMaxHeight(YGNodeRef node, float maxHeight)
{
    SetLength(node, MaxHeight, MakeValue(maxHeight, YGUnitPoint));
}
void YGNodeStyleSetMaxHeightPercent(YGNodeRef node, float maxHeight)
{
    SetLength(node, MaxHeight, MakeValue(maxHeight, YGUnitPercent));
}
YGValue YGNodeStyleGetMaxHeight(YGNodeConstRef node)
{
    return GetLength(node, [](const YGNode* n) { return &n->style.maxDimension[1]; }, kFlexUndefined);
}
void YGNodeStyleSetAspectRatio(YGNodeRef node, float aspectRatio)
{
    // A ratio of zero or below would divide by zero when it derives a height.
    if (node != nullptr) {
        // NaN also fails the comparison, so 0, -1 and NaN all unset the ratio. Infinity passes it,
        // but SetFloat then stores NaN.
        SetFloat(node, &node->style.aspectRatio, aspectRatio > 0.0f ? aspectRatio : NAN);
    }
}
float YGNodeStyleGetAspectRatio(YGNodeConstRef node) { return GetFloat(node, &FlexStyle::aspectRatio); }
