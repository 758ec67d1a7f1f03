// FlexPanelArgs: what the flex-panel built-ins share: the node argument reader and the result structs.
#pragma once

#include <cstdint>

#include "Flex/Flex.h"

struct RValue;

// The reference type of flex-panel node handles ("flexpanel").
constexpr uint32_t FLEXPANEL_REF_TAG = 0x08000007;

// The live node an argument names; otherwise the reference reader's error, then
// "invalid flexpanel node at argument %d" with reportedIndex, and null.
YGNodeRef FlexPanel_NodeArg(RValue* args, int index, int reportedIndex);
// out = a new struct {"value": number (NaN for undefined and auto), "unit": number}.
void FlexPanel_SetLengthStruct(RValue* out, YGValue value);
// out = the layout struct of a node, its left and top moved by (dx, dy).
void FlexPanel_WriteLayoutStruct(RValue* out, YGNodeConstRef node, float dx, float dy);
