// FlexPanelStyleBuiltins: reading and writing a node's style; out-of-range enumerations, edges and gutters change nothing and read as undefined.
#include "UILayers/FlexPanelStyleBuiltins.h"

#include "UILayers/FlexPanelArgs.h"
#include "UILayers/UILayerContainer.h"

namespace {

// How many values each enumeration has (the published numbering, from 0).
constexpr int32_t kAlignCount = 9;
// The valid values run from 0 to one below the count: direction accepts 0, 1 and 2.
constexpr int32_t kDirectionCount = 3;
constexpr int32_t kFlexDirectionCount = 4;
constexpr int32_t kWrapCount = 3;
constexpr int32_t kJustifyCount = 6;
constexpr int32_t kPositionTypeCount = 3;
constexpr int32_t kDisplayCount = 2;
// Edges follow the YGEdge numbering, where 0 is left, 1 top, 2 right and 3 bottom, and 8 is all
// edges.
constexpr int32_t kEdgeCount = 9;
constexpr int32_t kGutterCount = 3;
// The length units of the setters.
constexpr int32_t kUnitPoint = 1;
// These numbers agree with YGUnit, in which 0 stands for undefined.
constexpr int32_t kUnitPercent = 2;
constexpr int32_t kUnitAuto = 3;

// The upper end is excluded, so the -1 used below for "no node" and the count itself are both
// refused.
bool InRange(int32_t value, int32_t count)
{
    return value >= 0 && value < count;
}

// Value is deduced from the getter, so one function serves enumerations and floats; either way the
// script gets a real. The result is set to undefined first and stays so when the argument names no
// node.
template <typename Value>
void GetNumber(RValue& result, RValue* args, Value (*getter)(YGNodeConstRef))
{
    result = RValue_MakeUndefined();
    if (YGNodeRef node = FlexPanel_NodeArg(args, 0, 0)) {
        result = RValue_MakeReal(static_cast<double>(getter(node)));
    }
}

// The length counterpart of GetNumber: value and unit travel together, so the result is made by
// FlexPanel_SetLengthStruct and is not a plain number.
void GetLength(RValue& result, RValue* args, YGValue (*getter)(YGNodeConstRef))
{
    result = RValue_MakeUndefined();
    if (YGNodeRef node = FlexPanel_NodeArg(args, 0, 0)) {
        FlexPanel_SetLengthStruct(&result, getter(node));
    }
}

// An edge or gutter argument: the node and the index, null when either is bad.
YGNodeRef NodeAndIndex(RValue* args, int32_t count, int32_t* index, bool changes = false)
{
    // Setters pass changes as true to look the node up through FlexPanel_MutableNodeArg. The index
    // argument is read only once a node is found.
    YGNodeRef node = changes ? FlexPanel_MutableNodeArg(args, 0, 0) : FlexPanel_NodeArg(args, 0, 0);
    *index = node != nullptr ? KVGetInt32(args, 1) : -1;
    // The index is stored even when it is out of range, so callers must go by the returned node. A
    // non-null node means the index can be cast to its enumeration.
    return node != nullptr && InRange(*index, count) ? node : nullptr;
}

void GetEdgeLength(RValue& result, RValue* args, YGValue (*getter)(YGNodeConstRef, YGEdge))
{
    result = RValue_MakeUndefined();
    int32_t edge = 0;
    if (YGNodeRef node = NodeAndIndex(args, kEdgeCount, &edge)) {
        FlexPanel_SetLengthStruct(&result, getter(node, static_cast<YGEdge>(edge)));
    }
}

// Checks the number before casting it, so Flex does not receive a value outside the enumeration.
// With the wrap count of 3, a script's 3 is ignored without an error and the node keeps its style.
template <typename Enum>
void SetEnum(RValue& result, RValue* args, void (*setter)(YGNodeRef, Enum), int32_t count)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = FlexPanel_MutableNodeArg(args, 0, 0);
    const int32_t value = node != nullptr ? KVGetInt32(args, 1) : -1;
    if (node != nullptr && InRange(value, count)) {
        setter(node, static_cast<Enum>(value));
    }
}

