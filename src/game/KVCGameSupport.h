// Small inline steps of the compiled game's functions: arguments, built-in calls, ++ and += 1, element reads and stores.
#pragma once

#include "game/KVCGameTables.h"

#include <cstdint>
#include <initializer_list>

// Argument k, or the shared undefined value when the caller passed fewer.
inline RValue* KVC_Argument(int argc, RValue** args, int k)
{
    return k < argc ? args[k] : const_cast<RValue*>(&g_KVCUndefined);
}

// Calls the built-in of a function-reference entry (its id read now) into result.
inline RValue* KVC_Call(CInstance* self, CInstance* other, RValue* result, KVCFunction function,
                        std::initializer_list<RValue*> arguments)
{
    return KVC_CallBuiltin(self, other, result, static_cast<int32_t>(arguments.size()),
                           g_KVCFunctionRefs[function].id, const_cast<RValue**>(arguments.begin()));
}

// The ++ operator in place.
inline void KVC_Increment(RValue* v)
{
    switch (v->Kind()) {
    case KIND_NUMBER:
        v->real += 1.0;
        break;
    case KIND_STRING:
        RValue_SetReal(v, RValue_ToReal(v) + 1.0);
        break;
    case KIND_INT32:
        v->i32 = static_cast<int32_t>(static_cast<uint32_t>(v->i32) + 1u);
        break;
    case KIND_INT64:
        v->i64 = static_cast<int64_t>(static_cast<uint64_t>(v->i64) + 1u);
        break;
    case KIND_BOOL:
        v->kind = (v->kind & ~KIND_MASK) | KIND_NUMBER;
        v->real += 1.0;
        break;
    default:
        RValue_ErrorInvalidTypes("++", v, v);
        break;
    }
}

// += with the literal 1 in place: as ++ except that a string is an error.
inline void KVC_AddOne(RValue* v)
{
    if (v->Kind() == KIND_STRING) {
        VM_Error("unable to add a number to string");
        return;
    }
    if (!v->KindIn(KIND_MASK_NUMERIC)) {
        const RValue one = RValue_MakeReal(1.0);
        RValue_ErrorInvalidTypes("+=", v, &one);
        return;
    }
    KVC_Increment(v);
}

// The length of an array value; 0 for any other value.
inline int32_t KVC_ArrayLength(const RValue* v)
{
    return v->Kind() == KIND_ARRAY && v->arr != nullptr ? RefArray_Length(v->arr) : 0;
}

// An element read with the bounds test; raises (and, where the error returns, gives the shared
// undefined) when it fails.
inline RValue* KVC_ReadElement(RValue* array, const RValue* index)
{
    if (array->Kind() != KIND_ARRAY) {
        VM_Error("trying to index variable that is not an array");
        return const_cast<RValue*>(&g_KVCUndefined);
    }
    const int32_t i = RValue_ToInt32(index);
    const int32_t length = KVC_ArrayLength(array);
    if (i < 0 || i >= length) {
        VM_Error("index out of bounds request %d maximum size is %d", static_cast<int>(i), static_cast<int>(length));
        return const_cast<RValue*>(&g_KVCUndefined);
    }
    return RefArray_ElementAt(array->arr, i);
}

// array[index] = value, the element made for writing; nothing stored when it is refused.
inline void KVC_StoreElement(RValue* array, const RValue* index, const RValue* value)
{
    RValue* element = RValue_ArrayElementForWrite(array, RValue_ToInt32(index));
    if (element != nullptr) {
        RValue_Set(element, value);
    }
}

// a < b as a loop test: an unordered pair is not less.
inline bool KVC_Less(const RValue* a, const RValue* b)
{
    return RValue_Compare(a, b, g_MathEpsilon, true) == COMPARE_BELOW;
}

// A fresh object or array value stored into a variable of holder, with the holder as the
// collector's context during the store.
inline void KVC_StoreNew(KVObjectBase* holder, RValue* variable, const RValue* value)
{
    GCContextScope context(holder);
    RValue_Set(variable, value);
}

