// Result helpers of the script core's face, shared by every built-in family.
#include "Files/Code/Script.h"

#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/GC/GCContext.h"

// Stores results in a caller's RValue and answers small questions about the running script. The
// result helpers replace what the result held with a new value, and the string and real array
// helpers both start from Script_ReturnNewArray and fill the record it returns. Arrays are made
// and extended on behalf of the collector context, or of the global object. The look-ups at the
// end pass on what the id table, the interpreter state or the current frame holds.
void Script_ReturnReal(RValue& result, double value)
{
    RValue_Free(&result);
    result = RValue_MakeReal(value);
}

void Script_ReturnBool(RValue& result, bool value)
{
    RValue_Free(&result);
    result = RValue_MakeBool(value);
}

void Script_ReturnString(RValue& result, const char* text)
{
    RValue_Free(&result);
    RValue_InitString(&result, text != nullptr ? text : "");
}

void Script_ReturnStringBytes(RValue& result, const char* bytes, size_t length)
{
    // The new record's one reference goes to the result: no count is taken and dropped again.
    RefString* record = RefString_Create(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    // The old value is released only after the new record exists, so bytes may point into the
    // string the result still holds.
    RValue_Free(&result);
    result.str = record;
    result.flags = 0;
    result.kind = KIND_STRING;
}

RefArray* Script_ReturnNewArray(RValue& result, int32_t count)
{
    // RValue_SetNewArray releases what the result held (releasing it here too dropped an array's
    // count twice).
    RValue_SetNewArray(&result, GC_GetContextOrGlobal());
    RefArray* record = result.arr;
    if (record != nullptr && count > 0) {
        // Growing makes the room and the length then goes back to 0: a count of 5 grows to index
        // 4, yet the array still starts out empty.
        RefArray_GrowToInclude(record, count - 1);
        record->length = 0;
    }
    return record;
}

void Script_ReturnStringArray(RValue& result, const char* const* texts, int32_t count)
{
    RefArray* record = Script_ReturnNewArray(result, count);
    if (record == nullptr) {
        return;
    }
    KVObjectBase* owner = GC_GetContextOrGlobal();
    for (int32_t i = 0; i < count; ++i) {
        RValue text = RValue_MakeUndefined();
        RValue_InitString(&text, texts[i] != nullptr ? texts[i] : "");
        RefArray_EnsureIndex(record, &text, owner, i);
        RValue_Free(&text);
    }
}

void Script_ReturnRealArray(RValue& result, const double* values, int32_t count)
{
    RefArray* record = Script_ReturnNewArray(result, count);
    if (record == nullptr || count <= 0) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Writing straight into the slots relies on the room made for count elements; the length
        // follows once they are filled.
        record->elements[i] = RValue_MakeReal(values[i]);
    }
    record->length = count;
}

KVObjectBase* Script_ReturnNewStruct(RValue& result)
{
    RValue_Free(&result);
    return RValue_SetNewStruct(&result);
}

void Script_ArrayPush(RValue& holder, const RValue& value)
{
    if ((holder.kind & KIND_MASK) != KIND_ARRAY || holder.arr == nullptr) {
        return;
    }
    // The current length is the first free index: with 3 elements the value goes to index 3.
    RefArray_EnsureIndex(holder.arr, &value, GC_GetContextOrGlobal(), RefArray_Length(holder.arr));
}

CInstance* Script_FindInstance(int32_t id)
{
    return Instance_Find(id);
}

KVObjectBase* Script_CurrentSelf()
{
    return VM_GetCurrentSelf();
}

KVObjectBase* Script_CurrentOther()
{
    return g_VMCurrentFrame != nullptr ? g_VMCurrentFrame->other : nullptr;
}