// There is no range check here: the number goes to the setter as converted.
void SetFloat(RValue& result, RValue* args, void (*setter)(YGNodeRef, float))
{
    result = RValue_MakeUndefined();
    if (YGNodeRef node = FlexPanel_MutableNodeArg(args, 0, 0)) {
        setter(node, KVGetFloat(args, 1));
    }
}

// A length setter's rule: which unit calls which setter; a unit no row names changes nothing.
struct LengthSetters {
    // Also used with YGUndefined to clear the length, as Flex has no separate call for that.
    void (*point)(YGNodeRef, float);
    void (*percent)(YGNodeRef, float);
    void (*autoSetter)(YGNodeRef);  // unit 3, or null
    // Takes effect only when autoSetter is set, and then hides the two clearing flags, since it is
    // tested before them.
    bool otherIsAuto;      // any unit but 1 and 2 sets auto
    // Applies to a unit argument that is undefined, not to an undefined value argument.
    bool undefinedClears;  // an undefined unit makes the length undefined
    bool zeroClears;       // so does unit 0
};

bool IsUndefinedArg(const RValue& value)
{
    return value.Kind() == KIND_UNDEFINED;
}

// Reads args[0] to args[2], so callers must supply all three. Points and percent come first and
// work the same for each length; the flags in s decide what other units do.
void SetLength(RValue& result, RValue* args, const LengthSetters& s)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = FlexPanel_MutableNodeArg(args, 0, 0);
    if (node == nullptr) {
        return;
    }
    const float value = KVGetFloat(args, 1);
    // Tested before the conversion, so that an undefined unit can be told from a real 0. It
    // becomes -1, which matches no unit constant.
    const bool undefinedUnit = IsUndefinedArg(args[2]);
    const int32_t unit = undefinedUnit ? -1 : KVGetInt32(args, 2);
    if (unit == kUnitPoint) {
        s.point(node, value);
    } else if (unit == kUnitPercent) {
        // For example, unit 0 makes a width auto through otherIsAuto, clears a maximum width
        // through zeroClears, and leaves a flex basis alone because its flags are all false.
        s.percent(node, value);
    } else if (s.otherIsAuto && s.autoSetter != nullptr) {
        s.autoSetter(node);
    } else if (unit == kUnitAuto && s.autoSetter != nullptr) {
        s.autoSetter(node);
    } else if ((undefinedUnit && s.undefinedClears) || (unit == 0 && s.zeroClears)) {
        s.point(node, YGUndefined);
    }
}

// Margin and padding: edge 0..8 and units checked with errors; the unit defaults to points.
void SetEdgeSpacing(RValue& result, int argc, RValue* args, const char* name, bool withAuto)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = FlexPanel_MutableNodeArg(args, 0, 0);
    if (node == nullptr) {
        return;
    }
    const int32_t edge = KVGetInt32(args, 1);
    const float value = KVGetFloat(args, 2);
    // The unit is optional, so args[3] is touched only when at least four arguments came in.
    const int32_t unit = argc >= 4 ? KVGetInt32(args, 3) : kUnitPoint;
    // Tested before the unit, so a call with both wrong reports the edge.
    if (!InRange(edge, kEdgeCount)) {
        VM_Error("%s() - invalid edge parameter value", name);
        return;
    }
    const YGEdge e = static_cast<YGEdge>(edge);
    // withAuto also chooses the property: true means margin, false means padding. Only margins can
    // be auto, so for padding unit 3 ends in the error below.
    if (unit == kUnitPoint) {
        (withAuto ? YGNodeStyleSetMargin : YGNodeStyleSetPadding)(node, e, value);
    } else if (unit == kUnitPercent) {
        (withAuto ? YGNodeStyleSetMarginPercent : YGNodeStyleSetPaddingPercent)(node, e, value);
    } else if (unit == kUnitAuto && withAuto) {
        YGNodeStyleSetMarginAuto(node, e);
    } else {
        VM_Error("%s() - invalid unit parameter value", name);
    }
}

}  // namespace

