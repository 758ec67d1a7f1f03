// FlexPanelArgs: what the flex-panel built-ins share: the node argument reader and the result structs.
#pragma once

#include <cstdint>

#include "Flex/Flex.h"

struct RValue;

// The reference type of flex-panel node handles ("flexpanel").
constexpr uint32_t FLEXPANEL_REF_TAG = 0x08000007;

// The variable ids of a table of key names: looked up once, and again when the variable names were
// set up anew (a new game data load numbers them afresh).
class FlexKeyIds {
public:
    FlexKeyIds(const char* const* names, int32_t count) : m_names(names), m_count(count) {}
    ~FlexKeyIds();
    int32_t operator[](int32_t key);

private:
    const char* const* m_names;
    int32_t m_count;
    int32_t* m_ids = nullptr;
};

// The live node an argument names; otherwise the reference reader's error, then
// "invalid flexpanel node at argument %d" with reportedIndex, and null.
YGNodeRef FlexPanel_NodeArg(RValue* args, int index, int reportedIndex);
// As FlexPanel_NodeArg for built-ins that change the tree or a style: while a script measure
// function runs, they raise instead (the layout that called it must not see the tree change).
YGNodeRef FlexPanel_MutableNodeArg(RValue* args, int index, int reportedIndex);
// out = a new struct {"value": number (NaN for undefined and auto), "unit": number}.
void FlexPanel_SetLengthStruct(RValue* out, YGValue value);
// out = the layout struct of a node, its left and top moved by (dx, dy).
void FlexPanel_WriteLayoutStruct(RValue* out, YGNodeConstRef node, float dx, float dy);