// Self as the collected object whose variables compiled code reads and writes.
inline KVObjectBase* KVC_Object(CInstance* self)
{
    return Instance_AsObject(self);
}

// A game variable of self for reading (created unset when missing).
inline RValue* KVC_Read(CInstance* self, KVCVariable variable)
{
    return KVC_Object(self)->GetVarRef(g_KVCVariableRefs[variable].id);
}

// A game variable of self for writing or updating in place.
inline RValue* KVC_Write(CInstance* self, KVCVariable variable)
{
    return KVC_Object(self)->GetOrCreateVarRef(g_KVCVariableRefs[variable].id);
}

// Stores a scalar into a game variable of self.
inline void KVC_Set(CInstance* self, KVCVariable variable, const RValue& value)
{
    RValue_Set(KVC_Write(self, variable), &value);
}

// A built-in variable of self that belongs to the room (room_width, room_height) into out.
inline void KVC_ReadRoomBuiltIn(CInstance* self, KVCVariable variable, RValue* out)
{
    Variable_BuiltIn_Get(self, g_KVCVariableRefs[variable].id, ARRAY_NO_INDEX, out);
}

// A built-in variable of an instance held in a value (x, y and the like) into out; raises when the
// value names no instance.
inline void KVC_ReadOf(const RValue* target, KVCVariable variable, RValue* out)
{
    Variable_GetFromTargetChecked(target, g_KVCVariableRefs[variable].id, ARRAY_NO_INDEX, out, false, false);
}

// A built-in variable of self (x, y) into out, self wrapped as an object value.
inline void KVC_ReadOwn(CInstance* self, KVCVariable variable, RValue* out)
{
    RValue wrapped = RValue_MakeUndefined();
    RValue_SetObject(&wrapped, KVC_Object(self));
    KVC_ReadOf(&wrapped, variable, out);
}

// Writes a built-in variable of self through its setter.
inline void KVC_SetBuiltIn(CInstance* self, KVCVariable variable, RValue value)
{
    Variable_SetValue(KVC_Object(self), g_KVCVariableRefs[variable].id, ARRAY_NO_INDEX, &value);
}

// a == b with the runtime's epsilon.
inline bool KVC_Equal(const RValue* a, const RValue* b)
{
    return RValue_Compare(a, b, g_MathEpsilon, false) == COMPARE_EQUAL;
}

// a > b as an ordered test: an unordered pair is not greater.
inline bool KVC_Greater(const RValue* a, const RValue* b)
{
    return RValue_Compare(a, b, g_MathEpsilon, true) == COMPARE_ABOVE_OR_DIFFERENT;
}

// value - n (a whole number) into out.
inline void KVC_Minus(RValue* out, const RValue* value, int32_t n)
{
    RValue_SubtractInPlace(out, value, n);
}

// a op b into out, the left operand copied first.
inline void KVC_Add(RValue* out, const RValue* a, const RValue* b)
{
    RValue_Set(out, a);
    RValue_AddInPlace(out, b);
}

inline void KVC_Multiply(RValue* out, const RValue* a, const RValue* b)
{
    RValue_Set(out, a);
    RValue_MultiplyInPlace(out, b);
}

// Whether the loader found the built-in a function-reference entry names (unknown names read -1).
inline bool KVC_IsBound(KVCFunction function)
{
    return g_KVCFunctionRefs[function].id >= 0;
}

// A with-statement: runs body once per instance the target names, with self set to that instance
// and other to the old self; the block ends (list freed, self and other restored) also when the body
// raises.
template <typename Body>
inline void KVC_With(CInstance*& self, CInstance*& other, const RValue* target, Body body)
{
    struct Block {
        KVCWithIterator iterator;
        CInstance** self;
        CInstance** other;
        ~Block() { KVC_WithEnd(&iterator, self, other); }
    } block{{}, &self, &other};
    if (KVC_WithBegin(&block.iterator, &self, &other, target) <= 0) {
        return;
    }
    do {
        body();
    } while (KVC_WithNext(&block.iterator, &self, other));
}