// The enumeration getters return the Flex number as a real: a node left at stretch for its items
// reads as 4 from the align-items getter.
BUILTIN_FUNCTION(F_FlexStyleGetAlignContent)
{
    GetNumber(result, args, YGNodeStyleGetAlignContent);
}

BUILTIN_FUNCTION(F_FlexStyleGetAlignItems)
{
    GetNumber(result, args, YGNodeStyleGetAlignItems);
}

BUILTIN_FUNCTION(F_FlexStyleGetAlignSelf)
{
    GetNumber(result, args, YGNodeStyleGetAlignSelf);
}

BUILTIN_FUNCTION(F_FlexStyleGetDisplay)
{
    GetNumber(result, args, YGNodeStyleGetDisplay);
}

BUILTIN_FUNCTION(F_FlexStyleGetDirection)
{
    GetNumber(result, args, YGNodeStyleGetDirection);
}

BUILTIN_FUNCTION(F_FlexStyleGetFlexDirection)
{
    GetNumber(result, args, YGNodeStyleGetFlexDirection);
}

BUILTIN_FUNCTION(F_FlexStyleGetFlexWrap)
{
    GetNumber(result, args, YGNodeStyleGetFlexWrap);
}

BUILTIN_FUNCTION(F_FlexStyleGetJustifyContent)
{
    GetNumber(result, args, YGNodeStyleGetJustifyContent);
}

BUILTIN_FUNCTION(F_FlexStyleGetPositionType)
{
    GetNumber(result, args, YGNodeStyleGetPositionType);
}

// A ratio that was not set is NaN in Flex and is returned as that real, not as undefined;
// undefined means the node was not found.
BUILTIN_FUNCTION(F_FlexStyleGetAspectRatio)
{
    GetNumber(result, args, YGNodeStyleGetAspectRatio);
}

BUILTIN_FUNCTION(F_FlexStyleGetFlex)
{
    GetNumber(result, args, YGNodeStyleGetFlex);
}

// An unset grow factor reads as 0, so a script cannot tell it from one set to 0.
BUILTIN_FUNCTION(F_FlexStyleGetFlexGrow)
{
    GetNumber(result, args, YGNodeStyleGetFlexGrow);
}

BUILTIN_FUNCTION(F_FlexStyleGetFlexShrink)
{
    GetNumber(result, args, YGNodeStyleGetFlexShrink);
}

// The gutter is checked against 0 to 2, which are column, row and all. It reads what was set for
// that gutter itself.
BUILTIN_FUNCTION(F_FlexStyleGetGap)
{
    result = RValue_MakeUndefined();
    int32_t gutter = 0;
    if (YGNodeRef node = NodeAndIndex(args, kGutterCount, &gutter)) {
        result = RValue_MakeReal(YGNodeStyleGetGap(node, static_cast<YGGutter>(gutter)));
    }
}

// A border has no unit, so this gives a plain number where margin, padding and position give a
// length struct.
BUILTIN_FUNCTION(F_FlexStyleGetBorder)
{
    result = RValue_MakeUndefined();
    int32_t edge = 0;
    if (YGNodeRef node = NodeAndIndex(args, kEdgeCount, &edge)) {
        result = RValue_MakeReal(YGNodeStyleGetBorder(node, static_cast<YGEdge>(edge)));
    }
}

BUILTIN_FUNCTION(F_FlexStyleGetFlexBasis)
{
    GetLength(result, args, YGNodeStyleGetFlexBasis);
}

BUILTIN_FUNCTION(F_FlexStyleGetWidth)
{
    GetLength(result, args, YGNodeStyleGetWidth);
}

BUILTIN_FUNCTION(F_FlexStyleGetHeight)
{
    GetLength(result, args, YGNodeStyleGetHeight);
}

BUILTIN_FUNCTION(F_FlexStyleGetMinWidth)
{
    GetLength(result, args, YGNodeStyleGetMinWidth);
}

