// FlexPanelMeasure: the measure functions per node index in one rooted struct, and their calls.
#include "UILayers/FlexPanelMeasure.h"

#include "Files/Code/Script.h"
#include "UILayers/FlexPanelNodes.h"

namespace {

// The functions live in one rooted struct, keyed by node index, so the collector keeps them.
KVObjectBase* Holder()
{
    // Made on first use and kept for the rest of the run. It is rooted before the temporary value
    // is freed, so the collector has no moment in which to take it.
    static KVObjectBase* holder = nullptr;
    if (holder == nullptr) {
        RValue value = RValue_MakeUndefined();
        holder = Struct_Create(&value);
        GC_AddRoot(holder);
        RValue_Free(&value);
    }
    return holder;
}

// A count and not a flag, so that a measure function that sets off another measuring call still
// counts as running when the inner one returns.
int32_t g_MeasureDepth = 0;
// How many nodes have a function: none (the usual case) answers without a lookup.
int32_t g_FunctionCount = 0;

// Null means no record or no entry. An entry can also hold undefined after a clear, so callers
// test for both.
const RValue* SlotOf(YGNodeConstRef node)
{
    const int32_t index = FlexPanel_GetNodeIndex(node);
    return index >= 0 ? Holder()->FindVar(index) : nullptr;
}

float SizeMember(KVObjectBase* object, const char* name, float fallback)
{
    const RValue* member = object->FindVarByName(name);
    return member != nullptr ? static_cast<float>(RValue_ToReal(member)) : fallback;
}

}  // namespace

bool FlexPanel_SetMeasureFunction(YGNodeRef node, const RValue* function)
{
    const int32_t index = FlexPanel_GetNodeIndex(node);
    if (index < 0 || YGNodeGetChildCount(node) > 0 || !VM_IsCallable(function)) {
        return false;
    }
    // The old value must be read before it is overwritten: replacing a function leaves the count
    // alone, while filling an empty or cleared slot adds one.
    const RValue* previous = Holder()->FindVar(index);
    if (previous == nullptr || previous->Kind() == KIND_UNDEFINED) {
        ++g_FunctionCount;
    }
    Holder()->AddValueById(index, function);
    YGNodeSetMeasureFunc(node, FlexPanel_MeasureCallback);
    // The library gets the same callback for each function, so it cannot notice a replacement and
    // has to be told to measure again. It accepts the mark just on nodes with a measure function,
    // hence the order.
    YGNodeMarkDirty(node);
    return true;
}

void FlexPanel_GetMeasureFunction(YGNodeConstRef node, RValue* out)
{
    *out = RValue_MakeUndefined();
    if (const RValue* slot = SlotOf(node)) {
        RValue_CopyInit(out, slot);
    }
}

bool FlexPanel_HasMeasureFunction(YGNodeConstRef node)
{
    const RValue* slot = g_FunctionCount > 0 ? SlotOf(node) : nullptr;
    return slot != nullptr && slot->Kind() != KIND_UNDEFINED;
}

void FlexPanel_ClearMeasureFunction(int32_t index)
{
    const RValue* slot = index >= 0 && g_FunctionCount > 0 ? Holder()->FindVar(index) : nullptr;
    // The entry is set to undefined, not removed. Testing it first keeps a second clear from
    // lowering the count twice.
    if (slot != nullptr && slot->Kind() != KIND_UNDEFINED) {
        --g_FunctionCount;
        const RValue none = RValue_MakeUndefined();
        Holder()->AddValueById(index, &none);
    }
}

YGSize FlexPanel_MeasureCallback(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                 YGMeasureMode heightMode)
{
    // The offered sizes are the fallback. Offered 200 by 50, a script that returns a struct with
    // just height 30 ends up with 200 by 30.
    YGSize size{width, height};
    const RValue* slot = SlotOf(node);
    if (slot == nullptr || slot->Kind() == KIND_UNDEFINED) {
        return size;
    }
    RValue function = RValue_MakeUndefined();
    RValue_CopyInit(&function, slot);  // the script may replace the slot while it runs
    RValue arguments[4] = {RValue_MakeReal(width), RValue_MakeReal(widthMode), RValue_MakeReal(height),
                           RValue_MakeReal(heightMode)};
    RValue result = RValue_MakeUndefined();
    ++g_MeasureDepth;
    Method_Call(g_pGlobalObject, g_pGlobalObject, &result, &function, 4, arguments);
    --g_MeasureDepth;
    if (result.Kind() == KIND_OBJECT && result.obj != nullptr) {
        size.width = SizeMember(result.obj, "width", size.width);
        size.height = SizeMember(result.obj, "height", size.height);
    }
    RValue_Free(&result);
    RValue_Free(&function);
    return size;
}

bool FlexPanel_InMeasure()
{
    return g_MeasureDepth > 0;
}
