// FlexPanelStyleBuiltins: the style getters and setters of the flex-panel family (their rows are in FlexPanelFunctions).
#pragma once

#include "Files/Code/Script.h"

// Declares the 25 getters first and then the 25 setters, with one setter for each getter under the
// same suffix. The two halves are not in the same order: display comes fourth among the getters
// but ninth among the setters, and the minimum width, margin and position entries move as well.
// Match a pair by its name and not by its place in the list, and add a new property to both
// halves.
BUILTIN_FUNCTION(F_FlexStyleGetAlignContent);
BUILTIN_FUNCTION(F_FlexStyleGetAlignItems);
BUILTIN_FUNCTION(F_FlexStyleGetAlignSelf);
BUILTIN_FUNCTION(F_FlexStyleGetDisplay);
BUILTIN_FUNCTION(F_FlexStyleGetDirection);
BUILTIN_FUNCTION(F_FlexStyleGetFlexDirection);
BUILTIN_FUNCTION(F_FlexStyleGetFlexWrap);
BUILTIN_FUNCTION(F_FlexStyleGetJustifyContent);
BUILTIN_FUNCTION(F_FlexStyleGetPositionType);
BUILTIN_FUNCTION(F_FlexStyleGetAspectRatio);
BUILTIN_FUNCTION(F_FlexStyleGetFlex);
BUILTIN_FUNCTION(F_FlexStyleGetFlexGrow);
BUILTIN_FUNCTION(F_FlexStyleGetFlexShrink);
BUILTIN_FUNCTION(F_FlexStyleGetGap);
BUILTIN_FUNCTION(F_FlexStyleGetBorder);
BUILTIN_FUNCTION(F_FlexStyleGetFlexBasis);
BUILTIN_FUNCTION(F_FlexStyleGetWidth);
BUILTIN_FUNCTION(F_FlexStyleGetHeight);
BUILTIN_FUNCTION(F_FlexStyleGetMinWidth);
BUILTIN_FUNCTION(F_FlexStyleGetMaxWidth);
BUILTIN_FUNCTION(F_FlexStyleGetMinHeight);
BUILTIN_FUNCTION(F_FlexStyleGetMaxHeight);
BUILTIN_FUNCTION(F_FlexStyleGetMargin);
BUILTIN_FUNCTION(F_FlexStyleGetPadding);
BUILTIN_FUNCTION(F_FlexStyleGetPosition);
// The chunk reader covers only part of these properties when it builds nodes from data. It applies
// no display, border, flex, flex basis or aspect ratio, so a node it has just built holds the flex
// library's defaults for those five.
BUILTIN_FUNCTION(F_FlexStyleSetAlignContent);
BUILTIN_FUNCTION(F_FlexStyleSetAlignItems);
BUILTIN_FUNCTION(F_FlexStyleSetAlignSelf);
BUILTIN_FUNCTION(F_FlexStyleSetDirection);
BUILTIN_FUNCTION(F_FlexStyleSetFlexDirection);
BUILTIN_FUNCTION(F_FlexStyleSetFlexWrap);
BUILTIN_FUNCTION(F_FlexStyleSetJustifyContent);
BUILTIN_FUNCTION(F_FlexStyleSetPositionType);
BUILTIN_FUNCTION(F_FlexStyleSetDisplay);
BUILTIN_FUNCTION(F_FlexStyleSetAspectRatio);
BUILTIN_FUNCTION(F_FlexStyleSetFlex);
BUILTIN_FUNCTION(F_FlexStyleSetFlexGrow);
BUILTIN_FUNCTION(F_FlexStyleSetFlexShrink);
BUILTIN_FUNCTION(F_FlexStyleSetGap);
BUILTIN_FUNCTION(F_FlexStyleSetBorder);
BUILTIN_FUNCTION(F_FlexStyleSetFlexBasis);
BUILTIN_FUNCTION(F_FlexStyleSetWidth);
BUILTIN_FUNCTION(F_FlexStyleSetHeight);
BUILTIN_FUNCTION(F_FlexStyleSetMaxWidth);
BUILTIN_FUNCTION(F_FlexStyleSetMinHeight);
BUILTIN_FUNCTION(F_FlexStyleSetMaxHeight);
BUILTIN_FUNCTION(F_FlexStyleSetMinWidth);
BUILTIN_FUNCTION(F_FlexStyleSetPosition);
BUILTIN_FUNCTION(F_FlexStyleSetMargin);
BUILTIN_FUNCTION(F_FlexStyleSetPadding);