BUILTIN_FUNCTION(F_FlexStyleGetMaxWidth)
{
    GetLength(result, args, YGNodeStyleGetMaxWidth);
}

BUILTIN_FUNCTION(F_FlexStyleGetMinHeight)
{
    GetLength(result, args, YGNodeStyleGetMinHeight);
}

BUILTIN_FUNCTION(F_FlexStyleGetMaxHeight)
{
    GetLength(result, args, YGNodeStyleGetMaxHeight);
}

// The edge is the second argument, from 0 to 8. A number outside that leaves the result undefined.
BUILTIN_FUNCTION(F_FlexStyleGetMargin)
{
    GetEdgeLength(result, args, YGNodeStyleGetMargin);
}

BUILTIN_FUNCTION(F_FlexStyleGetPadding)
{
    GetEdgeLength(result, args, YGNodeStyleGetPadding);
}

BUILTIN_FUNCTION(F_FlexStyleGetPosition)
{
    GetEdgeLength(result, args, YGNodeStyleGetPosition);
}

// The three alignment setters share one range, 0 to 8, because they share the YGAlign enumeration.
BUILTIN_FUNCTION(F_FlexStyleSetAlignContent)
{
    SetEnum<YGAlign>(result, args, YGNodeStyleSetAlignContent, kAlignCount);
}

BUILTIN_FUNCTION(F_FlexStyleSetAlignItems)
{
    SetEnum<YGAlign>(result, args, YGNodeStyleSetAlignItems, kAlignCount);
}

BUILTIN_FUNCTION(F_FlexStyleSetAlignSelf)
{
    SetEnum<YGAlign>(result, args, YGNodeStyleSetAlignSelf, kAlignCount);
}

BUILTIN_FUNCTION(F_FlexStyleSetDirection)
{
    SetEnum<YGDirection>(result, args, YGNodeStyleSetDirection, kDirectionCount);
}

BUILTIN_FUNCTION(F_FlexStyleSetFlexDirection)
{
    SetEnum<YGFlexDirection>(result, args, YGNodeStyleSetFlexDirection, kFlexDirectionCount);
}

BUILTIN_FUNCTION(F_FlexStyleSetFlexWrap)
{
    SetEnum<YGWrap>(result, args, YGNodeStyleSetFlexWrap, kWrapCount);
}

BUILTIN_FUNCTION(F_FlexStyleSetJustifyContent)
{
    SetEnum<YGJustify>(result, args, YGNodeStyleSetJustifyContent, kJustifyCount);
}

BUILTIN_FUNCTION(F_FlexStyleSetPositionType)
{
    SetEnum<YGPositionType>(result, args, YGNodeStyleSetPositionType, kPositionTypeCount);
}

// Written out instead of using SetEnum because the checked value is needed again for the container
// after the style is set.
BUILTIN_FUNCTION(F_FlexStyleSetDisplay)
{
    result = RValue_MakeUndefined();
    YGNodeRef node = FlexPanel_MutableNodeArg(args, 0, 0);
    // The -1 stands in when there is no node, so the second argument is not converted for nothing.
    const int32_t value = node != nullptr ? KVGetInt32(args, 1) : -1;
    if (node == nullptr || !InRange(value, kDisplayCount)) {
        return;
    }
    YGNodeStyleSetDisplay(node, static_cast<YGDisplay>(value));
    // A UI layer's panel also shows or hides the room elements it placed.
    if (td::uilayer::UILayerContainer* container = td::uilayer::UILayer_ContainerOfNode(node)) {
        // Display 0 shows the elements and 1 hides them. The style alone would change only the
        // layout.
        container->SetVisibleRecursive(value != YGDisplayNone);
    }
}

BUILTIN_FUNCTION(F_FlexStyleSetAspectRatio)
{
    SetFloat(result, args, YGNodeStyleSetAspectRatio);
}

BUILTIN_FUNCTION(F_FlexStyleSetFlex)
{
    SetFloat(result, args, YGNodeStyleSetFlex);
}

BUILTIN_FUNCTION(F_FlexStyleSetFlexGrow)
{
    SetFloat(result, args, YGNodeStyleSetFlexGrow);
}

