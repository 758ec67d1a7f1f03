// Result helpers of the script core's face, shared by every built-in family.
#include "Files/Code/Script.h"

#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Code/CCode.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Value/StringNumbers.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Variable/GlobalObject.h"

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

RefArray* Script_ReturnNewArray(RValue& result, int32_t count)
{
    // RValue_SetNewArray releases what the result held (releasing it here too dropped an array's
    // count twice).
    RValue_SetNewArray(&result, GC_GetContextOrGlobal());
    RefArray* record = result.arr;
    if (record != nullptr && count > 0) {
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

void Script_SetCallTrace(bool on)
{
    g_VMTrace = on;
}

KVObjectBase* Script_CreateGlobalScope(int32_t capacity)
{
    KVObjectBase* global = KVObjectBase_Create(capacity, KIND_UNSET, OBJECT_KIND_STRUCT);
    global->prototype = Struct_GetRootPrototype();
    GC_WriteBarrier(global, global->prototype);
    global->AddObject("@@ObjectContainer@@", new GCObjectContainer());
    g_pGlobalObject = global;
    if (GC_GetState().threaded) {
        GC_StartThread();
    }
    return global;
}

void Script_SetCompatibilityOptions(bool arrayCopyOnWrite, bool strictNumbers, bool methodOtherIsCallerSelf)
{
    g_ArrayCopyOnWrite = arrayCopyOnWrite;
    g_StrictNumberParsing = strictNumbers;
    g_VMMethodOtherIsCallerSelf = methodOtherIsCallerSelf;
}

const char* Script_RunningCodeName()
{
    const VMFrame* frame = g_VMCurrentFrame;
    return frame != nullptr && frame->code != nullptr ? frame->code->name : nullptr;
}

KVObjectBase* Script_CurrentOther()
{
    return g_VMCurrentFrame != nullptr ? g_VMCurrentFrame->other : nullptr;
}
