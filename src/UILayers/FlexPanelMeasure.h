// FlexPanelMeasure: script measure functions of flex-panel nodes (kept as collector roots) and the callback that runs them.
#pragma once

#include <cstdint>

#include "Flex/Flex.h"

struct RValue;

// Stores a copy of the callable value for the node and makes the callback its measure function;
// false (nothing changed) for a node without a record, with children, or a value that cannot be called.
bool FlexPanel_SetMeasureFunction(YGNodeRef node, const RValue* function);
// out = a copy of the node's function, or undefined.
void FlexPanel_GetMeasureFunction(YGNodeConstRef node, RValue* out);
bool FlexPanel_HasMeasureFunction(YGNodeConstRef node);
// Forgets the function of a table index (the node is deleted).
void FlexPanel_ClearMeasureFunction(int32_t index);
// The flex measure function of nodes with a script function: calls it with (width, width mode,
// height, height mode); a struct result's "width" and "height" replace the sizes given.
YGSize FlexPanel_MeasureCallback(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                 YGMeasureMode heightMode);
// True while a script measure function runs: the node tree must not change under the running layout.
bool FlexPanel_InMeasure();