BUILTIN_FUNCTION(F_FlexStyleSetFlexShrink)
{
    SetFloat(result, args, YGNodeStyleSetFlexShrink);
}

// The last argument of NodeAndIndex marks this as a change; the value is read only after node and
// gutter have passed.
BUILTIN_FUNCTION(F_FlexStyleSetGap)
{
    result = RValue_MakeUndefined();
    int32_t gutter = 0;
    if (YGNodeRef node = NodeAndIndex(args, kGutterCount, &gutter, true)) {
        YGNodeStyleSetGap(node, static_cast<YGGutter>(gutter), KVGetFloat(args, 2));
    }
}

BUILTIN_FUNCTION(F_FlexStyleSetBorder)
{
    result = RValue_MakeUndefined();
    int32_t edge = 0;
    if (YGNodeRef node = NodeAndIndex(args, kEdgeCount, &edge, true)) {
        YGNodeStyleSetBorder(node, static_cast<YGEdge>(edge), KVGetFloat(args, 2));
    }
}

// With all flags false, units 1, 2 and 3 act and anything else, an undefined unit included, leaves
// the basis as it is.
BUILTIN_FUNCTION(F_FlexStyleSetFlexBasis)
{
    SetLength(result, args, {YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent, YGNodeStyleSetFlexBasisAuto,
                             false, false, false});
}

// Here anything but points and percent means auto, so an undefined unit resets the width to auto
// whatever the value is.
BUILTIN_FUNCTION(F_FlexStyleSetWidth)
{
    SetLength(result, args, {YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto, true, false, false});
}

BUILTIN_FUNCTION(F_FlexStyleSetHeight)
{
    SetLength(result, args,
              {YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto, true, false, false});
}

// A maximum has no auto. An undefined unit or 0 removes the limit, and unit 3 changes nothing.
BUILTIN_FUNCTION(F_FlexStyleSetMaxWidth)
{
    SetLength(result, args, {YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr, false, true, true});
}

BUILTIN_FUNCTION(F_FlexStyleSetMinHeight)
{
    SetLength(result, args, {YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr, false, true, true});
}

BUILTIN_FUNCTION(F_FlexStyleSetMaxHeight)
{
    SetLength(result, args, {YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr, false, true, true});
}

// Unlike the other three limits, unit 0 changes nothing here; an undefined unit does clear the
// minimum.
BUILTIN_FUNCTION(F_FlexStyleSetMinWidth)
{
    SetLength(result, args, {YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr, false, true, false});
}

// Has its own unit rules: 0 or an undefined unit clears the edge whatever the value, 1 and 2 set
// it, and any other unit is ignored without an error.
BUILTIN_FUNCTION(F_FlexStyleSetPosition)
{
    result = RValue_MakeUndefined();
    int32_t edge = 0;
    YGNodeRef node = NodeAndIndex(args, kEdgeCount, &edge, true);
    if (node == nullptr) {
        return;
    }
    const YGEdge e = static_cast<YGEdge>(edge);
    const float value = KVGetFloat(args, 2);
    // Undefined is turned into 0 so that both share the clearing branch below.
    const int32_t unit = IsUndefinedArg(args[3]) ? 0 : KVGetInt32(args, 3);
    if (unit == 0) {
        YGNodeStyleSetPosition(node, e, YGUndefined);
    } else if (unit == kUnitPoint) {
        YGNodeStyleSetPosition(node, e, value);
    } else if (unit == kUnitPercent) {
        YGNodeStyleSetPositionPercent(node, e, value);
    }
}

// The name is passed for the error text, so a script author sees which function refused the edge
// or unit.
BUILTIN_FUNCTION(F_FlexStyleSetMargin)
{
    SetEdgeSpacing(result, argc, args, "flexpanel_node_style_set_margin", true);
}

BUILTIN_FUNCTION(F_FlexStyleSetPadding)
{
    SetEdgeSpacing(result, argc, args, "flexpanel_node_style_set_padding", false);
}
